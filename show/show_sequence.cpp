/*
 * Plays the show as numbered steps: startup, then the entries of k_show_steps in order, then the
 * normal exit. The run ends through a ProgramTerminated exception, whose return code becomes the
 * result of run_show_from.
 */
#include "show/show_sequence.h"

#include <algorithm>
#include <cassert>

#include "program/program.h"
#include "program/resource_stream.h"
#include "show/show_steps.h"
#include "show/startup.h"

namespace zorvante {

void change_music(Program& p) {
  if (p.globals.silent_mode != 1) {
    stop_playback(p.player, p.machine);
    free_module(p.player, p.machine);
    player_reset_state(p.player);
    gus_init(p.player, p.machine);
    load_module(p.player, p.machine, p.globals.stream_handle);
    start_playback(p.player, p.machine);
  }
  // Done in silent mode too, so the next step finds its data whether or not a module was loaded.
  stream_seek(p, k_third_section);
}

int run_show(Program& p) {
  return run_show_from(p, k_startup_step);
}

int run_show_from(Program& p, int first_step) {
  assert(first_step >= k_startup_step && first_step <= k_last_step);
  if (!p.show) p.show = make_show_state();
  const auto begin_step = [&p](int step) {
    if (p.on_step_begin) p.on_step_begin(step);
  };
  static_assert(k_startup_step + int(k_show_steps.size()) == k_last_step);
  static_assert(k_show_steps[k_change_music_step - k_startup_step - 1] == change_music);
  try {
    if (first_step == k_startup_step) {
      begin_step(k_startup_step);
      startup(p);
    }
    for (int number = std::max(first_step, k_startup_step + 1); number <= k_last_step; ++number) {
      begin_step(number);
      // Startup is not in the table, so step 2 is entry 0 and step 13 is entry 11.
      k_show_steps[std::size_t(number - k_startup_step - 1)](p);
    }
    normal_exit(p);
  } catch (const ProgramTerminated& end) {
    return end.return_code;
  }
}

}  // namespace zorvante
