#pragma once
// The state of every show step, owned by the program instance.
#include "show/captioned_pictures.h"
#include "show/credits.h"
#include "show/effects_group/animation.h"
#include "show/effects_group/grey_sequence.h"
#include "show/effects_group/group_state.h"
#include "show/effects_group/palette_sweep.h"
#include "show/effects_group/sine_worms.h"
#include "show/effects_group/sky.h"
#include "show/effects_group/texture_band.h"
#include "show/effects_group/tunnel.h"
#include "show/polygon_logo.h"
#include "show/title.h"

namespace zorvante {

struct ShowState {
  TitleState title;
  GroupState group;  // shared by the effects group's seven steps
  PaletteSweepState palette_sweep;
  AnimationState animation;
  SineWormsState sine_worms;
  CaptionedPicturesState captioned_pictures;
  GreySequenceState grey_sequence;
  PolygonLogoState polygon_logo;
  SkyState sky;
  TunnelState tunnel;
  TextureBandState texture_band;
  CreditsState credits;
};

}  // namespace zorvante
