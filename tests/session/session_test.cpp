// A session over the test program file: the frames its sinks see, ESC at a frame, a stop request and the
// hashes.
#include "session/session.h"

#include <gtest/gtest.h>

#include "session/frame_hash.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

// The sound question is answered in advance through sound_key, so run() needs no key source. Tests
// that need more settings change their own copy.
SessionConfig silent_config() {
  return SessionConfig{.data = testing::test_program_file(), .sound_key = testing::k_key_return};
}

TEST(Session, SinksSeeEveryShownFrameInOrderAndTheHashesMatchThem) {
  SessionConfig config = silent_config();
  config.esc_at_frame = 30;
  config.keep_frame_hashes = true;
  Session session(config);
  std::vector<uint64_t> numbers, hashes;
  int first_frames = 0;
  session.set_on_first_frame([&](const VgaFrame& f) {
    ++first_frames;
    EXPECT_TRUE(f.graphics);
  });
  // The sink hashes each frame during the call; the list is later compared with the hashes the
  // session kept itself.
  session.add_frame_sink([&](uint64_t n, const VgaFrame& f) {
    numbers.push_back(n);
    hashes.push_back(frame_hash(f));
  });
  uint64_t shown_turns = 0;
  session.set_on_shown([&](uint64_t n, const VgaFrame&) {
    // The sink has already pushed this frame's number, so at frame 0 the size is 1. Were this
    // callback run first, the size would still be n.
    EXPECT_EQ(n + 1, numbers.size()) << "the front end's turn comes after the sinks";
    ++shown_turns;
  });
  EXPECT_EQ(session.run(), 0);
  EXPECT_EQ(first_frames, 1);
  ASSERT_GT(numbers.size(), 30u) << "ESC at frame 30 ends the show after it";
  for (std::size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], i);
  EXPECT_EQ(shown_turns, numbers.size());
  EXPECT_EQ(session.frames_shown(), numbers.size());
  EXPECT_EQ(session.frame_hashes(), hashes);
  // N frames span N - 1 intervals, each a little over 14 ms at about 70 Hz: 31 frames must give
  // more than 420 ms. The size check above keeps the unsigned subtraction from wrapping.
  EXPECT_GT(session.run_length_ns(), int64_t(numbers.size() - 1) * 14'000'000);
}

TEST(Session, AStopRequestEndsTheRunAtTheNextRefreshAsInterrupted) {
  Session session(silent_config());
  uint64_t last = 0;
  session.add_frame_sink([&](uint64_t n, const VgaFrame&) {
    last = n;
    // The request comes from inside the run, while frame 10 is being delivered; last staying at 10
    // shows that no later frame reached the sink.
    if (n == 10) session.request_stop();
  });
  EXPECT_EQ(session.run(), k_status_interrupted);
  EXPECT_EQ(last, 10u);
  EXPECT_TRUE(session.stop_requested());
}

TEST(Session, SoundSinksStartAtFrameZero) {
  SessionConfig config{
      .data = testing::real_data_file(), .sound_key = testing::k_key_space, .esc_at_frame = 5};
  Session session(config);
  // Starts at -1 so that a first-frame callback that never runs fails the check for 0.
  int64_t samples_at_first_frame = -1;
  int64_t samples = 0;
  session.set_on_first_frame([&](const VgaFrame&) { samples_at_first_frame = samples; });
  session.add_sound_sink(
      [&](std::span<const int16_t> stereo, int) { samples += int64_t(stereo.size() / 2); });
  EXPECT_EQ(session.run(), 0);
  EXPECT_EQ(samples_at_first_frame, 0) << "nothing before frame 0 reaches a sink";
  // A single rate, read after the run, converts the whole count to seconds, so the comparison
  // relies on the rate holding throughout.
  const int rate = session.machine().gf1()->output_rate_hz();
  // The track is as long as the run from frame 0, to within a sample block.
  EXPECT_NEAR(double(samples) / rate, double(session.run_length_ns()) / 1e9, 0.005);
}

}  // namespace
}  // namespace zorvante
