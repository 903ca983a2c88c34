#pragma once
// Show step 6: two captioned pictures that slowly zoom.

namespace zorvante {

struct Program;

struct CaptionedPicturesState {};

void run_captioned_pictures(Program& p);

}  // namespace zorvante
