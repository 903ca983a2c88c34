/*
 * Keeps the clock by which a frame is picked for a refresh, and measures how steadily refreshes
 * come. ShowClock maps host time to virtual time through a pair of anchors that its other methods
 * move and at() reads; frame_at turns such a time into an index. PacingStats gathers presents one
 * by one and condenses them only in report(). RefreshMeter works apart from both, from present
 * times alone.
 */
#include "host/window/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zorvante {

namespace {

constexpr int k_meter_window = 120;
constexpr int k_meter_probe_presents = 30;

struct Spread {
  double mean_ms = 0, sd_ms = 0, max_ms = 0;
};

// Takes nanoseconds, gives milliseconds. The deviation divides by the full count, so a single
// sample has 0.
Spread spread(const std::vector<int64_t>& v) {
  Spread s;
  if (v.empty()) return s;
  double sum = 0, max = 0;
  for (const int64_t x : v) {
    sum += double(x);
    max = std::max(max, double(x));
  }
  const double mean = sum / double(v.size());
  double sq = 0;
  for (const int64_t x : v) sq += (double(x) - mean) * (double(x) - mean);
  s.mean_ms = mean / 1e6;
  s.sd_ms = std::sqrt(sq / double(v.size())) / 1e6;
  s.max_ms = max / 1e6;
  return s;
}

}  // namespace

void ShowClock::start(int64_t virtual_ns, int64_t host_ns) {
  started_ = true;
  held_ = false;
  anchor_virtual_ns_ = virtual_ns;
  anchor_host_ns_ = host_ns;
}

int64_t ShowClock::at(int64_t host_ns) const {
  if (held_) return anchor_virtual_ns_;
  return anchor_virtual_ns_ + (host_ns - anchor_host_ns_);
}

void ShowClock::follow(int64_t virtual_ns, int64_t host_ns) {
  if (held_) return;
  const int64_t error = virtual_ns - at(host_ns);
  if (std::abs(error) > k_snap_ns) {
    start(virtual_ns, host_ns);
    return;
  }
  // An error of 1.6 ms moves the clock by 0.1 ms. The division truncates, so errors under 16 ns
  // are left alone.
  anchor_virtual_ns_ += error / 16;
}

void ShowClock::hold(int64_t host_ns) {
  if (held_) return;
  // Must come before held_ is set: from then on at() returns this anchor unchanged.
  anchor_virtual_ns_ = at(host_ns);
  held_ = true;
}

void ShowClock::release(int64_t host_ns) {
  if (!held_) return;
  held_ = false;
  // Only the host anchor moves, so virtual time goes on from the value hold() froze.
  anchor_host_ns_ = host_ns;
}

std::size_t frame_at(const std::vector<int64_t>& times, int64_t clock_ns) {
  // With times 10, 20, 30 a clock of 20 finds 30 and gives index 1. An empty list also gives 0, so
  // the caller must check before indexing.
  const auto after = std::upper_bound(times.begin(), times.end(), clock_ns);
  return after == times.begin() ? 0 : std::size_t(after - times.begin() - 1);
}

void PacingStats::record(int64_t host_ns, uint64_t number, int64_t lateness_ns) {
  if (last_number_) intervals_ns_.push_back(host_ns - last_host_ns_);
  if (refreshes_ == 0) first_host_ns_ = host_ns;
  // No last number after earlier refreshes means break_off() was called: the gap counts as pause,
  // which report() takes off the running time. It needs the previous last_host_ns_, so it precedes
  // the update.
  if (!last_number_ && refreshes_ > 0) paused_ns_ += host_ns - last_host_ns_;
  last_host_ns_ = host_ns;
  if (last_number_ && number == *last_number_) {
    ++repeats_;
  } else {
    ++new_frames_;
    lateness_ns_.push_back(lateness_ns);
    if (last_number_ && number > *last_number_ + 1) {
      // From frame 10 to 13, two are left out and double_drops_ rises by one.
      const uint64_t skipped = number - *last_number_ - 1;
      left_out_ += skipped;
      if (skipped > 1) ++double_drops_;
      if (last_drop_refresh_ > 0) drop_spacing_.push_back(refreshes_ - last_drop_refresh_);
      last_drop_refresh_ = refreshes_;
    }
  }
  last_number_ = number;
  ++refreshes_;
}

std::string PacingStats::report() const {
  if (refreshes_ < 2) return "pacing: too few refreshes to measure\n";
  const double seconds = double(last_host_ns_ - first_host_ns_ - paused_ns_) / 1e9;
  const Spread iv = spread(intervals_ns_);
  const Spread late = spread(lateness_ns_);
  uint64_t min_spacing = 0, max_spacing = 0;
  if (!drop_spacing_.empty()) {
    min_spacing = *std::min_element(drop_spacing_.begin(), drop_spacing_.end());
    max_spacing = *std::max_element(drop_spacing_.begin(), drop_spacing_.end());
  }
  char buf[768];
  std::snprintf(
      buf, sizeof buf,
      "pacing: %llu refreshes in %.1f s (%.2f Hz), %llu frames shown, %llu left out (%llu times more than "
      "one in a row; between drops %llu..%llu refreshes), %llu refreshes repeated a frame\n"
      "pacing: present interval %.2f ms mean, %.3f ms sd, %.2f ms max; a frame came up %.2f ms after it "
      "was due on average (sd %.2f ms, max %.2f ms)\n",
      static_cast<unsigned long long>(refreshes_), seconds, double(intervals_ns_.size()) / seconds,
      static_cast<unsigned long long>(new_frames_), static_cast<unsigned long long>(left_out_),
      static_cast<unsigned long long>(double_drops_), static_cast<unsigned long long>(min_spacing),
      static_cast<unsigned long long>(max_spacing), static_cast<unsigned long long>(repeats_), iv.mean_ms,
      iv.sd_ms, iv.max_ms, late.mean_ms, late.sd_ms, late.max_ms);
  return buf;
}

void RefreshMeter::on_present(int64_t host_ns, int64_t present_took_ns) {
  if (presents_ > 0) {
    intervals_ns_.push_back(host_ns - last_host_ns_);
    if (intervals_ns_.size() > std::size_t(k_meter_window)) intervals_ns_.pop_front();
  }
  // Only the first 30 presents add up here, so the answer of waits_for_refresh() stays fixed once
  // given.
  if (presents_ < k_meter_probe_presents) waited_ns_ += present_took_ns;
  ++presents_;
  last_host_ns_ = host_ns;
}

double RefreshMeter::measured_hz() const {
  if (intervals_ns_.size() < 10) return 0;
  std::vector<int64_t> sorted(intervals_ns_.begin(), intervals_ns_.end());
  // The median keeps a few missed refreshes from shifting the rate; nth_element finds it without a
  // full sort. A median of 16,666,667 ns gives 60 Hz.
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
  const int64_t median = sorted[sorted.size() / 2];
  return median > 0 ? 1e9 / double(median) : 0;
}

std::optional<bool> RefreshMeter::waits_for_refresh() const {
  if (presents_ < k_meter_probe_presents) return std::nullopt;
  // A present that waits for the display takes half a refresh on average; one that does not, well under a
  // millisecond.
  return waited_ns_ / k_meter_probe_presents > 2'000'000;
}

}  // namespace zorvante
