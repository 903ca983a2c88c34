#pragma once
// Where the music is: what the session reads from the player for the info line and the inspector.

namespace zorvante {

struct MusicPosition {
  bool playing = false;  // a module plays (not silent mode, between start and stop)
  int order = 0;         // the order entry of the pattern playing
  int row = -1;          // the row playing in it (-1 before the first)
  int speed = 0;         // ticks per row
  int bpm = 0;           // the tempo: 125 at 50 ticks a second
  int voices_sounding = 0;
};

}  // namespace zorvante
