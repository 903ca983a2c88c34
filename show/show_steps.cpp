/*
 * Allocates the show's state, with ShowState complete here and not in the header.
 */
#include "show/show_steps.h"

#include "show/show_state.h"

namespace zorvante {

std::unique_ptr<ShowState> make_show_state() {
  return std::make_unique<ShowState>();
}

}  // namespace zorvante
