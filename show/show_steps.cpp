/*
 * Creates the show's state, with its deleter, where ShowState is complete.
 */
#include "show/show_steps.h"

#include "show/show_state.h"

namespace zorvante {

ShowStatePtr make_show_state() {
  return ShowStatePtr(new ShowState(), ShowStateDeleter{[](ShowState* state) { delete state; }});
}

}  // namespace zorvante
