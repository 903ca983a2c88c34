#pragma once
// The state of every show step, owned by the program instance.
#include "show/title.h"

namespace zorvante {

struct ShowState {
  TitleState title;
};

}  // namespace zorvante
