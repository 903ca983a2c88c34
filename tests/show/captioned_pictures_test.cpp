// The captioned pictures after a silent startup, over two pictures of our own: every refresh of the step
// against the zoom worked out in closed form with its caption on top, the page on display and the palette of
// each fade step; ESC at the places it is looked at; and what the step leaves for the grey pictures after it.
#include "show/captioned_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/text.h"
#include "program/resource_stream.h"
#include "show/show_state.h"
#include "show/startup.h"
#include "tests/show/synthetic_pictures.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::ProgramFileWithPictures;
using testing::SyntheticPicture;
using testing::TestRun;

constexpr uint32_t k_pictures_at = 953'305;
constexpr uint32_t k_after_pictures = 1'082'877;
constexpr int k_first_loop_frames = 509;
constexpr int k_second_loop_frames = 510;
// Refreshes scanned while the step runs, started just after a retrace: each fade-in shows black once and its
// 64 steps, then its last step once more while the loop waits for the display; each loop frame shows once;
// each fade-out shows 63 of its steps. The refresh after the first fade-out's last step is the second
// picture's black one; the step returns before the refresh after the second fade-out's last step.
constexpr int k_refreshes = 2 * (1 + 64 + 1) + k_first_loop_frames + k_second_loop_frames + 2 * 63;

SyntheticPicture make_picture(uint32_t seed) {
  SyntheticPicture pic;
  for (uint32_t i = 0; i < 768; ++i) {
    const uint8_t v = testing::scrambled(seed, i);
    pic.colour_map[i] = i % 11 == 0 ? 255 : i % 13 == 0 ? 0 : v;
  }
  for (uint32_t n = 0; n < 64'000; ++n) pic.pixels[n] = testing::scrambled(seed + 100, n);
  return pic;
}

const std::array<SyntheticPicture, 2>& pictures() {
  static const std::array<SyntheticPicture, 2> pics{make_picture(3), make_picture(4)};
  return pics;
}

const ProgramFileWithPictures& program_file() {
  static const ProgramFileWithPictures file("captioned.exe", k_pictures_at, {pictures()[0], pictures()[1]});
  return file;
}

using Image = std::vector<uint8_t>;  // 320x200 palette indices, row-major
using Dac = std::array<uint8_t, 768>;

// The ink of a caption, drawn by the font onto a cleared screen: 0 where the picture shows through.
Image caption_ink(std::string_view caption) {
  TestRun run{MachineConfig{.gus_base = std::nullopt}};
  run.type({k_key_return});
  startup(*run.program);
  draw_text(*run.machine, run.program->font, run.program->globals.draw_seg, caption, 160 * 80 + 2);
  Image ink(64'000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ink[std::size_t(y * 320 + x)] = run.machine->vga().plane_byte(x % 4, uint16_t(y * 80 + x / 4));
  return ink;
}

// The frame of a factor: block (t, i) shows source column s0 + t + floor(t F / 65536) and row
// i + floor((100 t F mod 65536 + i F) / 65536), s0 = 160 - floor(160 F / 65536); the caption's ink on top.
Image expected_frame(int picture, uint32_t factor) {
  static std::map<std::pair<int, uint32_t>, Image> cache;
  static const std::array<Image, 2> inks{caption_ink("PELGRIMSANTOU"), caption_ink("BASMUTER")};
  auto [it, fresh] = cache.try_emplace({picture, factor});
  if (!fresh) return it->second;
  Image& image = it->second;
  image.resize(64'000);
  const std::vector<uint8_t>& source = pictures()[std::size_t(picture)].pixels;
  const uint32_t s0 = 160 - ((160 * factor) >> 16);
  for (uint32_t t = 0; t < 160; ++t) {
    const uint32_t x = s0 + t + ((t * factor) >> 16);
    const uint64_t v_t = (uint64_t(100) * t * factor) % 65536;
    for (uint32_t i = 0; i < 100; ++i) {
      const uint32_t y = i + uint32_t((v_t + uint64_t(i) * factor) >> 16);
      const uint8_t v = source[y * 320 + x];
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx) image[(2 * i + dy) * 320 + 2 * t + dx] = v;
    }
  }
  const Image& ink = inks[std::size_t(picture)];
  for (std::size_t n = 0; n < image.size(); ++n)
    if (ink[n]) image[n] = ink[n];
  return image;
}

Dac target_of(int picture) {
  const auto& map = pictures()[std::size_t(picture)].colour_map;
  Dac dac{};
  for (std::size_t e = 0; e < 256; ++e)
    for (std::size_t c = 0; c < 3; ++c) dac[3 * e + c] = uint8_t(map[3 * e + 2 - c] >> 2);
  return dac;
}
Dac faded_in(int picture, int step) {  // after `step` steps up from black
  Dac dac = target_of(picture);
  for (uint8_t& v : dac) v = uint8_t(std::min<int>(v, step));
  return dac;
}
Dac faded_out(int picture, int step) {  // after `step` steps down from the full palette
  Dac dac = target_of(picture);
  for (uint8_t& v : dac) v = uint8_t(std::max(0, v - step));
  return dac;
}

struct Expected {
  Image image;
  uint16_t start_address;
  Dac dac;
};

// Refresh by refresh from the step's start just after a retrace. `entry_start` is the page the step
// before left on display.
std::vector<Expected> expected_refreshes(uint16_t entry_start) {
  std::vector<Expected> out;
  const uint32_t entry_factor = entry_start == 0 ? 65408 : 65280;  // the pre-drawn frame on that page
  for (int k = 0; k <= 64; ++k) out.push_back({expected_frame(0, entry_factor), entry_start, faded_in(0, k)});
  out.push_back(out.back());
  for (int j = 0; j < k_first_loop_frames; ++j)
    out.push_back({expected_frame(0, uint32_t(65152 - 128 * j)), uint16_t(j % 2 ? 16'000 : 0), target_of(0)});
  for (int k = 1; k <= 63; ++k) out.push_back({expected_frame(0, 128), 0, faded_out(0, k)});
  // The second picture's first frame is drawn onto the page on display right after the last step down.
  for (int k = 0; k <= 64; ++k) out.push_back({expected_frame(1, 65408), 0, faded_in(1, k)});
  out.push_back(out.back());
  for (int j = 0; j < k_second_loop_frames; ++j)
    out.push_back({expected_frame(1, uint32_t(65280 - 128 * j)), uint16_t(j % 2 ? 0 : 16'000), target_of(1)});
  for (int k = 1; k <= 63; ++k) out.push_back({expected_frame(1, 128), 0, faded_out(1, k)});
  return out;
}

struct Refresh {
  Image image;  // empty when the two scanlines of a row differ
  uint16_t start_address;
  Dac dac;
};

// A silent startup, the stream at the pictures, `entry_start` on display, then the step straight after a
// retrace end, every refresh recorded while it runs.
struct CaptionedRun {
  TestRun run{MachineConfig{.gus_base = std::nullopt}, program_file().path()};
  Machine& m = *run.machine;
  Program& p = *run.program;
  std::vector<Refresh> refreshes;
  std::optional<int> exit_code;

  // `esc_at_refresh`: the scan code of ESC arrives at that refresh (0: before the step starts, -1: never).
  explicit CaptionedRun(uint16_t entry_start = 0, int esc_at_refresh = -1) {
    run.type({k_key_return});
    startup(p);
    stream_seek(p, k_pictures_at);
    show_page(m, entry_start);
    // What an earlier step might have left: double scan, a shuffled attribute palette, one plane selected.
    m.out8(k_crtc_index, 0x09);
    m.out8(k_crtc_data, 0x83);
    m.in8(k_input_status_1);
    for (uint8_t i = 0; i < 16; ++i) {
      m.out8(0x3C0, i);
      m.out8(0x3C0, uint8_t(15 - i));
    }
    m.out8(0x3C0, 0x20);
    set_plane_mask(m, 0x04);
    if (esc_at_refresh == 0) m.keyboard().send(Keyboard::k_esc_make);
    wait_retrace_end(m);
    m.set_on_frame([&, esc_at_refresh](const VgaFrame& f) {
      Refresh r{Image(64'000), m.vga().start_address(), f.dac};
      for (std::size_t y = 0; y < 200 && !r.image.empty(); ++y) {
        const auto row = f.pixels.begin() + std::ptrdiff_t(2 * y * 320);
        if (!std::equal(row, row + 320, row + 320))
          r.image.clear();
        else
          std::copy(row, row + 320, r.image.begin() + std::ptrdiff_t(y * 320));
      }
      refreshes.push_back(std::move(r));
      if (int(refreshes.size()) == esc_at_refresh) m.keyboard().send(Keyboard::k_esc_make);
    });
    try {
      run_captioned_pictures(p);
    } catch (const ProgramTerminated& end) {
      exit_code = end.return_code;
    }
    m.set_on_frame(nullptr);
  }
};

void expect_refreshes(const CaptionedRun& r, uint16_t entry_start, std::size_t count) {
  const std::vector<Expected> want = expected_refreshes(entry_start);
  ASSERT_LE(count, want.size());
  ASSERT_EQ(r.refreshes.size(), count);
  for (std::size_t n = 0; n < count; ++n) {
    const Refresh& got = r.refreshes[n];
    ASSERT_EQ(got.start_address, want[n].start_address) << "refresh " << n;
    ASSERT_EQ(got.dac, want[n].dac) << "refresh " << n;
    ASSERT_FALSE(got.image.empty()) << "refresh " << n << ": every row is scanned twice";
    ASSERT_TRUE(got.image == want[n].image) << "refresh " << n;
  }
}

const CaptionedRun& whole_run(uint16_t entry_start) {
  static std::map<uint16_t, CaptionedRun> runs;
  return runs.try_emplace(entry_start, entry_start).first->second;
}

TEST(CaptionedPictures, EveryRefreshShowsTheZoomWithItsCaptionUnderThePaletteOfItsFadeStep) {
  for (const uint16_t entry_start : {uint16_t(0), uint16_t(16'000)}) {
    SCOPED_TRACE(::testing::Message() << "page at " << entry_start << " on display before the step");
    const CaptionedRun& r = whole_run(entry_start);
    ASSERT_FALSE(r.exit_code.has_value());
    expect_refreshes(r, entry_start, k_refreshes);
    EXPECT_EQ(r.p.show->captioned_pictures.loop_frames_shown, k_first_loop_frames + k_second_loop_frames);
  }
}

TEST(CaptionedPictures, LeavesVideoMemoryClearPageZeroShownTheDacBlackAndTheStreamAfterThePictures) {
  const CaptionedRun& r = whole_run(16'000);
  const Vga& vga = r.m.vga();
  EXPECT_TRUE(vga.all_planes_zero());
  EXPECT_EQ(vga.start_address(), 0);
  EXPECT_EQ(r.p.globals.draw_seg, 0xA000);
  EXPECT_EQ(vga.sequencer(2), 0x0F);
  EXPECT_EQ(vga.dac(), Dac{});
  EXPECT_EQ(vga.crtc(0x09), 0x01);  // double scan off, two scan lines per row
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.attribute(i), i);
  EXPECT_TRUE(vga.palette_address_source());
  EXPECT_EQ(stream_position(r.p), k_after_pictures);
  // Pictures and palettes where the step keeps them; the colour maps now hold the fades' DAC targets.
  const Memory& memory = r.m.memory();
  const uint16_t buffer = r.p.globals.buffer_seg;
  for (int pic = 0; pic < 2; ++pic) {
    const uint16_t picture_seg = uint16_t(buffer + 4000 * pic);
    const uint16_t palette_seg = uint16_t(buffer + 8000 + 48 * pic);
    for (uint16_t n : {uint16_t(0), uint16_t(31'999), uint16_t(63'999)})
      EXPECT_EQ(memory.read8(picture_seg, n), pictures()[std::size_t(pic)].pixels[n]) << "picture " << pic;
    const Dac target = target_of(pic);
    for (uint16_t n = 0; n < 768; ++n)
      ASSERT_EQ(memory.read8(palette_seg, n), target[n]) << "palette " << pic;
  }
  for (uint16_t n = 0; n < 768; ++n)
    ASSERT_EQ(memory.read8(uint16_t(buffer + 8096), n), 0) << "current palette";
}

TEST(CaptionedPictures, EscIsSeenOnlyAfterEachShownFrame) {
  struct Case {
    const char* what;
    int esc_at_refresh;
    std::size_t refreshes;  // scanned before the program ends
  };
  const Case cases[] = {
      {"held before the step: the first fade-in runs to its end", 0, 66},
      {"during the first fade-in", 10, 66},
      {"in the first zoom", 300, 300},
      {"during the fade-out and the second fade-in", 600, 702},
      {"in the second zoom", 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CaptionedRun r(0, c.esc_at_refresh);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.m.bios().get_video_mode(), Bios::k_mode_text);
    expect_refreshes(r, 0, c.refreshes);
  }
}

}  // namespace
}  // namespace zorvante
