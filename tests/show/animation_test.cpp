// The eight-picture animation after a silent startup and the palette sweep, over pictures of our own: which
// page and which colour map every refresh shows, the fade, ESC, the stream and the state the step leaves.
#include "show/effects_group/animation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "display/display.h"
#include "program/resource_stream.h"
#include "show/effects_group/palette_sweep.h"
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

constexpr uint32_t k_sweep_picture_at = 367'685;  // the eight pictures follow it without a gap
constexpr uint32_t k_after_pictures = 950'759;
constexpr int k_pictures = 8;
constexpr int k_frames_per_picture = 30;
constexpr int k_fade_steps = 84;

// Picture 0 is the sweep's, 1 to 8 the animation's. Their colour maps hold components of 255 and of 2 (which
// the fade never lowers) among the rest.
const std::vector<SyntheticPicture>& pictures() {
  static const std::vector<SyntheticPicture> all = [] {
    std::vector<SyntheticPicture> v(k_pictures + 1);
    for (uint32_t k = 0; k < v.size(); ++k) {
      for (uint32_t i = 0; i < 768; ++i) {
        const uint8_t x = testing::scrambled(10 + k, i);
        v[k].colour_map[i] = i % 11 == 0 ? 255 : i % 13 == 0 ? 2 : x;
      }
      for (uint32_t n = 0; n < 64'000; ++n) v[k].pixels[n] = testing::scrambled(20 + k, n);
    }
    return v;
  }();
  return all;
}

const ProgramFileWithPictures& program_file() {
  static const ProgramFileWithPictures file("animation.exe", k_sweep_picture_at, pictures());
  return file;
}

using Dac = std::array<uint8_t, 768>;

// The DAC values of a colour map lowered `lowerings` times by the group's fade (by 3 where at least 3).
Dac dac_of(const std::array<uint8_t, 768>& map, int lowerings = 0) {
  Dac dac{};
  for (std::size_t e = 0; e < 256; ++e) {
    for (std::size_t c = 0; c < 3; ++c) {
      int v = map[3 * e + 2 - c];
      for (int i = 0; i < lowerings && v >= 3; ++i) v -= 3;
      dac[3 * e + c] = uint8_t(v >> 2);
    }
  }
  return dac;
}

constexpr int k_blank = 0;  // what a refresh shows: 0 an empty page, 1..8 a picture, -1 anything else

struct Refresh {
  uint16_t start_address;
  int shown;
  Dac dac;
};

struct AnimationRun {
  TestRun run{MachineConfig{.gus_base = std::nullopt}, program_file().path()};
  Machine& m = *run.machine;
  Program& p = *run.program;
  Dac dac_at_entry{};
  std::array<uint8_t, 768> buffer_a_at_entry{};  // the sweep's shown palette, its last lowering included
  std::vector<Refresh> refreshes;
  bool page_0_held_picture_8_during_fade = false;
  std::optional<int> exit_code;

  AnimationRun(uint8_t page_toggle_at_entry, std::size_t esc_at_refresh) {
    run.type({k_key_return});
    startup(p);
    run_palette_sweep(p);  // it ends on a retrace end
    GroupState& g = p.show->group;
    g.page_toggle = page_toggle_at_entry;
    dac_at_entry = m.vga().dac();
    std::copy_n(g.palette_buffer_a.begin() + 18, 768, buffer_a_at_entry.begin());
    m.set_on_frame([&](const VgaFrame& f) {
      refreshes.push_back({m.vga().start_address(), which_picture(f), f.dac});
      if (refreshes.size() == 300) page_0_held_picture_8_during_fade = page_holds(0, pictures()[8].pixels);
      if (refreshes.size() == esc_at_refresh) m.keyboard().send(Keyboard::k_esc_make);
    });
    try {
      run_animation(p);
    } catch (const ProgramTerminated& end) {
      exit_code = end.return_code;
    }
    m.set_on_frame(nullptr);
  }

  static bool frame_shows(const VgaFrame& f, const std::vector<uint8_t>* pixels) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const uint8_t want = pixels ? (*pixels)[std::size_t(y * 320 + x)] : 0;
        if (f.pixels[std::size_t(2 * y * 320 + x)] != want ||
            f.pixels[std::size_t((2 * y + 1) * 320 + x)] != want)
          return false;
      }
    }
    return true;
  }
  static int which_picture(const VgaFrame& f) {
    if (frame_shows(f, nullptr)) return k_blank;
    for (int k = 1; k <= k_pictures; ++k)
      if (frame_shows(f, &pictures()[std::size_t(k)].pixels)) return k;
    return -1;
  }
  bool page_holds(int page, const std::vector<uint8_t>& pixels) const {
    for (uint32_t n = 0; n < 64'000; ++n)
      if (m.vga().plane_byte(int(n & 3), uint16_t(uint32_t(page) * 16'000 + (n >> 2))) != pixels[n])
        return false;
    return true;
  }
};

// Pass k (1..8) waits for a retrace, then puts the page drawn in pass k - 1 on screen with that picture's
// colour map (the first pass: the palette buffer its parity names, the sweep's colour map for an even
// toggle), so from the refresh after it each page shows with its own colour map for 30 refreshes. Then the
// fade: 84 uploads of palette buffer A, each lowered once more, the last never scanned out.
TEST(Animation, EveryRefreshShowsItsPageWithItsOwnColourMap) {
  for (const uint8_t toggle : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(toggle == 0 ? "page toggle even at entry" : "page toggle odd at entry");
    const AnimationRun r(toggle, 0);
    ASSERT_FALSE(r.exit_code.has_value());
    constexpr int k_loop_refreshes = k_pictures * k_frames_per_picture;
    ASSERT_EQ(r.refreshes.size(), std::size_t(k_loop_refreshes + k_fade_steps));
    // Picture k goes to buffer A when toggle + k - 1 is even; pass 1 uploads the buffer it did not fill.
    const auto map_of = [](int k) { return pictures()[std::size_t(k)].colour_map; };
    const bool odd = toggle == 1;
    const Dac first_upload = odd ? dac_of(r.buffer_a_at_entry) : dac_of(map_of(0));
    const int last_in_a = odd ? 8 : 7;
    for (int n = 1; n <= int(r.refreshes.size()); ++n) {
      const Refresh& s = r.refreshes[std::size_t(n - 1)];
      uint16_t start = 0;  // refresh 1 comes before the first retrace: still the sweep's page and palette
      int shown = k_blank;
      Dac dac = r.dac_at_entry;
      if (n > 1 && n <= k_loop_refreshes + 1) {
        shown = (n - 2) / k_frames_per_picture;  // picture q was drawn in pass q, onto page toggle + q
        start = uint16_t(((toggle + shown) & 1) * 16'000);
        dac = shown == 0 ? first_upload : dac_of(map_of(shown));
      } else if (n > k_loop_refreshes + 1) {
        shown = 7;
        start = uint16_t(((toggle + 7) & 1) * 16'000);
        dac = dac_of(map_of(last_in_a), n - k_loop_refreshes - 2);
      }
      ASSERT_EQ(s.start_address, start) << "refresh " << n;
      ASSERT_EQ(s.shown, shown) << "refresh " << n;
      ASSERT_EQ(s.dac, dac) << "refresh " << n;
    }
    EXPECT_EQ(r.m.vga().dac(), dac_of(map_of(last_in_a), 83));
  }
}

TEST(Animation, LeavesTheStreamAfterTheEighthPictureAndVideoMemoryClear) {
  const AnimationRun r(0, 0);
  const GroupState& g = r.p.show->group;
  EXPECT_EQ(stream_position(r.p), k_after_pictures);
  EXPECT_TRUE(r.page_0_held_picture_8_during_fade);
  EXPECT_TRUE(r.m.vga().all_planes_zero());
  EXPECT_EQ(r.m.vga().start_address(), 0);
  EXPECT_EQ(r.p.globals.draw_seg, 0xA000);
  EXPECT_EQ(g.page_toggle, 8);
  EXPECT_EQ(g.sequence_counter, 8);
  // Buffer B holds picture 8's header and colour map as read; buffer A picture 7's after 84 lowerings: a
  // component of 255 ends at 3, one of 2 stays 2.
  const std::vector<uint8_t> eighth = pictures()[8].bytes();
  EXPECT_TRUE(std::equal(g.palette_buffer_b.begin(), g.palette_buffer_b.end(), eighth.begin()));
  const auto& seventh = pictures()[7].colour_map;
  for (std::size_t i = 0; i < 768; ++i) {
    const int want = seventh[i] == 255 ? 3 : seventh[i] == 2 ? 2 : std::max(seventh[i] - 252, seventh[i] % 3);
    ASSERT_EQ(g.palette_buffer_a[18 + i], want) << i;
  }
  EXPECT_EQ(r.m.memory().read8(r.p.globals.buffer_seg, 12'345), pictures()[8].pixels[12'345]);
}

TEST(Animation, EscLeavesFromTheWaitsButNotFromTheFade) {
  struct Case {
    const char* what;
    std::size_t esc_at_refresh;
    bool ends_program;
    int refreshes;
    int pictures_passed;
  };
  const Case cases[] = {
      {"in the first pass, before any picture shows", 1, true, 1, 0},
      {"while the fourth picture is read", 91, true, 91, 3},
      {"on the eighth pass's last refresh", 240, true, 240, 7},
      {"during the fade", 245, false, 324, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AnimationRun r(0, c.esc_at_refresh);
    EXPECT_EQ(r.exit_code.has_value(), c.ends_program);
    EXPECT_EQ(r.refreshes.size(), std::size_t(c.refreshes));
    EXPECT_EQ(r.p.show->group.sequence_counter, c.pictures_passed);
    if (c.ends_program) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.m.console().row(0), "Thank You For Enjoying (?) Zorvante...");
      for (const Refresh& s : r.refreshes) EXPECT_LE(s.shown, c.pictures_passed);
    }
  }
}

}  // namespace
}  // namespace zorvante
