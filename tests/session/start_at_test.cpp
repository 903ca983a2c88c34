// Starting the show at a step or a frame: from there on every frame and every chip sample equals the run's
// from the start, in silent and in sound mode, for every step of the sequence; and the step keys' targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "session/session.h"
#include "session/show_step_names.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

struct Track {
  std::vector<uint64_t> hashes;
  std::vector<int16_t> samples;  // interleaved stereo at the chip's rate
  int rate_hz = 0;               // the chip's rate at the first sample
  std::optional<uint64_t> first_frame;
  int64_t sound_start_sample = 0;
  std::array<std::optional<uint64_t>, k_last_step + 1> step_first_frame{};
  int status = -1;
  int first_frame_calls = 0;
};

SessionConfig config_for(uint16_t key) {
  return SessionConfig{.data = testing::real_data_file(), .sound_key = key, .keep_frame_hashes = true};
}

Track run(const SessionConfig& config) {
  Session session(config);
  Track t;
  session.set_on_first_frame([&](const VgaFrame&) { ++t.first_frame_calls; });
  session.add_sound_sink([&](std::span<const int16_t> stereo, int rate_hz) {
    if (t.samples.empty()) t.rate_hz = rate_hz;
    t.samples.insert(t.samples.end(), stereo.begin(), stereo.end());
  });
  t.status = session.run();
  t.hashes = session.frame_hashes();
  t.first_frame = session.first_shown_frame();
  t.sound_start_sample = session.sound_start_sample();
  for (int step = k_startup_step; step <= k_last_step; ++step)
    t.step_first_frame[std::size_t(step)] = session.step_first_frame(step);
  return t;
}

struct Start {
  int step;
  uint64_t frame_after_worms_begin = 0;  // start_at_frame as frames after the worms' first frame; 0: none
};

struct StartGroup {
  const char* name;
  uint16_t key;
  std::vector<Start> starts;
};

std::ostream& operator<<(std::ostream& out, const StartGroup& g) {
  return out << g.name;
}

// A few starts per process, so CTest runs the groups side by side; each compares with its own run from the
// start.
class StartAtGroup : public ::testing::TestWithParam<StartGroup> {};

TEST_P(StartAtGroup, ShowsAndPlaysWhatTheRunFromTheStartDoesFromThere) {
  const StartGroup& group = GetParam();
  const Track full = run(config_for(group.key));
  ASSERT_EQ(full.status, 0);
  ASSERT_EQ(full.first_frame, 0u);
  ASSERT_FALSE(full.samples.empty()) << "the card plays, or in silent mode puts out its silence";
  const uint64_t worms = *full.step_first_frame[5];
  for (const Start& start : group.starts) {
    SessionConfig config = config_for(group.key);
    config.start_at_step = start.step;
    if (start.frame_after_worms_begin) config.start_at_frame = worms + start.frame_after_worms_begin;
    const Track part = run(config);
    SCOPED_TRACE("start at step " + std::to_string(start.step) + " (" +
                 std::string(show_step_name(start.step)) + "), frame " +
                 std::to_string(config.start_at_frame));
    const uint64_t expected_first =
        std::max(*full.step_first_frame[std::size_t(start.step)], config.start_at_frame);
    ASSERT_EQ(part.first_frame, expected_first);
    EXPECT_EQ(part.status, 0);
    EXPECT_EQ(part.first_frame_calls, 1);
    EXPECT_EQ(part.step_first_frame, full.step_first_frame)
        << "the unseen part still marks where steps begin";
    ASSERT_EQ(part.hashes.size(), full.hashes.size() - expected_first);
    for (std::size_t i = 0; i < part.hashes.size(); ++i)
      ASSERT_EQ(part.hashes[i], full.hashes[expected_first + i]) << "frame " << expected_first + i;
    const int64_t skip = part.sound_start_sample - full.sound_start_sample;
    // The chip's rate over 70.086 frames a second: a frame's worth of samples at most off.
    EXPECT_NEAR(double(skip), double(expected_first) * part.rate_hz / 70.086, part.rate_hz / 70.0)
        << "the sound starts with the frame";
    ASSERT_EQ(part.samples.size(), full.samples.size() - 2 * std::size_t(skip));
    const auto mismatch =
        std::mismatch(part.samples.begin(), part.samples.end(), full.samples.begin() + 2 * skip);
    EXPECT_EQ(mismatch.first, part.samples.end())
        << "first differing sample " << (mismatch.first - part.samples.begin()) / 2;
  }
}

// Every step of the sequence, in both modes; a frame start inside the worms; a frame start before a step
// start, which the step start overrides.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, StartAtGroup,
    ::testing::Values(StartGroup{"silent_1_to_4", testing::k_key_return, {{1}, {2}, {3}, {4}}},
                      StartGroup{"silent_5_to_8", testing::k_key_return, {{5}, {6}, {7}, {8}, {1, 123}}},
                      StartGroup{"silent_9_to_13", testing::k_key_return, {{9}, {10}, {11}, {12}, {13}}},
                      StartGroup{"sound_1_to_4", testing::k_key_space, {{1}, {2}, {3}, {4}}},
                      StartGroup{"sound_5_to_8", testing::k_key_space, {{5}, {6}, {7}, {8}, {9, 1}}},
                      StartGroup{"sound_9_to_13", testing::k_key_space, {{9}, {10}, {11}, {12}, {13}}}),
    [](const ::testing::TestParamInfo<StartGroup>& p) { return std::string(p.param.name); });

TEST(StartAt, AStartAfterTheShowEndsShowsNothing) {
  SessionConfig config = config_for(testing::k_key_return);
  config.esc_at_frame = 100;  // full-show numbering: ESC in the sweep, before the worms begin
  config.start_at_step = 5;
  Session session(config);
  bool shown = false;
  session.set_on_first_frame([&](const VgaFrame&) { shown = true; });
  EXPECT_EQ(session.run(), 0);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(session.started());
  EXPECT_EQ(session.frames_shown(), 0u);
  EXPECT_EQ(session.run_length_ns(), 0);
}

// Page Up and Page Down as every front end asks for them, at frames of a silent run.
TEST(StartAt, StepKeysTargetTheNextStepAndTheStartOfThisOrThePreviousOne) {
  const Track full = run(config_for(testing::k_key_return));
  const auto first = [&](int step) { return *full.step_first_frame[std::size_t(step)]; };
  struct Case {
    uint64_t frame;
    int on_screen;
    std::optional<int> next;
    int back;
  };
  const Case cases[] = {
      {0, 1, 2, 1},              // the mode set's black frame
      {first(2) + 10, 2, 3, 1},  // early in the title: back to the start
      {first(3) + ViewerControls::k_step_back_frames - 1, 3, 4,
       2},                                                       // the last frame of the sweep's first second
      {first(3) + ViewerControls::k_step_back_frames, 3, 4, 3},  // one later: the sweep's own start
      {first(11) + 5, 11, 12, 9},               // the change of music has no frames to go back to
      {first(13) + 500, 13, std::nullopt, 13},  // the credits: no next step
  };
  // The keys through the viewer's controls, from where the session says the frame stands; and from a frame a
  // few before, as a front end whose picture lags the emulation has it on screen.
  std::vector<Case> by_controls;
  std::vector<ShowPosition> lagging;
  const auto go = [](Control control, const ShowPosition& at) {
    ViewerControls controls;
    return controls.press(control, at).value_or(GoTo{}).step;
  };
  Session session(config_for(testing::k_key_return));
  session.add_frame_sink([&](uint64_t n, const VgaFrame&) {
    for (const Case& c : cases)
      if (c.frame == n) {
        const ShowPosition at = session.position_of(n);
        by_controls.push_back({n, at.step, go(Control::step_on, at), go(Control::step_back, at).value_or(0)});
        lagging.push_back(session.position_of(n > 3 ? n - 3 : 0));
      }
  });
  EXPECT_EQ(session.run(), 0);
  ASSERT_EQ(by_controls.size(), std::size(cases));
  for (std::size_t i = 0; i < by_controls.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(cases[i].frame));
    EXPECT_EQ(by_controls[i].on_screen, cases[i].on_screen);
    EXPECT_EQ(by_controls[i].next, cases[i].next);
    EXPECT_EQ(by_controls[i].back, cases[i].back);
    EXPECT_EQ(lagging[i].first_frame, 0u);
    EXPECT_EQ(lagging[i].step_first_frame, full.step_first_frame[std::size_t(lagging[i].step)]);
  }
  // Three frames before the title's eleventh, the sweep's fourth and the tunnel's sixth.
  EXPECT_EQ(lagging[1].step, 2);
  EXPECT_EQ(lagging[3].step, 3);
  EXPECT_EQ(lagging[4].step, 11);
  EXPECT_EQ(lagging[4].step_before, 9) << "the change of music has no frames of its own";
}

}  // namespace
}  // namespace zorvante
