// How fast seeking is and what its step starts cost, as a live front end has it: pictures at every shown
// frame and the sound resampled to 48 kHz. Prints, for silent and for sound mode: the first pass (from a
// fresh session to the show's last frame, unseen, keeping every step start), then the median and the worst
// time from a seek's request in the front end's turn to the target's turn, over a table of seeks from frames
// in several steps to the start, the middle and the last frame of every step, and the bytes the step starts
// hold. Run by hand in a Release build: ./seek_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "session/session.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

// The heap in use, where the C library tells (a cross-check of what the step starts say they hold).
std::size_t heap_bytes() {
#if defined(__GLIBC__)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Pair {
  uint64_t from;
  uint64_t to;
};

void bench(const char* mode, uint16_t key) {
  const SessionConfig config{.data = testing::real_data_file(), .sound_key = key};
  const std::size_t heap_before = heap_bytes();
  Session session(config);
  std::size_t resampled_frames = 0;
  session.add_resampled_sound_sink(48'000,
                                   [&](std::span<const int16_t> s) { resampled_frames += s.size() / 2; });

  // The first pass: a seek to the last frame of a show the session has not run yet.
  std::array<uint64_t, k_last_step + 2> first{};  // by step; [14]: the show's frames
  {
    Session probe(config);
    probe.run();
    for (int step = k_startup_step; step <= k_last_step; ++step)
      first[std::size_t(step)] = *probe.step_first_frame(step);
    first[k_last_step + 1] = *probe.end_frame();
  }
  const uint64_t last = first[k_last_step + 1] - 1;

  std::vector<Pair> pairs;
  for (const int from_step : {2, 5, 8, 11, 13})
    for (int step = k_startup_step; step <= k_last_step; ++step) {
      if (step == k_change_music_step) continue;  // it shares its first frame with the tunnel
      const uint64_t begin = first[std::size_t(step)];
      const uint64_t end = first[std::size_t(step) + 1];
      const uint64_t from = (first[std::size_t(from_step)] + first[std::size_t(from_step) + 1]) / 2;
      for (const uint64_t to : {begin, (begin + end) / 2, end - 1}) pairs.push_back({from, to});
    }

  std::vector<double> times;
  std::size_t next = 0;
  bool timing = false;
  Clock::time_point asked;
  double first_pass_ms = 0;
  std::size_t heap_after_first_pass = 0;
  const Clock::time_point start = Clock::now();
  session.request_seek(last);
  session.set_on_shown([&](uint64_t number, const VgaFrame&) {
    if (first_pass_ms == 0) {
      first_pass_ms = ms_since(start);
      heap_after_first_pass = heap_bytes();
    }
    if (timing) {
      times.push_back(ms_since(asked));
      timing = false;
    }
    if (next == 2 * pairs.size()) return;
    const Pair& p = pairs[next / 2];
    // Even steps place the run at the pair's first frame, odd ones take the timed seek from there.
    if (next % 2 == 1 && number != p.from) return;
    timing = next % 2 == 1;
    asked = Clock::now();
    session.request_seek(next % 2 == 0 ? p.from : p.to);
    ++next;
  });
  // Every request comes from a turn, the next in the very turn the last one's target is shown.
  session.run();
  std::sort(times.begin(), times.end());
  std::printf("%-6s first pass to frame %llu: %7.1f ms (13 step starts kept)\n", mode,
              (unsigned long long)last, first_pass_ms);
  std::printf("%-6s %zu seeks: median %6.2f ms, worst %6.2f ms   (goal: at most 100 ms)\n", mode,
              times.size(), times.empty() ? 0.0 : times[times.size() / 2],
              times.empty() ? 0.0 : times.back());
  std::printf(
      "%-6s step starts hold %.1f MB in %d snapshots   (goal: at most 64 MB natively, 48 MB on the page)\n",
      mode, double(session.snapshot_bytes()) / (1 << 20), session.snapshots_held());
  std::printf(
      "%-6s the session's heap after the first pass: %.1f MB (machine, program, data file, step starts)\n",
      mode, double(heap_after_first_pass - heap_before) / (1 << 20));
}

}  // namespace
}  // namespace zorvante

int main() {
  zorvante::bench("silent", zorvante::testing::k_key_return);
  zorvante::bench("sound", zorvante::testing::k_key_space);
}
