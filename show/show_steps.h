#pragma once
// The show steps after startup, in the order the show plays them, and their state.
#include <array>
#include <memory>

#include "frame/program.h"
#include "show/title.h"

namespace zorvante {

struct ShowState;

using ShowStep = void (*)(Program&);

// Steps not built yet are stood in for by a move of the stream past everything they would read, so every
// step after them finds its data where it expects it and the music change loads the second module.
void skip_picture_steps(Program& p);      // steps 3 to 9: the pictures up to the sky
void skip_tunnel_and_band_steps(Program& p);  // steps 11 and 12: the tunnel and the texture band

inline constexpr std::array<ShowStep, 4> k_show_steps{
    run_title,
    skip_picture_steps,
    change_music,
    skip_tunnel_and_band_steps,
};

std::unique_ptr<ShowState> make_show_state();

}  // namespace zorvante
