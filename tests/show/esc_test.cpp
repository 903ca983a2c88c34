// ESC pressed at any shown frame of any step ends the show at the next point where the show tests for it,
// also when the press falls inside a palette fade that tests on none of its frames: the key stays down until
// the program has read it. Each step runs alone from the state the step fixture builds, once without ESC to
// learn where it reads the keyboard, then once for every frame of a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "session/frame_script.h"
#include "show/show_steps.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::k_step_starts;
using testing::StepRun;

// Keyboard reads counted at each refresh of the step (before the program's reads in that frame).
struct Reference {
  std::vector<uint64_t> reads_at;
  uint64_t reads_after = 0;
};

Reference reference_run(const testing::StepStart& start) {
  StepRun run(start.stream_position);
  Reference ref;
  Keyboard& keyboard = run.machine->keyboard();
  run.machine->set_on_frame([&](const VgaFrame&) { ref.reads_at.push_back(keyboard.reads()); });
  testing::exit_status_of([&] { start.step(*run.program); });
  ref.reads_after = keyboard.reads();
  return ref;
}

// The frames to press ESC at: the first ones, the last one, a spread over the step, and the start, middle and
// end of every stretch of frames in which the step reads no key (its fades and waits).
std::vector<std::size_t> frames_to_try(const Reference& ref) {
  const std::size_t n = ref.reads_at.size();
  std::set<std::size_t> frames{0, 1, n - 1};
  for (std::size_t k = 1; k < 8; ++k) frames.insert(n * k / 8);
  const auto reads_in = [&](std::size_t i) {
    return (i + 1 < n ? ref.reads_at[i + 1] : ref.reads_after) - ref.reads_at[i];
  };
  for (std::size_t i = 0; i < n;) {
    if (reads_in(i) != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && reads_in(end) == 0) ++end;
    frames.insert({i, (i + end) / 2, end - 1});
    i = end;
  }
  return {frames.begin(), frames.end()};
}

// The two steps that wait for the key's release before they end the program.
bool waits_for_release(const testing::StepStart& start) {
  return start.step == run_sine_worms || start.step == run_grey_sequence;
}

class EscAtEveryStep : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EscAtEveryStep, EndsTheShowAtTheNextTestOfTheKey) {
  const testing::StepStart& start = k_step_starts[GetParam()];
  ASSERT_EQ(start.step, k_show_steps[GetParam()]);
  const Reference ref = reference_run(start);
  ASSERT_GT(ref.reads_at.size(), 10u);
  std::size_t inside_quiet_stretches = 0;
  for (const std::size_t frame : frames_to_try(ref)) {
    SCOPED_TRACE(::testing::Message() << start.name << " frame " << frame << " of " << ref.reads_at.size());
    StepRun run(start.stream_position);
    Keyboard& keyboard = run.machine->keyboard();
    KeyScript script;
    std::size_t refreshes = 0;
    run.machine->set_on_frame([&](const VgaFrame& f) {
      if (refreshes++ == frame) script.press_esc(f.number);
      script.on_refresh(f.number, keyboard);
    });
    const std::optional<int> status = testing::exit_status_of([&] { start.step(*run.program); });
    const uint64_t reads_before = ref.reads_at[frame];
    if (reads_before == ref.reads_after) {
      // Pressed after the step's last test: the step ends as it would, and the press waits, unread, for the
      // next step's first test.
      EXPECT_EQ(status, std::nullopt);
      EXPECT_EQ(keyboard.last(), Keyboard::k_esc_make);
      EXPECT_TRUE(keyboard.unread());
      continue;
    }
    if (frame + 1 < ref.reads_at.size() && ref.reads_at[frame + 1] == reads_before) ++inside_quiet_stretches;
    ASSERT_EQ(status, std::optional<int>(0)) << "ESC was lost";
    EXPECT_EQ(run.machine->vga().crtc(0x13), 0x28) << "text mode back";
    if (waits_for_release(start)) {
      // The first read after the press sees it; the release comes at most k_release_after_frames later.
      const auto next_read = std::size_t(
          std::upper_bound(ref.reads_at.begin(), ref.reads_at.end(), reads_before) - ref.reads_at.begin());
      EXPECT_LE(refreshes, next_read + KeyScript::k_release_after_frames + 1);
    } else {
      EXPECT_EQ(keyboard.reads(), reads_before + 1) << "ended by the first read after the press";
    }
  }
  // Steps with a fade or a wait without key tests have had presses inside one.
  RecordProperty("presses_inside_quiet_stretches", int(inside_quiet_stretches));
}

// change_music shows no frame and tests no key.
INSTANTIATE_TEST_SUITE_P(Steps, EscAtEveryStep, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11),
                         [](const ::testing::TestParamInfo<std::size_t>& step) {
                           return std::string(k_step_starts[step.param].name);
                         });

}  // namespace
}  // namespace zorvante
