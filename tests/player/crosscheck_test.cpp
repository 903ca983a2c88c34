// The tool against an independent player: one module made for comparing (notes on all channels, speed and
// tempo changes, a pattern break, tone portamento, vibrato, arpeggio, volume slides) rendered by
// zorvante-mod2wav and by openmpt123. Every note onset must come at the same time within 2 ms and every held
// note must have the same pitch within 1%.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>

#include "tests/player/module_builder.h"

namespace zorvante {
namespace {

using test::Cell;
using test::TestModule;
using test::TestSample;

constexpr int k_rate = 48'000;

// Sample 1 a short square burst that ends on silence; sample 2 a looped square wave of 32 bytes a cycle.
std::vector<uint8_t> crosscheck_module() {
  TestModule m;
  m.song_length = 2;
  m.restart_position = 0;
  m.orders = {0, 1};
  m.samples = {TestSample{.words = 108, .volume = 64},
               TestSample{.words = 512, .volume = 64, .loop_start = 0, .loop_length = 512}};
  // Pattern 0: a burst on every row, the channels in turn; speed 6, then 3 from row 12, then tempo 120 (48
  // ticks a second) from row 24 and 125 again at row 32, which breaks to row 8 of the next pattern.
  // Where the two players differ by design, and by how much:
  // - Our tick rate is a whole number of ticks per second (2 * tempo / 5), so tempos that are multiples of 5
  //   play at the same rate in both.
  // - We take a new tempo from the next interrupt, the other player from the next tick: the tick after a
  //   change from 50 to 48 ticks a second comes 1/48 - 1/50 s = 0.83 ms later, and back 0.83 ms earlier.
  // - Our interrupt runs at 1,193,182 / 1193 = 1000.15 Hz: the song plays 0.015% fast, 0.9 ms over 6 s; and
  //   ticks fall on whole interrupts, up to 1 ms after their ideal time away from 50 ticks a second.
  const uint16_t periods[4] = {214, 254, 285, 320};
  for (int row = 0; row <= 32; ++row) m.set(0, row, row % 4, Cell{1, periods[row % 4]});
  m.set(0, 12, 1, Cell{0, 0, 0xF, 3});
  m.set(0, 24, 1, Cell{0, 0, 0xF, 6});
  m.set(0, 24, 2, Cell{0, 0, 0xF, 120});
  m.set(0, 32, 1, Cell{0, 0, 0xD, 0x08});
  m.set(0, 32, 2, Cell{0, 0, 0xF, 125});
  // Pattern 1: held notes, each after a rest.
  m.set(1, 8, 0, Cell{2, 428});
  m.set(1, 11, 0, Cell{0, 0, 0xC, 0});
  m.set(1, 12, 1, Cell{2, 339});
  m.set(1, 13, 1, Cell{0, 285, 0x3, 0x10});  // glides there within the row
  m.set(1, 14, 1, Cell{0, 0, 0x3, 0x00});
  m.set(1, 16, 1, Cell{0, 0, 0xC, 0});
  m.set(1, 17, 2, Cell{2, 254, 0x4, 0x48});
  m.set(1, 18, 2, Cell{0, 0, 0x4, 0x00});
  m.set(1, 19, 2, Cell{0, 0, 0xC, 0x40});  // the plain pitch again
  m.set(1, 21, 2, Cell{0, 0, 0xC, 0});
  m.set(1, 22, 3, Cell{2, 320, 0x0, 0x47});
  m.set(1, 23, 3, Cell{0, 0, 0x0, 0x47});
  m.set(1, 24, 3, Cell{0, 0, 0xC, 0x40});
  m.set(1, 26, 3, Cell{0, 0, 0xA, 0x08});
  m.set(1, 27, 3, Cell{0, 0, 0xA, 0x08});
  m.set(1, 28, 0, Cell{2, 202, 0xC, 0x30});
  m.set(1, 29, 0, Cell{0, 0, 0xA, 0x40});
  m.set(1, 31, 1, Cell{0, 0, 0xD, 0x00});
  std::vector<uint8_t> bytes = m.bytes();
  // The sample data: square waves of amplitude 100, the burst's last 16 bytes silent.
  const size_t data = bytes.size() - 216 - 1024;
  for (size_t i = 0; i < 216; ++i) bytes[data + i] = i < 200 ? uint8_t((i / 8) % 2 ? 100 : -100) : 0;
  for (size_t i = 0; i < 1024; ++i) bytes[data + 216 + i] = uint8_t((i / 16) % 2 ? 100 : -100);
  return bytes;
}

// Rows of pattern 1 where a held note sounds steadily, relative to its own onset, in seconds: the windows.
struct Held {
  int onset;        // index of the note's onset among all onsets
  double from, to;  // seconds after that onset
  const char* what;
};
// Pattern 0 has 33 onsets (0..32); pattern 1's notes are 33..37. Rows of pattern 1 last 0.12 s.
const std::vector<Held> k_held{{33, 0.03, 0.34, "plain note"},
                               {34, 2 * 0.12 + 0.02, 4 * 0.12 - 0.02, "after the tone portamento"},
                               {35, 2 * 0.12 + 0.02, 4 * 0.12 - 0.02, "after the vibrato"},
                               {36, 2 * 0.12 + 0.02, 4 * 0.12 - 0.02, "after the arpeggio"},
                               {36, 4 * 0.12 + 0.01, 5 * 0.12 - 0.01, "in the volume slide"},
                               {37, 1 * 0.12 + 0.02, 3 * 0.12 - 0.02, "in the volume slide up"}};
constexpr size_t k_onsets = 38;

std::vector<double> mono(const std::vector<int16_t>& stereo) {
  std::vector<double> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = double(stereo[2 * i]) + double(stereo[2 * i + 1]);
  return out;
}

// Takes out any offset a held or stopped voice leaves, with a 2 ms running mean: for finding onsets.
std::vector<double> high_pass(const std::vector<double>& x) {
  const size_t w = k_rate / 500;
  std::vector<double> hp(x.size());
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += x[i];
    if (i >= w) sum -= x[i - w];
    hp[i] = x[i] - sum / double(std::min(i + 1, w));
  }
  return hp;
}

// Sample indices where sound starts after at least 12 ms of quiet: the first sample above a tenth of the peak
// once the signal has been below a fiftieth for that long.
std::vector<size_t> onsets(const std::vector<double>& x) {
  double peak = 0;
  for (const double v : x) peak = std::max(peak, std::abs(v));
  const double loud = 0.1 * peak, quiet = 0.02 * peak;
  std::vector<size_t> out;
  size_t quiet_run = 0;
  bool armed = true;  // the start counts as quiet
  for (size_t i = 0; i < x.size(); ++i) {
    const double a = std::abs(x[i]);
    quiet_run = a < quiet ? quiet_run + 1 : 0;
    if (quiet_run >= size_t(k_rate * 12 / 1000)) armed = true;
    if (armed && a > loud) {
      out.push_back(i);
      armed = false;
    }
  }
  return out;
}

// Periods per second over [from, to): upward crossings of the window's mean, with a hysteresis of a third of
// its peak so the filters' ringing at the square wave's edges is not counted.
double pitch_hz(const std::vector<double>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  if (to <= from + 2) return 0;
  const double mean =
      std::accumulate(x.begin() + ptrdiff_t(from), x.begin() + ptrdiff_t(to), 0.0) / double(to - from);
  double peak = 0;
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(x[i] - mean));
  const double band = peak / 3;
  std::vector<size_t> ups;
  bool low = false;
  for (size_t i = from; i < to; ++i) {
    const double v = x[i] - mean;
    if (v < -band) low = true;
    if (low && v > band) {
      ups.push_back(i);
      low = false;
    }
  }
  if (ups.size() < 3) return 0;
  return double(ups.size() - 1) * k_rate / double(ups.back() - ups.front());
}

std::vector<int16_t> read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = uint32_t(b[at + 4]) | uint32_t(b[at + 5]) << 8 | uint32_t(b[at + 6]) << 16 |
                          uint32_t(b[at + 7]) << 24;
    if (std::equal(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + 4), "data")) {
      std::vector<int16_t> out(std::min<size_t>(size, b.size() - at - 8) / 2);
      std::memcpy(out.data(), b.data() + at + 8, out.size() * 2);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

TEST(CrossCheck, RowOnsetsAndHeldPitchesMatchAnIndependentPlayer) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "openmpt123 is not installed";
  const std::string dir =
      std::filesystem::temp_directory_path() / ("zorvante_crosscheck_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string mod = dir + "/crosscheck.mod", ours = dir + "/ours.wav", theirs = dir + "/theirs.wav";
  {
    const std::vector<uint8_t> bytes = crosscheck_module();
    std::ofstream(mod, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ASSERT_EQ(std::system((std::string(ZORVANTE_MOD2WAV) + " " + mod + " " + ours + " --rate 48000").c_str()),
            0);
  ASSERT_EQ(
      std::system(
          ("openmpt123 --quiet --batch --no-float --samplerate 48000 --channels 2 --dither 0 --force -o " +
           theirs + " " + mod + " >/dev/null")
              .c_str()),
      0);
  const std::vector<double> a = mono(read_wav(ours)), b = mono(read_wav(theirs));
  const std::vector<double> ha = high_pass(a), hb = high_pass(b);
  // The files stay behind for a look when something differs.
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      if (::testing::Test::HasFailure()) {
        std::fprintf(stderr, "the renderings are in %s\n", dir.c_str());
      } else {
        std::filesystem::remove_all(dir);
      }
    }
  } cleanup{dir};
  ASSERT_GT(a.size(), size_t(k_rate * 4));
  ASSERT_GT(b.size(), size_t(k_rate * 4));
  const std::vector<size_t> oa = onsets(ha), ob = onsets(hb);
  ASSERT_EQ(oa.size(), k_onsets);
  ASSERT_EQ(ob.size(), k_onsets);
  // Our notes sound a fixed 5 interrupts after their tick (the voices are programmed in pass B); the
  // comparison is of the song's timing from its first note on.
  double largest = 0;
  for (size_t i = 0; i < k_onsets; ++i) {
    const double ta = double(oa[i] - oa[0]) / k_rate, tb = double(ob[i] - ob[0]) / k_rate;
    EXPECT_NEAR(ta, tb, 0.002) << "onset " << i;
    largest = std::max(largest, std::abs(ta - tb));
  }
  std::printf("largest onset difference over %zu onsets: %.2f ms\n", k_onsets, largest * 1000);
  for (const Held& h : k_held) {
    auto window = [&](const std::vector<size_t>& o, const std::vector<double>& x) {
      return pitch_hz(x, o[size_t(h.onset)] + size_t(h.from * k_rate),
                      o[size_t(h.onset)] + size_t(h.to * k_rate));
    };
    const double pa = window(oa, a), pb = window(ob, b);
    ASSERT_GT(pb, 50.0) << h.what;
    EXPECT_NEAR(pa / pb, 1.0, 0.01) << h.what << ": " << pa << " Hz against " << pb << " Hz";
    std::printf("%-26s %8.2f Hz against %8.2f Hz (%+.2f%%)\n", h.what, pa, pb, (pa / pb - 1) * 100);
  }
}

}  // namespace
}  // namespace zorvante
