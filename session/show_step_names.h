#pragma once
// The steps of the show sequence as a viewer names them: the number of each (1 to 13, the order the show
// plays them in) and a short name, for --start-at, the info line and the step keys.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "program/program.h"

namespace zorvante {

struct ShowStepName {
  int number;
  std::string_view name;
  std::string_view what;  // a few words for help texts
};

// Every step, in show order. The startup shows one frame, the black screen of the mode set (frame 0); the
// change of music shows none, so starting at it is starting at the tunnel with the second song.
inline constexpr std::array<ShowStepName, k_last_step> k_show_step_names{{
    {1, "startup", "sound setup and loading"},
    {2, "title", "the rising title"},
    {3, "sweep", "the picture with the palette sweep"},
    {4, "planet", "the turning planet"},
    {5, "worms", "the sine worms"},
    {6, "captions", "the captioned pictures"},
    {7, "greys", "the moon phases in 16 greys"},
    {8, "logo", "the turning logo"},
    {9, "sky", "the sky over the ridge"},
    {10, "music", "the change to the second song"},
    {11, "tunnel", "the point-ring tunnel"},
    {12, "band", "the sine-warped logo"},
    {13, "credits", "the credits"},
}};

// A step by its number (1..13) or its name; nullopt for anything else.
std::optional<int> parse_show_step(std::string_view text);
// The short name of step `number` (1..13).
std::string_view show_step_name(int number);
// "2 title, 3 sweep, ..., 13 credits": the steps a viewer starts at, for a help text.
std::string show_step_list();

}  // namespace zorvante
