#pragma once
// Show step 7: seven full-screen frames in 16 greys, read one at a time from the stream, packed two pixels to
// a byte, and shown 40 retraces each through the two pages; the group's long fade ends the step.
#include <cstdint>

namespace zorvante {

struct Program;

inline constexpr uint8_t k_grey_frame_count = 7;
inline constexpr uint16_t k_grey_frame_bytes = 32'000;
inline constexpr int k_grey_frame_hold = 40;

// Everything the step keeps lives in the effects group's block: the grey ramp in entries 0 to 15 of
// palette_buffer_a, the frames counted in sequence_counter.
struct GreySequenceState {};

void run_grey_sequence(Program& p);

}  // namespace zorvante
