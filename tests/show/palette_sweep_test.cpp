// The picture with palette sweep after a silent startup, over a picture of our own: the palette every refresh
// shows against the sweep, fade-in and darkening worked out from the colour map, the picture on screen, ESC,
// and what the step leaves for the animation after it.
#include "show/effects_group/palette_sweep.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "display/display.h"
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

constexpr uint32_t k_picture_at = 367'685;
constexpr int k_initial_wait = 20;
constexpr int k_loop_frames = 220;
// Refresh n (from 1, counted from a retrace end just before the step) shows the palette uploaded in loop
// frame n - 22: the 20 waiting retraces come first, and each upload follows the retrace of its frame.
constexpr int k_first_upload_refresh = k_initial_wait + 2;

// Component i of the colour map is byte i: blue, green, red of entry i / 3.
SyntheticPicture make_picture() {
  SyntheticPicture pic;
  for (uint32_t i = 0; i < 768; ++i) {
    const uint8_t v = testing::scrambled(1, i);
    pic.colour_map[i] = i % 5 == 0 ? 0 : i % 7 == 0 ? 255 : v;  // black and white components among the rest
  }
  pic.colour_map[3 * 127 + 0] = 6;  // entry 127: blue 6, green 0, red 255; it never moves
  pic.colour_map[3 * 127 + 1] = 0;
  pic.colour_map[3 * 127 + 2] = 255;
  for (int c = 0; c < 3; ++c) pic.colour_map[std::size_t(3 * 255 + c)] = 255;
  for (uint32_t n = 0; n < 64'000; ++n) pic.pixels[n] = testing::scrambled(2, n);
  return pic;
}

const SyntheticPicture& picture() {
  static const SyntheticPicture pic = make_picture();
  return pic;
}

const ProgramFileWithPictures& program_file() {
  static const ProgramFileWithPictures file("sweep.exe", k_picture_at, {picture()});
  return file;
}

using Components = std::array<int, 768>;  // colour-map order, 8 bits

// The palettes the loop uploads, frame by frame, from the rules: the halves 0..126 and 128..254 slide down
// one entry in frames 0..100 before the upload; after it, frames 120 on lower every non-zero component by 1
// and frames 0..50 move each component toward its target (below it: up by 4; otherwise onto it).
std::vector<Components> expected_uploads() {
  std::vector<Components> uploads;
  Components shown{};
  Components target{};
  for (std::size_t i = 0; i < 768; ++i) target[i] = picture().colour_map[i];
  for (int f = 0; f < k_loop_frames; ++f) {
    if (f <= 100) {
      Components before = shown;
      for (int e = 0; e < 256; ++e) {
        if (e == 126 || e == 127 || e == 254 || e == 255) continue;
        for (int c = 0; c < 3; ++c) shown[std::size_t(3 * e + c)] = before[std::size_t(3 * (e + 1) + c)];
      }
    }
    uploads.push_back(shown);
    for (std::size_t i = 0; i < 768; ++i) {
      if (f >= 120 && shown[i] > 0) --shown[i];
      if (f <= 50) shown[i] = shown[i] < target[i] ? shown[i] + 4 : target[i];
    }
  }
  return uploads;
}

std::array<uint8_t, 768> dac_of(const Components& map) {
  std::array<uint8_t, 768> dac{};
  for (std::size_t e = 0; e < 256; ++e)
    for (std::size_t c = 0; c < 3; ++c) dac[3 * e + c] = uint8_t(map[3 * e + 2 - c] >> 2);
  return dac;
}

struct Refresh {
  uint16_t start_address;
  bool shows_picture;
  std::array<uint8_t, 768> dac;
};

// A silent startup, then the step straight after a retrace end, every refresh recorded while it runs.
struct SweepRun {
  TestRun run{MachineConfig{.gus_base = std::nullopt}, program_file().path()};
  Machine& m = *run.machine;
  Program& p = *run.program;
  std::vector<Refresh> refreshes;
  std::optional<int> exit_code;  // set when the step left the program

  // `esc_at_refresh`: the scan code of ESC arrives at that refresh (0: never).
  explicit SweepRun(std::size_t esc_at_refresh = 0) {
    run.type({k_key_return});
    startup(p);
    wait_retrace_end(m);
    m.set_on_frame([&](const VgaFrame& f) {
      bool same = true;
      for (int y = 0; y < 200 && same; ++y)
        for (int x = 0; x < 320 && same; ++x)
          same = f.pixels[std::size_t(2 * y * 320 + x)] == picture().pixels[std::size_t(y * 320 + x)] &&
                 f.pixels[std::size_t((2 * y + 1) * 320 + x)] == picture().pixels[std::size_t(y * 320 + x)];
      refreshes.push_back({m.vga().start_address(), same, f.dac});
      if (refreshes.size() == esc_at_refresh) m.keyboard().send(Keyboard::k_esc_make);
    });
    try {
      run_palette_sweep(p);
    } catch (const ProgramTerminated& end) {
      exit_code = end.return_code;
    }
    m.set_on_frame(nullptr);
  }
};

const SweepRun& whole_run() {
  static const SweepRun r;
  return r;
}

TEST(PaletteSweep, EveryRefreshShowsThePictureUnderThePaletteOfItsFrame) {
  const SweepRun& r = whole_run();
  ASSERT_FALSE(r.exit_code.has_value());
  // The step lasts its 20 waiting retraces and 220 loop frames; the last upload is never scanned out.
  ASSERT_EQ(r.refreshes.size(), std::size_t(k_initial_wait + k_loop_frames));
  const std::vector<Components> uploads = expected_uploads();
  const std::array<uint8_t, 768> black{};
  for (std::size_t n = 1; n <= r.refreshes.size(); ++n) {
    const Refresh& s = r.refreshes[n - 1];
    ASSERT_TRUE(s.shows_picture) << "refresh " << n;
    ASSERT_EQ(s.start_address, 0) << "refresh " << n;
    const int f = int(n) - k_first_upload_refresh;
    if (f < 0)
      ASSERT_EQ(s.dac, black) << "refresh " << n;
    else
      ASSERT_EQ(s.dac, dac_of(uploads[std::size_t(f)])) << "refresh " << n << ", loop frame " << f;
  }
  EXPECT_EQ(r.m.vga().dac(), dac_of(uploads.back()));
}

// Entries 127 and 255 never move: they only fade in and darken in place, so their course can be worked out
// by hand. Red 255 climbs by 4 for 51 frames and stops at 204, short of its target; blue 6 overshoots to 8
// once and lands on 6; every component is lowered by 1 per frame from frame 120 on.
TEST(PaletteSweep, TheEntriesTheSweepNeverMovesFadeInAndDarkenInPlace) {
  const SweepRun& r = whole_run();
  struct Case {
    int frame;
    uint8_t red, blue;  // DAC values of entry 127 (entry 255 shows the red value in all three)
  };
  const Case cases[] = {
      {0, 0, 0},    {1, 1, 1},    {2, 2, 2},    {3, 3, 1},    {50, 50, 1},  {51, 51, 1},  {52, 51, 1},
      {119, 51, 1}, {120, 51, 1}, {121, 50, 1}, {122, 50, 1}, {123, 50, 0}, {218, 26, 0},
  };
  for (const Case& c : cases) {
    const auto& dac = r.refreshes[std::size_t(c.frame + k_first_upload_refresh - 1)].dac;
    EXPECT_EQ((std::array<uint8_t, 3>{dac[3 * 127], dac[3 * 127 + 1], dac[3 * 127 + 2]}),
              (std::array<uint8_t, 3>{c.red, 0, c.blue}))
        << "frame " << c.frame;
    EXPECT_EQ((std::array<uint8_t, 3>{dac[3 * 255], dac[3 * 255 + 1], dac[3 * 255 + 2]}),
              (std::array<uint8_t, 3>{c.red, c.red, c.red}))
        << "frame " << c.frame;
  }
  // Frame 219's upload is on the DAC when the step returns: 204 - 99 lowerings.
  EXPECT_EQ(r.m.vga().dac_entry(255), (std::array<uint8_t, 3>{26, 26, 26}));
}

// Once the fade-in has stopped, the entry below each feeding entry (126, 254) carries its value in every
// frame the sweep runs and after it.
TEST(PaletteSweep, AfterTheFadeInTheEntriesBelowTheFeedsEqualThem) {
  const SweepRun& r = whole_run();
  for (int f = 51; f < k_loop_frames; ++f) {
    const auto& dac = r.refreshes.size() > std::size_t(f + k_first_upload_refresh - 1)
                          ? r.refreshes[std::size_t(f + k_first_upload_refresh - 1)].dac
                          : r.m.vga().dac();
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(dac[std::size_t(3 * 125 + c)], dac[std::size_t(3 * 126 + c)]) << "frame " << f;
      ASSERT_EQ(dac[std::size_t(3 * 253 + c)], dac[std::size_t(3 * 254 + c)]) << "frame " << f;
    }
  }
}

TEST(PaletteSweep, LeavesVideoMemoryClearPageZeroShownAndTheColourMapForTheNextStep) {
  const SweepRun& r = whole_run();
  const GroupState& g = r.p.show->group;
  EXPECT_TRUE(r.m.vga().all_planes_zero());
  EXPECT_EQ(r.m.vga().start_address(), 0);
  EXPECT_EQ(r.p.globals.draw_seg, 0xA000);
  EXPECT_EQ(g.page_toggle, 0);
  EXPECT_EQ(g.frame_counter, k_loop_frames);
  // Header and colour map as read, from the picture's own start: the seek undid startup's over-read.
  const std::vector<uint8_t> bytes = picture().bytes();
  EXPECT_TRUE(std::equal(g.palette_buffer_b.begin(), g.palette_buffer_b.end(), bytes.begin()));
  EXPECT_EQ(stream_position(r.p), k_picture_at + testing::k_tga_bytes);
  // The buffer shown holds the darkened palette, its last lowering never uploaded: 204 - 100 for entry 255.
  EXPECT_EQ(g.palette_buffer_a[18 + 3 * 255], 104);
  // The picture went to the general buffer.
  EXPECT_EQ(r.m.memory().read8(r.p.globals.buffer_seg, 63'999), picture().pixels[63'999]);
}

TEST(PaletteSweep, EscLeavesAtOnce) {
  struct Case {
    const char* what;
    std::size_t esc_at_refresh;
    int refreshes;             // scanned before the program ends
    bool palette_buffer_zero;  // the loop never ran
  };
  const Case cases[] = {
      {"during the first waiting retrace", 1, 1, true},
      {"during the last waiting retrace", 20, 20, true},
      {"in loop frame 0", 21, 21, false},
      {"in the last loop frame", 240, 240, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SweepRun r(c.esc_at_refresh);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.refreshes.size(), std::size_t(c.refreshes));
    EXPECT_EQ(r.m.bios().get_video_mode(), Bios::k_mode_text);
    const auto& a = r.p.show->group.palette_buffer_a;
    EXPECT_EQ(std::all_of(a.begin(), a.end(), [](uint8_t v) { return v == 0; }), c.palette_buffer_zero);
    if (c.palette_buffer_zero) {
      for (const Refresh& s : r.refreshes)
        EXPECT_EQ(s.dac, (std::array<uint8_t, 768>{})) << "no palette shown";
    }
  }
  // Leaving in loop frame 0: its one fade-in step has raised every component with a target to 4 and left the
  // others at 0, whatever the sweep brought in.
  const SweepRun r(21);
  EXPECT_EQ(r.p.show->group.frame_counter, 0);
  for (std::size_t i = 0; i < 768; ++i)
    ASSERT_EQ(r.p.show->group.palette_buffer_a[18 + i], picture().colour_map[i] == 0 ? 0 : 4) << i;
}

}  // namespace
}  // namespace zorvante
