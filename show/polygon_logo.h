#pragma once
// Show step 8: a zooming picture under a turning polygon logo.

namespace zorvante {

struct Program;

struct PolygonLogoState {};

void run_polygon_logo(Program& p);

}  // namespace zorvante
