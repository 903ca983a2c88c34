// zorvante-spectral-diff: how far one 16-bit WAV file is from another, as the energy of their difference in
// short-time spectra against the second file's energy, in dB. For judging a resampler's output against a
// reference made at the same rate and with the same timing: nothing is aligned, frame k of one is compared
// with frame k of the other.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace zorvante {
namespace {

// Reads both files whole, cuts them into half-overlapping windows and transforms each window once
// per channel and file. The error and reference energies of a window, summed over its channels,
// are kept in one record; the records are then added up for the totals and searched for the worst
// window. Energies are added before any ratio is taken, so loud passages dominate the totals.
// Unreadable or mismatched files raise exceptions, which end in main as a message and status 1.
constexpr ToolInfo k_tool{
    "zorvante-spectral-diff", "A.wav B.wav",
    "Compares two 16-bit PCM WAV files of the same rate and channels frame by frame (no alignment): Hann-\n"
    "windowed spectra of 4,096 frames at a hop of 2,048, per channel. Prints the error energy |A-B|^2 "
    "against\n"
    "the energy |B|^2 in dB, summed over the whole file, below the band edge and over the full band, and "
    "the\n"
    "worst window below the band edge (among windows within 60 dB of the loudest).\n"
    "  --band=HZ   the band edge (default 20000)\n"};

constexpr std::size_t k_window = 4096;
constexpr std::size_t k_hop = k_window / 2;

struct Wav {
  int rate_hz = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
  // Needs a non-zero channel count, which read_wav ensures before it returns. An incomplete last
  // frame is dropped: 7 stereo samples count as 3 frames.
  std::size_t frames() const { return samples.size() / std::size_t(channels); }
};

uint32_t le32(const unsigned char* p) {
  // The casts come before the shifts because a byte of 128 or more, promoted to int and shifted by
  // 24, would not fit. Reading byte by byte also works for any alignment and host byte order.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}

// Walks the chunks after the 12-byte RIFF header, skips those it does not know and returns at the
// first data chunk, so the format chunk has to come earlier.
Wav read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
  if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
      std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
    throw std::runtime_error(path + ": not a WAV file");
  Wav wav;
  bool have_format = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 4));
    // A chunk claiming more than the file holds is cut to the bytes left. The loop condition keeps
    // this subtraction from wrapping below zero.
    const std::size_t size = std::min<std::size_t>(le32(&bytes[at + 4]), bytes.size() - at - 8);
    const unsigned char* body = &bytes[at + 8];
    if (id == "fmt " && size >= 16) {
      if (le16(body) != 1 || le16(body + 14) != 16) throw std::runtime_error(path + ": not 16-bit PCM");
      wav.channels = le16(body + 2);
      wav.rate_hz = int(le32(body + 4));
      if (wav.channels == 0) throw std::runtime_error(path + ": no channels");
      have_format = true;
    } else if (id == "data") {
      if (!have_format) throw std::runtime_error(path + ": data before the format");
      wav.samples.resize(size / 2);
      for (std::size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = int16_t(le16(body + 2 * i));
      return wav;
    }
    // RIFF pads odd-sized chunks to an even length: a 5-byte body moves on by 8 + 5 + 1 = 14
    // bytes.
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error(path + ": no sound data");
}

// In place, radix 2; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Bit-reversal reordering: j counts upward with its carry running from the top bit down. For n =
  // 8, i = 1, 2, 3, 4 gives j = 4, 2, 6, 1. Swapping only when i < j stops a pair from being
  // swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Each pass joins neighbouring transforms of len / 2 points into one of len, so 4096 points take
  // 12 passes.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / double(len);
    for (std::size_t i = 0; i < n; i += len)
      for (std::size_t k = 0; k < len / 2; ++k) {
        // Computed afresh for each k rather than by repeated multiplication, so rounding errors do
        // not build up.
        const std::complex<double> w = std::polar(1.0, angle * double(k));
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
  }
}

// The arguments are energies, hence the factor 10: error 10 against signal 1000 gives -20 dB. A
// silent reference would divide by zero, so it gives 0 dB when the error is zero too and infinity
// otherwise.
double db(double error, double signal) {
  if (signal <= 0) return error <= 0 ? 0.0 : INFINITY;
  return error <= 0 ? -INFINITY : 10 * std::log10(error / signal);
}

int run(int argc, char** argv) {
  const std::vector<std::string> args = tool_arguments(k_tool, argc, argv, {"--band"});
  double band_hz = 20'000;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a.rfind("--band", 0) == 0) {
      char* end = nullptr;
      const std::string value = a.size() > 7 ? a.substr(7) : "";
      band_hz = std::strtod(value.c_str(), &end);
      // Written as a negated comparison so that NaN, which strtod accepts, is refused along with
      // zero and negative values.
      if (value.empty() || *end != '\0' || !(band_hz > 0))
        usage_error(k_tool, "--band needs a positive frequency in Hz");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) usage_error(k_tool, files.size() < 2 ? "missing arguments" : "too many arguments");
  const Wav a = read_wav(files[0]);
  const Wav b = read_wav(files[1]);
  if (a.rate_hz != b.rate_hz || a.channels != b.channels)
    throw std::runtime_error(files[0] + " and " + files[1] + " differ in rate or channels");
  if (a.frames() != b.frames())
    std::fprintf(stderr, "%s: note: %zu and %zu frames; comparing the first %zu\n", k_tool.name, a.frames(),
                 b.frames(), std::min(a.frames(), b.frames()));
  const std::size_t frames = std::min(a.frames(), b.frames());
  const std::size_t channels = std::size_t(a.channels);
  // Bins lie rate / 4096 apart, and the + 1 counts bin 0. At 48,000 Hz an edge of 20,000 Hz falls
  // at 1706.67, giving 1707 bins, 0 to 1706. The cap stops at the Nyquist bin, so a higher edge
  // equals the full band.
  const std::size_t band_bins =
      std::min(k_window / 2 + 1, std::size_t(band_hz * double(k_window) / a.rate_hz) + 1);

  std::vector<double> hann(k_window);
  // Dividing by k_window, not k_window - 1, makes two copies half a window apart add up to exactly
  // 1, so the overlapping windows weight the samples between them evenly.
  for (std::size_t i = 0; i < k_window; ++i)
    hann[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / k_window);
  struct Window {
    double error_band = 0, signal_band = 0, error_full = 0, signal_full = 0;
    std::size_t first = 0;
  };
  std::vector<Window> windows;
  std::vector<std::complex<double>> fa(k_window), fb(k_window);
  // The max lets a file shorter than one window still get one pass, with zeros read past its end.
  // A file of 8192 frames gives windows at 0, 2048 and 4096.
  for (std::size_t first = 0; first + k_window <= std::max(frames, k_window); first += k_hop) {
    Window w{.first = first};
    for (std::size_t ch = 0; ch < channels; ++ch) {
      for (std::size_t i = 0; i < k_window; ++i) {
        const std::size_t k = first + i;
        const double va = k < frames ? a.samples[k * channels + ch] : 0.0;
        const double vb = k < frames ? b.samples[k * channels + ch] : 0.0;
        fa[i] = va * hann[i];
        fb[i] = vb * hann[i];
      }
      fft(fa);
      fft(fb);
      for (std::size_t bin = 0; bin <= k_window / 2; ++bin) {
        // Real input has a symmetric spectrum, so bins 1 to 2047 stand for two equal halves, while
        // bin 0 and the Nyquist bin have no twin.
        const double weight = bin == 0 || bin == k_window / 2 ? 1.0 : 2.0;  // the mirrored half
        // The complex spectra are subtracted before squaring, so phase counts as well as level: an
        // inverted copy of B has four times its energy as error, about +6 dB.
        const double e = weight * std::norm(fa[bin] - fb[bin]);
        const double s = weight * std::norm(fb[bin]);
        w.error_full += e;
        w.signal_full += s;
        if (bin < band_bins) {
          w.error_band += e;
          w.signal_band += s;
        }
      }
    }
    windows.push_back(w);
    if (frames < k_window) break;
  }
  Window total;
  double loudest = 0;
  for (const Window& w : windows) {
    total.error_band += w.error_band;
    total.signal_band += w.signal_band;
    total.error_full += w.error_full;
    total.signal_full += w.signal_full;
    loudest = std::max(loudest, w.signal_band);
  }
  const Window* worst = nullptr;
  // An energy ratio of 1e-6 is 60 dB, which keeps near-silent windows, where a tiny error gives a
  // huge ratio, from being picked. If the reference has no energy below the band edge, no window
  // passes and the last line is not printed.
  for (const Window& w : windows)
    if (w.signal_band > loudest * 1e-6 &&
        (worst == nullptr || db(w.error_band, w.signal_band) > db(worst->error_band, worst->signal_band)))
      worst = &w;
  std::printf("below %.0f Hz: %.1f dB\n", band_hz, db(total.error_band, total.signal_band));
  std::printf("full band: %.1f dB\n", db(total.error_full, total.signal_full));
  if (worst != nullptr)
    std::printf("worst window below %.0f Hz: %.1f dB at %.2f s\n", band_hz,
                db(worst->error_band, worst->signal_band), double(worst->first) / a.rate_hz);
  return 0;
}

}  // namespace
}  // namespace zorvante

int main(int argc, char** argv) {
  try {
    return zorvante::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvante-spectral-diff: %s\n", e.what());
    return 1;
  }
}
