#pragma once
// Show step 11: a point-ring tunnel that becomes a blurred disc.

namespace zorvante {

struct Program;

struct TunnelState {};

void run_tunnel(Program& p);

}  // namespace zorvante
