// Pacing: which frame each refresh of the host's screen shows, simulated on exact clocks, and the clock that
// follows the sound.
#include "host/window/pacing.h"

#include <gtest/gtest.h>

namespace zorvante {
namespace {

constexpr int64_t k_frame_ns = 14'268'299;  // the show's 70.09 Hz

// Shows `seconds` of 70 Hz frames on a screen refreshing every `refresh_ns`, each refresh taking the frame
// due at its instant, as the window does; returns the statistics.
PacingStats simulate(int64_t refresh_ns, int seconds) {
  std::vector<int64_t> times;
  for (int64_t t = 0; t < int64_t(seconds + 1) * 1'000'000'000; t += k_frame_ns) times.push_back(t);
  ShowClock clock;
  clock.start(0, 1'000);
  PacingStats stats;
  for (int64_t host = 1'000; host < int64_t(seconds) * 1'000'000'000; host += refresh_ns) {
    const int64_t now = clock.at(host);
    const std::size_t i = frame_at(times, now);
    stats.record(host, i, now - times[i]);
  }
  return stats;
}

TEST(Pacing, SixtyHertzLeavesOutOneFrameInSevenEvenly) {
  const PacingStats s = simulate(16'666'667, 20);
  EXPECT_EQ(s.double_drops(), 0u) << "never two frames in a row";
  // 70.09 frames a second on 60 refreshes: 10.09 left out a second.
  EXPECT_NEAR(double(s.frames_left_out()) / 20, 10.09, 0.1);
  for (const uint64_t spacing : s.drop_spacing()) {
    EXPECT_GE(spacing, 5u);
    EXPECT_LE(spacing, 6u);
  }
}

TEST(Pacing, SeventyHertzAndMoreShowEveryFrame) {
  for (const int64_t refresh_ns : {int64_t(13'333'333), int64_t(6'944'444), int64_t(k_frame_ns)}) {
    const PacingStats s = simulate(refresh_ns, 10);
    EXPECT_EQ(s.frames_left_out(), 0u) << refresh_ns;
  }
}

TEST(Pacing, FrameAtTakesTheNewestThatHasCome) {
  const std::vector<int64_t> times = {100, 200, 300};
  EXPECT_EQ(frame_at(times, 50), 0u);
  EXPECT_EQ(frame_at(times, 100), 0u);
  EXPECT_EQ(frame_at(times, 299), 1u);
  EXPECT_EQ(frame_at(times, 1'000), 2u);
}

TEST(Pacing, TheClockStandsStillWhileHeldAndFollowsTheSound) {
  ShowClock c;
  c.start(1'000'000, 0);
  EXPECT_EQ(c.at(5'000), 1'005'000);
  c.hold(10'000);
  EXPECT_EQ(c.at(900'000), 1'010'000);
  c.release(1'000'000);
  EXPECT_EQ(c.at(1'000'500), 1'010'500);
  // A small difference is closed a sixteenth at a time, a large one at once.
  c.start(0, 0);
  c.follow(1'600'000, 0);
  EXPECT_EQ(c.at(0), 100'000);
  c.follow(ShowClock::k_snap_ns * 2, 0);
  EXPECT_EQ(c.at(0), ShowClock::k_snap_ns * 2);
}

TEST(Pacing, TheReportCountsRepeatsAndDrops) {
  PacingStats s;
  int64_t t = 0;
  for (const uint64_t n : {0u, 1u, 1u, 2u, 4u, 5u, 8u}) s.record(t += 16'000'000, n, 0);
  EXPECT_EQ(s.refreshes(), 7u);
  EXPECT_EQ(s.frames_left_out(), 3u);
  EXPECT_EQ(s.double_drops(), 1u);
  const std::string r = s.report();
  EXPECT_NE(r.find("7 refreshes"), std::string::npos) << r;
  EXPECT_NE(r.find("6 frames shown, 3 left out (1 times more than one in a row"), std::string::npos) << r;
  EXPECT_NE(r.find("1 refreshes repeated"), std::string::npos) << r;

  // A pause breaks off: the frames stepped through in it are not left out, its length is no interval.
  s.break_off();
  s.record(t += 5'000'000'000, 40, 0);
  s.record(t += 16'000'000, 41, 0);
  EXPECT_EQ(s.frames_left_out(), 3u);
  EXPECT_NE(s.report().find("16.00 ms max"), std::string::npos) << s.report();
}

}  // namespace
}  // namespace zorvante
