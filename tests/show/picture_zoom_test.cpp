// The picture zoom on a machine after a silent startup: the page a frame leaves against the sampling worked
// out in closed form (column and row of every block), pictures that carry their own coordinates for the
// views at the ends of both zooms, the page toggle, the finished zoom, and what a frame leaves untouched.
#include "show/picture_zoom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "display/display.h"
#include "show/startup.h"
#include "tests/show/picture_zoom_exact.h"
#include "tests/show/synthetic_pictures.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::TestRun;

constexpr uint8_t k_untouched = 0x5A;

struct ZoomRun {
  TestRun run{MachineConfig{.gus_base = std::nullopt}};
  Machine& m = *run.machine;
  Program& p = *run.program;
  std::vector<uint8_t> picture;

  explicit ZoomRun(std::vector<uint8_t> pixels) : picture(std::move(pixels)) {
    run.type({k_key_return});
    startup(p);
    m.memory().write_block(p.globals.buffer_seg, 0, picture);
    set_plane_mask(m, 0x0F);
    m.memory().fill(k_video_seg, 0, 0x10000, k_untouched);  // every plane, every byte
  }

  // Pixel (x, y) of the page starting at `page` in video memory.
  uint8_t pixel(uint16_t page, int x, int y) const {
    return m.vga().plane_byte(x % 4, uint16_t(page + y * 80 + x / 4));
  }
};

std::vector<uint8_t> scrambled_picture() {
  std::vector<uint8_t> pixels(64'000);
  for (uint32_t n = 0; n < pixels.size(); ++n) pixels[n] = testing::scrambled(7, n);
  return pixels;
}
std::vector<uint8_t> columns_picture() {  // each pixel holds its column (mod 256)
  std::vector<uint8_t> pixels(64'000);
  for (uint32_t n = 0; n < pixels.size(); ++n) pixels[n] = uint8_t(n % 320);
  return pixels;
}
std::vector<uint8_t> rows_picture() {  // each pixel holds its row
  std::vector<uint8_t> pixels(64'000);
  for (uint32_t n = 0; n < pixels.size(); ++n) pixels[n] = uint8_t(n / 320);
  return pixels;
}

// The source pixel of block (t, i): column s0 + t + floor(t F / 65536); row i + floor((V_t + i F) / 65536)
// with V_t = 100 t F mod 65536, the vertical sum running on from block column to block column.
uint32_t source_column(uint32_t factor, uint32_t anchor, uint32_t t) {
  const uint32_t s0 = anchor - ((factor * anchor) >> 16);
  return s0 + t + (t * factor >> 16);
}
uint32_t source_row(uint32_t factor, uint32_t t, uint32_t i) {
  const uint64_t v_t = (uint64_t(100) * t * factor) % 65536;
  return i + uint32_t((v_t + uint64_t(i) * factor) >> 16);
}

TEST(PictureZoom, EveryBlockShowsItsSourcePixelOnTheHiddenPage) {
  struct Case {
    uint16_t factor, step, anchor, draw_seg_before;
  };
  const Case cases[] = {
      {65408, 128, 160, 0xA3E8},                           // the captioned pictures' first frame, onto page 0
      {65280, 128, 160, 0xA000},                           // their second, onto page 1
      {32768, 128, 160, 0xA3E8},                           // half way: every second column and row skipped
      {12345, 128, 160, 0xA000}, {128, 128, 160, 0xA3E8},  // their last frame
      {65280, 256, 80, 0xA3E8},                            // the logo picture's first and last frames
      {256, 256, 80, 0xA000},    {1, 7, 80, 0xA3E8},       // a step larger than the factor wraps around
  };
  const std::vector<uint8_t> picture = scrambled_picture();
  // The fast frame (whole rows) and the exact rule (block by block) on the same cases.
  for (const auto draw : {&draw_zoom_frame, &testing::draw_zoom_frame_exact})
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (draw == &draw_zoom_frame ? "fast" : "exact") << ", factor "
                                        << c.factor << ", anchor " << c.anchor);
      ZoomRun r(picture);
      r.p.globals.draw_seg = c.draw_seg_before;
      const uint16_t start_before = r.m.vga().start_address();
      ZoomState zoom{c.factor, c.step, c.anchor};
      ASSERT_EQ(draw(r.p, zoom, r.p.globals.buffer_seg), ZoomResult::drawn);

      const uint16_t drawn_seg = uint16_t(c.draw_seg_before ^ 0x3E8);
      EXPECT_EQ(r.p.globals.draw_seg, drawn_seg);
      EXPECT_EQ(zoom.zoom_factor, uint16_t(c.factor - c.step));
      EXPECT_EQ(r.m.vga().sequencer(2), 0x0C);
      EXPECT_EQ(r.m.vga().start_address(), start_before);

      const uint16_t page = uint16_t((drawn_seg - k_video_seg) * 16);
      for (uint32_t t = 0; t < 160; ++t) {
        const uint32_t x = source_column(c.factor, c.anchor, t);
        ASSERT_LT(x, 320u) << "block column " << t;
        for (uint32_t i = 0; i < 100; ++i) {
          const uint32_t y = source_row(c.factor, t, i);
          ASSERT_LT(y, 200u) << "block " << t << ", " << i;
          const uint8_t want = picture[y * 320 + x];
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
              ASSERT_EQ(r.pixel(page, int(2 * t) + dx, int(2 * i) + dy), want) << "block " << t << ", " << i;
        }
      }
      // The other page and the memory below both pages keep what they held.
      const uint16_t other = uint16_t(page ^ 16'000);
      for (int plane = 0; plane < 4; ++plane) {
        for (uint32_t o = 0; o < k_page_bytes; ++o)
          ASSERT_EQ(r.m.vga().plane_byte(plane, uint16_t(other + o)), k_untouched) << "plane " << plane;
        for (uint32_t o = 32'000; o < 0x10000; ++o)
          ASSERT_EQ(r.m.vga().plane_byte(plane, uint16_t(o)), k_untouched) << "plane " << plane;
      }
    }
}

// Pixel values of the block at (t, i) on page 0 of a picture that carries its coordinates.
struct View {
  std::vector<std::vector<int>> value;  // [t][i]
};
View draw_view(std::vector<uint8_t> picture, uint16_t factor, uint16_t anchor) {
  ZoomRun r(std::move(picture));
  r.p.globals.draw_seg = 0xA3E8;
  ZoomState zoom{factor, 128, anchor};
  draw_zoom_frame(r.p, zoom, r.p.globals.buffer_seg);
  View v;
  v.value.assign(160, std::vector<int>(100));
  for (int t = 0; t < 160; ++t)
    for (int i = 0; i < 100; ++i) v.value[std::size_t(t)][std::size_t(i)] = r.pixel(0, 2 * t, 2 * i);
  return v;
}

TEST(PictureZoom, TheCaptionedZoomStartsAtTheWholePictureAndEndsAtItsTopRightQuarter) {
  {
    SCOPED_TRACE("first frame, factor 65408");
    const View cols = draw_view(columns_picture(), 65408, 160);
    EXPECT_EQ(cols.value[0][0], 1);
    EXPECT_EQ(cols.value[159][0], 318 % 256);
    const View rows = draw_view(rows_picture(), 65408, 160);
    std::set<int> last_rows;
    for (int t = 0; t < 160; ++t) {
      EXPECT_EQ(rows.value[std::size_t(t)][0], 0) << "the top edge stays on row 0";
      last_rows.insert(rows.value[std::size_t(t)][99]);
    }
    EXPECT_EQ(last_rows, (std::set<int>{197, 198}));
  }
  {
    SCOPED_TRACE("last frame, factor 128");
    const View cols = draw_view(columns_picture(), 128, 160);
    for (int t = 0; t < 160; ++t)
      for (int i = 0; i < 100; i += 33)
        ASSERT_EQ(cols.value[std::size_t(t)][std::size_t(i)], (160 + t) % 256);
    const View rows = draw_view(rows_picture(), 128, 160);
    std::set<int> last_rows;
    int columns_with_skip = 0;
    for (int t = 0; t < 160; ++t) {
      const auto& column = rows.value[std::size_t(t)];
      int skips = 0;
      for (int i = 0; i < 100; ++i) {
        const int shift = column[std::size_t(i)] - i;
        ASSERT_TRUE(shift == 0 || shift == 1) << "block " << t << ", " << i;
        if (i > 0) skips += column[std::size_t(i)] - column[std::size_t(i - 1)] - 1;
      }
      ASSERT_LE(skips, 1) << "block column " << t;
      columns_with_skip += skips;
      last_rows.insert(column[99]);
    }
    EXPECT_EQ(last_rows, (std::set<int>{99, 100}));
    EXPECT_GT(columns_with_skip, 0);
  }
}

TEST(PictureZoom, TheLogoZoomEndsCentredOnTheMiddleColumn) {
  const View cols = draw_view(columns_picture(), 256, 80);
  for (int t = 0; t < 160; ++t) ASSERT_EQ(cols.value[std::size_t(t)][50], 80 + t);
}

// The rows at which a source row is skipped move from one block column to the next: the vertical sum is
// not reset per column.
TEST(PictureZoom, SkippedRowsAreStaggeredAcrossNeighbouringColumns) {
  const View rows = draw_view(rows_picture(), 32768 + 1000, 160);
  int differing_neighbours = 0;
  for (int t = 1; t < 160; ++t)
    differing_neighbours += rows.value[std::size_t(t)] != rows.value[std::size_t(t - 1)];
  EXPECT_GT(differing_neighbours, 100);
}

TEST(PictureZoom, AFinishedZoomOnlyTogglesThePage) {
  ZoomRun r(scrambled_picture());
  set_plane_mask(r.m, 0x05);
  ZoomState zoom{0, 128, 160};
  for (const uint16_t want : {uint16_t(0xA3E8), uint16_t(0xA000)}) {
    EXPECT_EQ(draw_zoom_frame(r.p, zoom, r.p.globals.buffer_seg), ZoomResult::finished);
    EXPECT_EQ(r.p.globals.draw_seg, want);
  }
  EXPECT_EQ(zoom.zoom_factor, 0);
  EXPECT_EQ(r.m.vga().sequencer(2), 0x05);
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t o = 0; o < 0x10000; ++o) ASSERT_EQ(r.m.vga().plane_byte(plane, uint16_t(o)), k_untouched);
}

// From its first factor a zoom draws first factor / step frames, then reports the end; the page toggles on
// every call, the last one included.
TEST(PictureZoom, AZoomDrawsFirstFactorOverStepFrames) {
  struct Case {
    uint16_t first, step;
    int frames;
  };
  for (const Case c : {Case{65408, 128, 511}, Case{65280, 256, 255}}) {
    ZoomRun r(scrambled_picture());
    ZoomState zoom{c.first, c.step, 160};
    int frames = 0;
    while (draw_zoom_frame(r.p, zoom, r.p.globals.buffer_seg) == ZoomResult::drawn) {
      ++frames;
      ASSERT_LE(frames, c.frames);
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(r.p.globals.draw_seg, (c.frames + 1) % 2 ? 0xA3E8 : 0xA000);
  }
}

}  // namespace
}  // namespace zorvante
