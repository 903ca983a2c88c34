#include "web/resampler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace zorvante {

namespace {

constexpr int k_channels = 2;
// Filter rows per input frame; between two rows the taps are interpolated linearly, which keeps the error
// of a tap under about 2^-20 of the largest.
constexpr int k_phases = 1024;
// The pass band ends at 91.3% of the lower Nyquist frequency, the stop band begins at it, 120 dB down.
constexpr double k_passband_end = 0.913;
constexpr double k_stopband_db = 120.0;

// The modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
  }
  return sum;
}

}  // namespace

SincResampler::SincResampler(int output_rate_hz) : output_rate_hz_(output_rate_hz) {
  assert(output_rate_hz > 0);
}

void SincResampler::make_filter() {
  // Frequencies in cycles per input frame; the lower of the two Nyquist frequencies bounds the band.
  const double scale = std::min(1.0, double(output_rate_hz_) / double(input_rate_hz_));
  const double nyquist = 0.5 * scale;
  const double cutoff = nyquist * (1.0 + k_passband_end) / 2.0;
  const double transition = nyquist * (1.0 - k_passband_end);
  // Kaiser's estimates of the window's shape and length for the stop band's depth.
  const double beta = 0.1102 * (k_stopband_db - 8.7);
  const double length = (k_stopband_db - 7.95) / (2.285 * 2.0 * std::numbers::pi * transition);
  half_width_ = int(std::ceil(length / 2.0));
  const int width = 2 * half_width_;
  const double i0_beta = bessel_i0(beta);
  taps_.assign(std::size_t(k_phases + 1) * std::size_t(width), 0.0f);
  std::vector<double> row(static_cast<std::size_t>(width));
  for (int p = 0; p <= k_phases; ++p) {
    double sum = 0.0;
    for (int k = 0; k < width; ++k) {
      // Distance in input frames from tap k to the output's time.
      const double x = double(p) / k_phases + double(half_width_ - 1 - k);
      const double r = x / double(half_width_);
      double h = 0.0;
      if (std::abs(r) < 1.0) {
        const double arg = 2.0 * cutoff * x;
        const double sinc = arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
        h = 2.0 * cutoff * sinc * bessel_i0(beta * std::sqrt(1.0 - r * r)) / i0_beta;
      }
      row[std::size_t(k)] = h;
      sum += h;
    }
    // Unity gain at DC for every fraction, so a constant input stays exactly constant.
    for (int k = 0; k < width; ++k)
      taps_[std::size_t(p) * std::size_t(width) + std::size_t(k)] = float(row[std::size_t(k)] / sum);
  }
}

void SincResampler::begin_segment(int input_rate_hz) {
  const bool same_filter = input_rate_hz == input_rate_hz_ && !taps_.empty();
  input_rate_hz_ = input_rate_hz;
  segment_in_ = 0;
  segment_out_ = 0;
  if (input_rate_hz_ == output_rate_hz_) {
    held_.clear();
    return;
  }
  if (!same_filter) make_filter();
  // The input before the segment's first frame is silence.
  held_first_ = -(half_width_ - 1);
  held_.assign(std::size_t(half_width_ - 1) * k_channels, 0.0f);
}

void SincResampler::produce(std::vector<float>& out, int64_t limit) {
  const int width = 2 * half_width_;
  const int64_t in_rate = input_rate_hz_;
  const int64_t out_rate = output_rate_hz_;
  const int64_t held_end = held_first_ + int64_t(held_.size() / k_channels);
  while (segment_out_ < limit) {
    // Output frame n lies at input time n * in / out: frame i0 and a fraction of the next.
    const int64_t position = segment_out_ * in_rate;
    const int64_t i0 = position / out_rate;
    if (i0 + half_width_ >= held_end) break;
    const double phase = double(position % out_rate) / double(out_rate) * k_phases;
    const int p = std::min(int(phase), k_phases - 1);
    const double weight = phase - p;
    const float* row0 = taps_.data() + std::size_t(p) * std::size_t(width);
    const float* row1 = row0 + width;
    const float* in = held_.data() + std::size_t(i0 - half_width_ + 1 - held_first_) * k_channels;
    double left = 0.0;
    double right = 0.0;
    for (int k = 0; k < width; ++k) {
      const double c = double(row0[k]) + weight * double(row1[k] - row0[k]);
      left += c * double(in[2 * k]);
      right += c * double(in[2 * k + 1]);
    }
    out.push_back(float(left));
    out.push_back(float(right));
    ++segment_out_;
    ++frames_out_;
  }
  // Keep the input from the next output's window on.
  const int64_t next_first = segment_out_ * in_rate / out_rate - half_width_ + 1;
  if (next_first > held_first_) {
    const std::size_t drop = std::size_t(std::min(next_first, held_end) - held_first_) * k_channels;
    held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(drop));
    held_first_ += int64_t(drop / k_channels);
  }
}

void SincResampler::end_segment(std::vector<float>& out) {
  closed_seconds_ += double(segment_in_) / double(input_rate_hz_);
  const int64_t target = std::llround(closed_seconds_ * double(output_rate_hz_)) - closed_out_;
  if (input_rate_hz_ != output_rate_hz_) {
    // Silence after the segment's last frame, as far as the last output's window reaches.
    const int64_t last_i0 = std::max<int64_t>(target, 1) * input_rate_hz_ / output_rate_hz_;
    const int64_t held_end = held_first_ + int64_t(held_.size() / k_channels);
    const int64_t zeros = std::max<int64_t>(0, last_i0 + half_width_ + 1 - held_end);
    held_.insert(held_.end(), std::size_t(zeros) * k_channels, 0.0f);
    produce(out, target);
  }
  // Cut or pad (repeating the last frame) to the length of the input's duration.
  if (segment_out_ > target) {
    const int64_t cut = std::min<int64_t>(segment_out_ - target, int64_t(out.size() / k_channels));
    out.resize(out.size() - std::size_t(cut) * k_channels);
    segment_out_ -= cut;
    frames_out_ -= cut;
  }
  while (segment_out_ < target) {
    const float left = out.size() >= k_channels ? out[out.size() - 2] : 0.0f;
    const float right = out.size() >= k_channels ? out[out.size() - 1] : 0.0f;
    out.push_back(left);
    out.push_back(right);
    ++segment_out_;
    ++frames_out_;
  }
  closed_out_ += segment_out_;
  segment_in_ = 0;
  segment_out_ = 0;
}

void SincResampler::push(std::span<const int16_t> stereo, int input_rate_hz, std::vector<float>& out) {
  assert(stereo.size() % k_channels == 0 && "whole frames only");
  assert(input_rate_hz > 0);
  if (!started_ || input_rate_hz != input_rate_hz_) {
    if (started_) end_segment(out);
    begin_segment(input_rate_hz);
    started_ = true;
  }
  const std::size_t frames = stereo.size() / k_channels;
  if (frames == 0) return;
  constexpr float k_scale = 1.0f / 32768.0f;
  if (input_rate_hz_ == output_rate_hz_) {
    for (const int16_t v : stereo) out.push_back(float(v) * k_scale);
    segment_out_ += int64_t(frames);
    frames_out_ += int64_t(frames);
  } else {
    for (const int16_t v : stereo) held_.push_back(float(v) * k_scale);
    produce(out, INT64_MAX);
  }
  segment_in_ += int64_t(frames);
}

void SincResampler::finish(std::vector<float>& out) {
  if (!started_) return;
  end_segment(out);
  begin_segment(input_rate_hz_);
}

}  // namespace zorvante
