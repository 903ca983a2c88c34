#pragma once
// The show steps after startup, in the order the show plays them, and their state.
#include <array>
#include <memory>

#include "program/program.h"
#include "show/captioned_pictures.h"
#include "show/credits.h"
#include "show/effects_group/animation.h"
#include "show/effects_group/grey_sequence.h"
#include "show/effects_group/palette_sweep.h"
#include "show/effects_group/sine_worms.h"
#include "show/effects_group/sky.h"
#include "show/effects_group/texture_band.h"
#include "show/effects_group/tunnel.h"
#include "show/polygon_logo.h"
#include "show/show_sequence.h"
#include "show/title.h"

namespace zorvante {

using ShowStep = void (*)(Program&);

// Steps 2 to 13, in the order the show plays them. Each reads exactly its own bytes of the resource stream,
// from where the step before it left the position; the credits end the program themselves.
inline constexpr std::array<ShowStep, 12> k_show_steps{
    run_title,         run_palette_sweep, run_animation, run_sine_worms, run_captioned_pictures,
    run_grey_sequence, run_polygon_logo,  run_sky,       change_music,   run_tunnel,
    run_texture_band,  run_credits,
};

// A fresh state for every show step, for Program::show.
ShowStatePtr make_show_state();

}  // namespace zorvante
