// The viewer's controls as every front end has them: which key is which control, paused or playing, where
// each control goes from a position, one frame per press while paused, and the time and info texts.
#include "session/controls.h"

#include <gtest/gtest.h>

#include <string>

#include "session/start_at.h"
#include "session/timeline.h"

namespace zorvante {
namespace {

// Pausing changes what some keys mean: "Right" steps one frame while paused and seeks while
// playing. SDL's "Page Down" and the browser's "PageDown" are both listed because each front end
// passes its own spelling.
TEST(ControlKeys, SdlAndBrowserNamesMeanTheSameControl) {
  struct Case {
    const char* key;
    bool paused;
    std::optional<Control> control;
  };
  const Case cases[] = {
      {"P", false, Control::pause},
      {"p", true, Control::pause},
      {"Pause", false, Control::pause},
      {"Right", true, Control::frame_on},
      {"ArrowRight", true, Control::frame_on},
      {".", true, Control::frame_on},
      {"Right", false, Control::seek_on},
      {"ArrowLeft", false, Control::seek_back},
      {"Left", true, Control::frame_back},
      {",", true, Control::frame_back},
      {"Page Down", false, Control::step_on},
      {"PageDown", true, Control::step_on},
      {"Page Up", false, Control::step_back},
      {"PageUp", false, Control::step_back},
      {"Home", false, Control::title},
      {"End", false, Control::credits},
      {"F12", false, Control::screenshot},
      {"Tab", false, Control::info},
      {"a", false, Control::aspect},
      {"A", false, Control::aspect},
      {"F11", false, Control::fullscreen},
      {"F1", false, Control::help},
      {"i", false, Control::inspector},
      {"Escape", false, std::nullopt},
      {"Space", false, std::nullopt},
      {"Return", false, std::nullopt},
      {"7", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(control_for_key(c.key, c.paused), c.control) << c.key << " " << c.paused;
}

// The names are joined with ", " and each is looked up with its comma, so "F1" can't be found
// inside "F11" or "F12".
TEST(ControlKeys, TheKeyListNamesEveryControlKey) {
  std::string all;
  for (const ControlKey& k : k_control_keys) all += std::string(k.keys) + ", ";
  for (const char* key : {"P", "Pause", "Right", ".", "Left", ",", "Page Down", "Page Up", "Home", "End",
                          "F12", "Tab", "I", "A", "F11", "F1", "ESC"})
    EXPECT_NE(all.find(std::string(key) + ","), std::string::npos) << key;
}

TEST(ShowTime, FramesAndTimesMeetAtTheRefreshRate) {
  // 125,875 / 1,796 refreshes a second: frame 70,086 (not a whole one) is where 1,000 s would be.
  EXPECT_EQ(frame_start_ns(0), 0);
  // 125,875 frames take exactly 1,796 s, so this value has no rounding in it.
  EXPECT_EQ(frame_start_ns(125'875), 1'796'000'000'000);
  // A frame's start falls between whole nanoseconds here, so the two conversions must round in
  // agreement: the start belongs to its own frame and the nanosecond before it to the previous
  // one.
  EXPECT_EQ(frame_at_ns(frame_start_ns(3771)), 3771u);
  EXPECT_EQ(frame_at_ns(frame_start_ns(3771) - 1), 3770u);
  EXPECT_EQ(frame_at_ns(-5), 0u);
  // 53.2 * 125,875 / 1,796 is 3,728.59; the fraction is dropped, since that frame is still on
  // screen.
  EXPECT_EQ(frame_at_ns(int64_t(53'200'000'000)), 3728u);  // 53.2 s
  // Far past any show, no overflow.
  EXPECT_EQ(frame_at_ns(frame_start_ns(1'000'000'000)), 1'000'000'000u);
  // Hundredths are cut off, not rounded: frame 3771 starts at 53.80509 s and reads 53.80, frame
  // 7180 at 102.44512 s and reads 1:42.44.
  EXPECT_EQ(frame_time_text(0), "0:00.00");
  EXPECT_EQ(frame_time_text(3771), "0:53.80");
  EXPECT_EQ(frame_time_text(7180), "1:42.44");
}

// A position in a show that starts at frame 0. By default, neither the current step's first frame
// nor the step before it is known.
ShowPosition at(uint64_t frame, int step, std::optional<uint64_t> step_first = std::nullopt,
                std::optional<int> before = std::nullopt) {
  return {
      .frame = frame, .step = step, .first_frame = 0, .step_first_frame = step_first, .step_before = before};
}

TEST(ViewerControls, WhereEachControlGoes) {
  struct Case {
    const char* what;
    bool paused;
    Control control;
    ShowPosition position;
    std::optional<uint64_t> frame;
    std::optional<int> step;
  };
  // Five seconds are 350.4 frames, taken as 350: 1000 goes to 1350 or 650, and 100 stops at 0
  // instead of going below it. Step back depends on how far into the step the show is: 200 frames
  // after its start at 800 it restarts step 5, but 50 frames after, less than a second, it goes to
  // step 4. With no step before, it restarts the current one.
  const Case cases[] = {
      {"frame on", true, Control::frame_on, at(1000, 5), 1001, {}},
      {"frame back", true, Control::frame_back, at(1000, 5), 999, {}},
      {"no frame before the first", true, Control::frame_back, at(0, 1), {}, {}},
      {"frame keys do nothing while playing", false, Control::frame_on, at(1000, 5), {}, {}},
      {"5 s on", false, Control::seek_on, at(1000, 5), 1350, {}},
      {"5 s back", false, Control::seek_back, at(1000, 5), 650, {}},
      {"5 s back stops at the start", false, Control::seek_back, at(100, 2), 0, {}},
      {"the next step", false, Control::step_on, at(1000, 5), {}, 6},
      {"no step after the last", false, Control::step_on, at(7000, 13), {}, {}},
      {"this step from its start", false, Control::step_back, at(1000, 5, 800, 4), {}, 5},
      {"the step before in the first second", false, Control::step_back, at(850, 5, 800, 4), {}, 4},
      {"the first step has none before", false, Control::step_back, at(10, 2, 0), {}, 2},
      {"home is the title", true, Control::title, at(5000, 11), {}, 2},
      {"end is the credits", false, Control::credits, at(50, 2), {}, 13},
  };
  // Each case gets new controls, which start out playing, so pausing takes a press first.
  for (const Case& c : cases) {
    ViewerControls controls;
    if (c.paused) controls.press(Control::pause, c.position);
    const std::optional<GoTo> to = controls.press(c.control, c.position);
    // No GoTo at all counts as one with neither field set, so a row with both left empty expects
    // the press to lead nowhere.
    EXPECT_EQ(to ? to->frame : std::nullopt, c.frame) << c.what;
    EXPECT_EQ(to ? to->step : std::nullopt, c.step) << c.what;
  }
}

TEST(ViewerControls, WhilePausedEachFrameOnLetsExactlyOneFrameThrough) {
  ViewerControls controls;
  EXPECT_FALSE(controls.holds_at(100));
  controls.press(Control::pause, at(100, 5));
  ASSERT_TRUE(controls.paused());
  EXPECT_TRUE(controls.holds_at(100));
  // Each press: the frame after the one on screen comes, and the front end holds there.
  for (uint64_t on_screen = 100; on_screen < 105; ++on_screen) {
    // The press moves the held frame on by one, so the frame on screen is no longer held but the
    // next one is.
    controls.press(Control::frame_on, at(on_screen, 5));
    EXPECT_FALSE(controls.holds_at(on_screen)) << on_screen;
    EXPECT_TRUE(controls.holds_at(on_screen + 1)) << on_screen;
  }
  // Going back moves the hold as well, from 105 to 104, without a call to seeked_to.
  controls.press(Control::frame_back, at(105, 5));
  EXPECT_TRUE(controls.holds_at(104));
  // The second press of pause resumes playing, and then no later frame is held.
  controls.press(Control::pause, at(104, 5));
  EXPECT_FALSE(controls.holds_at(200));
}

// A seek while paused (Home, Page Up, the timeline) shows its frame and holds there, also before the frame it
// held at; frame on goes on from there. Playing, a seek holds nothing.
TEST(ViewerControls, APausedSeekHoldsAtTheFrameItShows) {
  ViewerControls controls;
  controls.press(Control::pause, at(3000, 9));
  // The title is given as a step, not a frame, so the controls learn where the seek landed only
  // from seeked_to.
  const std::optional<GoTo> to = controls.press(Control::title, at(3000, 9));
  ASSERT_TRUE(to && to->step == 2);
  controls.seeked_to(40);
  EXPECT_TRUE(controls.holds_at(40));
  controls.press(Control::frame_on, at(40, 2));
  EXPECT_FALSE(controls.holds_at(40));
  EXPECT_TRUE(controls.holds_at(41));
  ViewerControls playing;
  playing.seeked_to(40);
  EXPECT_FALSE(playing.holds_at(40));
}

TEST(ViewerControls, TogglesAreKeptAndTheFrontEndsOwnAreLeftToIt) {
  ViewerControls controls;
  // These three flip a flag inside the controls and return no GoTo; a second press clears the flag
  // again.
  for (const Control c : {Control::info, Control::help, Control::inspector})
    EXPECT_FALSE(controls.press(c, at(0, 1)));
  EXPECT_TRUE(controls.info_shown());
  EXPECT_TRUE(controls.help_shown());
  EXPECT_TRUE(controls.inspector_shown());
  controls.press(Control::info, at(0, 1));
  EXPECT_FALSE(controls.info_shown());
  // These return nothing either, and pressing them must not pause the show.
  for (const Control c : {Control::screenshot, Control::aspect, Control::fullscreen})
    EXPECT_FALSE(controls.press(c, at(0, 1)));
  EXPECT_FALSE(controls.paused());
}

TEST(InfoLine, SaysWhereTheShowAndTheMusicAre) {
  InfoLine info{
      .frame = 3771,
      .step = 9,
      .music = {.playing = true, .order = 7, .row = 12, .speed = 6, .bpm = 125, .voices_sounding = 4},
      .refresh_hz = 59.94};
  // Order and row are padded to two digits, and 59.94 Hz is rounded to one decimal.
  EXPECT_EQ(info_line_text(info), "step 9 sky  frame 3771  0:53.80  song 07:12 6/125bpm  4 voices  59.9 Hz");
  info.paused = true;
  info.music.playing = false;
  info.refresh_timed = true;
  EXPECT_EQ(info_line_text(info), "PAUSED  step 9 sky  frame 3771  0:53.80  no music  59.9 Hz (timed)");
  // A rate of 0 drops the whole refresh part, "(timed)" included although that flag is still set.
  // Step 0 is printed without a name.
  info.refresh_hz = 0;
  info.step = 0;
  EXPECT_EQ(info_line_text(info), "PAUSED  step 0  frame 3771  0:53.80  no music");
}

TEST(Timeline, PixelsAndFramesMeetAtBothEndsAndTheStepsAreWhereTheyBegin) {
  // Each pair is a step and the frame it begins at, followed by the number of frames, so the last
  // frame is 7179.
  const Timeline line({{2, 1}, {3, 500}, {13, 6000}}, 7180);
  struct Case {
    int x;
    uint64_t frame;
  };
  // Pixels 0 to 718 cover frames 0 to 7179 and round to the nearest: x 1 is frame 9.999, giving
  // 10, and x 359 is 3589.5, giving 3590. Positions outside the line are clamped to its ends.
  const int width = 719;  // 718 steps of 10 frames each
  for (const Case c :
       {Case{-5, 0}, Case{0, 0}, Case{1, 10}, Case{359, 3590}, Case{718, 7179}, Case{900, 7179}})
    EXPECT_EQ(line.frame_at(c.x, width), c.frame) << c.x;
  // These frames each sit on a pixel and so survive the round trip; with about ten frames to a
  // pixel, most others would not.
  for (const uint64_t frame : {0u, 10u, 3590u, 7179u})
    EXPECT_EQ(line.frame_at(line.x_of(frame, width), width), frame);
  EXPECT_EQ(line.x_of(99'999, width), 718);
  // Frame 0 comes before the first step's own start at 1 and still belongs to it. After that, a
  // step lasts until the frame where the next begins.
  EXPECT_EQ(line.step_at(0), 2);
  EXPECT_EQ(line.step_at(499), 2);
  EXPECT_EQ(line.step_at(500), 3);
  EXPECT_EQ(line.step_at(7179), 13);
  EXPECT_EQ(line.time_label(3771), "0:53.80 / 1:42.44");
  // A timeline one pixel wide, or a run of one frame, still answers.
  EXPECT_EQ(line.frame_at(0, 1), 0u);
  // With a single frame the last frame is 0, so scaling by it would divide by zero; the list of
  // steps may be empty too.
  EXPECT_EQ(Timeline({}, 1).x_of(0, 100), 0);
}

}  // namespace
}  // namespace zorvante
