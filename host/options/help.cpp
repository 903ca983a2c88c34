/*
 * Builds the texts that main writes to stdout for --help and --version, each as one string made
 * anew on every call. The help is a long fixed text with two generated parts, the show's steps and
 * the window's keys, which come from the tables k_show_step_names and k_control_keys and so follow
 * a change there by themselves. The option descriptions, defaults and ranges are plain text, so a
 * change to an option has to be repeated here.
 */
#include <string>

#include "host/options/options.h"
#include "session/controls.h"
#include "session/show_step_names.h"

#ifndef ZORVANTE_VERSION
// Used only when the build defines no version, so that such a build still compiles. A definition
// has to be a quoted string: version_text appends it to a std::string, and a bare 1.2 would not
// compile there.
#define ZORVANTE_VERSION "unknown"
#endif

namespace zorvante {

namespace {

// The steps for --help, a few to a line under the option's text.
std::string wrapped_step_list() {
  // text holds the finished lines, line the one being filled. line is empty only before the first
  // item and right after a wrap; the wrap test and the choice between indent and comma rely on
  // that.
  std::string text, line;
  for (const ShowStepName& step : k_show_step_names) {
    const std::string item = std::to_string(step.number) + " " + std::string(step.name);
    // The 2 counts the ", " that would join the item. With 90 characters in line, an item of 6
    // still fits (98), while one of 7 makes 99 and starts a new line. The comma added at the wrap
    // is not counted, so a wrapped line can reach 99. An empty line never wraps, or an overlong
    // first item would put a lone comma before it.
    if (!line.empty() && line.size() + item.size() + 2 > 98) {
      text += line + ",\n";
      line.clear();
    }
    line += (line.empty() ? "                          " : ", ") + item;
  }
  // The loop moves a line into text only when the next item overflows it, so the last one is still
  // in line and is added here without a comma. The remark on steps 1 and 10 is fixed and does not
  // follow the table.
  return text + line + "\n" +
         "                          (1 is the whole show; 10, the change of song, starts with the tunnel)\n";
}

}  // namespace

std::string help_text() {
  std::string keys;
  for (const ControlKey& k : k_control_keys) {
    std::string line = "  " + std::string(k.keys);
    // Pads to column 24, where the option descriptions start too. resize also cuts: after the two
    // leading spaces, keys of 22 characters leave no gap before the action and longer ones lose
    // their end.
    line.resize(24, ' ');
    keys += line + std::string(k.action) + "\n";
  }
  // The --start-at entry has to stay last in this literal, because the step list appended next
  // completes its sentence. The exit statuses at the end restate what main returns, such as 2 for
  // a parse error, so both have to change together.
  return std::string(
             "Usage: zorvante [OPTION]...\n"
             "Plays the show from its data file zorvante.exe, in a window with sound, or headless.\n"
             "First it asks the sound-setup question, in the window and on the terminal: SPACE finds the "
             "card,\n"
             "a digit 0..7 sets its port 2X0, RETURN runs silent. ESC ends the show.\n"
             "\n"
             "  --data PATH           the data file (default: zorvante.exe in the current directory, beside\n"
             "                          the program, or in the installed share/zorvante folder)\n"
             "  --sound=ANSWER        answer the sound-setup question without asking:\n"
             "                          silent (RETURN), auto (SPACE) or a port 200..270 (digit X of 2X0)\n"
             "  --gus-card=PORT       where the emulated sound card sits: 200..270, or none (default 220)\n"
             "  --scale=MODE          window scaling: sharp (default; crisp pixels, smooth edges),\n"
             "                          nearest, or integer (whole multiples only)\n"
             "  --aspect=SHAPE        the picture's shape: 4:3 (default, the screen of the time) or square\n"
             "                          (pixels as stored); A toggles it\n"
             "  --fullscreen          start full screen (F11 or Alt+Enter toggles it)\n"
             "  --screenshot-dir DIR  where F12 writes its screenshots (default: the current directory)\n"
             "  --pacing-stats        at the end, report how evenly the window presented the frames\n"
             "  --headless            no window and no sound device; run as fast as the host allows\n"
             "  --frames DIR          write every shown frame as DIR/frame_NNNNNN.png (320x200, indexed)\n"
             "  --wav FILE            with --headless: write the sound as a 16-bit stereo WAV file\n"
             "  --wav-rate=RATE       the WAV's sample rate: a rate in Hz (default 48000) or chip; also the\n"
             "                          .mkv's sound rate (default there: chip, the card's own rate)\n"
             "  --esc-at-frame N      press ESC at shown frame N (counted from 0, the first Mode X frame)\n"
             "  --frame-hashes FILE   list every shown frame's hash in FILE, one a line (16 hex digits: "
             "FNV-1a\n"
             "                          64 over its 64,000 pixel indices, then its 768 DAC values)\n"
             "  --inspect-at FRAME --inspect-out FILE.png\n"
             "                        with --headless: the inspector's picture at shown frame FRAME (video\n"
             "                          memory, palette, music, voices, the step's values; the window's I "
             "key)\n"
             "  --state-at FRAME --state-out FILE.json\n"
             "                        with --headless: the same state as JSON (keys in "
             "docs/inspector-json.md)\n"
             "  --video FILE          with --headless (not with the window): the picture and sound in one "
             "file,\n"
             "                          with a chapter for each step and the show's tags:\n"
             "                          FILE.mkv: lossless FFV1 at 320x200 (shown 4:3) and FLAC at the "
             "chip's "
             "rate\n"
             "                          (or --wav-rate), the master, the same bytes from the same run;\n"
             "                          FILE.mp4: H.264 upscaled with sharp pixels and 48 kHz AAC, to share\n"
             "  --video-size=WxH      the .mp4's picture, whole multiples of 320x200 (default 1600x1200); "
             "only\n"
             "                          1600x1200 and 3200x2400 have square pixels, other sizes are tagged "
             "with\n"
             "                          their pixel shape (640x400: 5:6), which some players and sites "
             "ignore\n"
             "  --video-rate=RATE     frames per second: native (every shown frame at 70.086 Hz, a .mkv's "
             "default)\n"
             "                          or a constant rate such as 60 (a .mp4's default), 50 or 30, showing "
             "the\n"
             "                          frame on screen at each instant\n"
             "  --video-crf=N         the .mp4's quality, 0 to 51 (default 18; lower is larger); 0 is "
             "lossless "
             "in\n"
             "                          RGB (High 4:4:4 Predictive), which FFmpeg-based players such as mpv "
             "and\n"
             "                          VLC play, and browsers, phones and hardware decoders do not\n"
             "  --chapters FILE       with --video: write its chapters to FILE as video sites take them in "
             "a\n"
             "                          description, one a line (\"0:08 sweep\")\n"
             "  --quiet               no progress line on the terminal during a headless run\n"
             "  --start-at=WHERE      start the show at a step, a time or a frame; what comes before it "
             "runs\n"
             "                          unseen, the music included, and frames keep their numbers in the "
             "show:\n"
             "                          a time is the frame on screen then (53.2s or 0:53.2), a frame f and "
             "its\n"
             "                          number (f3771), a step its number or name:\n") +
         wrapped_step_list() +
         "  --help                show this help and exit\n"
         "  --version             show the version and exit\n"
         "\n"
         "Keys in the window:\n" +
         keys +
         "\n"
         "Exit status: 0 when the show ends or ESC ends it, 1 when it cannot run (data file, display,\n"
         "sound card not found, no answer to the question, a frame, WAV or video file that cannot be\n"
         "written), 2 for a bad option or options that ask for nothing (a window option with --headless,\n"
         "--esc-at-frame before the --start-at step), 130 when a signal stopped it (SIGHUP, SIGINT,\n"
         "SIGQUIT, SIGTERM, or SIGPIPE or SIGXFSZ from another process; the files hold what was shown).\n";
}

std::string version_text() {
  // Starting from a std::string makes the + legal, as two string literals cannot be added. The
  // newline is needed because fputs adds none.
  return std::string("zorvante ") + ZORVANTE_VERSION + "\n";
}

}  // namespace zorvante
