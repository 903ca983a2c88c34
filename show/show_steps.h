#pragma once
// The show steps after startup, in the order the show plays them, and their state.
#include <array>
#include <memory>

#include "show/title.h"

namespace zorvante {

struct Program;
struct ShowState;

using ShowStep = void (*)(Program&);

// Steps are added here as they are built. The music change waits for the sky step before it: only then does
// the stream stand on the second module when it loads.
inline constexpr std::array<ShowStep, 1> k_show_steps{run_title};

std::unique_ptr<ShowState> make_show_state();

}  // namespace zorvante
