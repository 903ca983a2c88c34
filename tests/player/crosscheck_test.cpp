// The tool against an independent player: one module made for comparing (notes on all channels, speed and
// tempo changes, a pattern break, tone portamento, vibrato, arpeggio, volume slides) rendered by
// zorvante-mod2wav and by openmpt123. Every note onset must come at the same time within 2 ms and every held
// note must have the same pitch within 1%.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <unistd.h>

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
  m.samples = {TestSample{.words = 108, .volume = 64}, TestSample{.words = 512, .volume = 64, .loop_start = 0, .loop_length = 512}};
  // Pattern 0: a burst on every row, the channels in turn; speed 6, then 3 from row 12, then tempo 150 from
  // row 24; row 32 breaks to row 8 of the next pattern.
  const uint16_t periods[4] = {214, 254, 285, 320};
  for (int row = 0; row <= 32; ++row) m.set(0, row, row % 4, Cell{1, periods[row % 4]});
  m.set(0, 12, 1, Cell{0, 0, 0xF, 3});
  m.set(0, 24, 1, Cell{0, 0, 0xF, 6});
  m.set(0, 24, 2, Cell{0, 0, 0xF, 150});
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
  int onset;          // index of the note's onset among all onsets
  double from, to;    // seconds after that onset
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
  // Take out any offset a held or stopped voice leaves, with a 2 ms running mean.
  const size_t w = k_rate / 500;
  std::vector<double> hp(out.size());
  double sum = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    sum += out[i];
    if (i >= w) sum -= out[i - w];
    hp[i] = out[i] - sum / double(std::min(i + 1, w));
  }
  return hp;
}

// Sample indices where sound starts after at least 12 ms of quiet.
std::vector<size_t> onsets(const std::vector<double>& x) {
  double peak = 0;
  for (const double v : x) peak = std::max(peak, std::abs(v));
  const double loud = 0.1 * peak, quiet = 0.02 * peak;
  std::vector<size_t> out;
  size_t quiet_run = k_rate;  // the start counts as quiet
  for (size_t i = 0; i < x.size(); ++i) {
    const double a = std::abs(x[i]);
    if (a > loud && quiet_run >= size_t(k_rate * 12 / 1000)) out.push_back(i);
    quiet_run = a < quiet ? quiet_run + 1 : 0;
  }
  return out;
}

// Zero crossings (upward) per second over [from, to).
double pitch_hz(const std::vector<double>& x, size_t from, size_t to) {
  std::vector<size_t> ups;
  for (size_t i = from + 1; i < to && i < x.size(); ++i)
    if (x[i - 1] < 0 && x[i] >= 0) ups.push_back(i);
  if (ups.size() < 3) return 0;
  return double(ups.size() - 1) * k_rate / double(ups.back() - ups.front());
}

std::vector<int16_t> read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = uint32_t(b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | uint32_t(b[at + 7]) << 24);
    if (std::equal(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + 4), "data")) {
      std::vector<int16_t> out(std::min<size_t>(size, b.size() - at - 8) / 2);
      std::memcpy(out.data(), b.data() + at + 8, out.size() * 2);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

std::vector<int16_t> read_raw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out(b.size() / 2);
  std::memcpy(out.data(), b.data(), out.size() * 2);
  return out;
}

TEST(CrossCheck, RowOnsetsAndHeldPitchesMatchAnIndependentPlayer) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) GTEST_SKIP() << "openmpt123 is not installed";
  const std::string dir = std::filesystem::temp_directory_path() / ("zorvante_crosscheck_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string mod = dir + "/crosscheck.mod", ours = dir + "/ours.wav", theirs = dir + "/theirs.raw";
  {
    const std::vector<uint8_t> bytes = crosscheck_module();
    std::ofstream(mod, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ASSERT_EQ(std::system((std::string(ZORVANTE_MOD2WAV) + " " + mod + " " + ours + " --rate 48000").c_str()), 0);
  ASSERT_EQ(std::system(("openmpt123 --quiet --stdout --no-float --samplerate 48000 --channels 2 --dither 0 " + mod +
                         " > " + theirs + " 2>/dev/null").c_str()),
            0);
  const std::vector<double> a = mono(read_wav(ours)), b = mono(read_raw(theirs));
  std::filesystem::remove_all(dir);
  ASSERT_GT(a.size(), size_t(k_rate * 4));
  ASSERT_GT(b.size(), size_t(k_rate * 4));
  const std::vector<size_t> oa = onsets(a), ob = onsets(b);
  ASSERT_EQ(oa.size(), k_onsets);
  ASSERT_EQ(ob.size(), k_onsets);
  // Our notes sound a fixed 5 interrupts after their tick (the voices are programmed in pass B); the
  // comparison is of the song's timing from its first note on.
  for (size_t i = 0; i < k_onsets; ++i) {
    const double ta = double(oa[i] - oa[0]) / k_rate, tb = double(ob[i] - ob[0]) / k_rate;
    EXPECT_NEAR(ta, tb, 0.002) << "onset " << i;
  }
  for (const Held& h : k_held) {
    auto window = [&](const std::vector<size_t>& o, const std::vector<double>& x) {
      return pitch_hz(x, o[size_t(h.onset)] + size_t(h.from * k_rate), o[size_t(h.onset)] + size_t(h.to * k_rate));
    };
    const double pa = window(oa, a), pb = window(ob, b);
    ASSERT_GT(pb, 50.0) << h.what;
    EXPECT_NEAR(pa / pb, 1.0, 0.01) << h.what << ": " << pa << " Hz against " << pb << " Hz";
  }
}

}  // namespace
}  // namespace zorvante
