// Frame files: what a frame becomes (even scanlines, DAC colours at 8 bits), read back by libpng, and the
// worker pool writing every frame under its own number.
#include "host/capture/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "tests/support/png_read.h"

namespace zorvante {
namespace {

using testing::read_png;

// Each test gets a directory of its own, named by process ID and test name, so tests running at
// the same time don't overwrite each other's files. TearDown removes it with everything in it.
class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante-png-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// A frame whose odd scanlines differ from the even ones, so taking the wrong lines shows.
std::unique_ptr<VgaFrame> test_frame(uint8_t seed) {
  auto f = std::make_unique<VgaFrame>();
  f->graphics = true;
  for (int y = 0; y < VgaFrame::k_scanlines; ++y)
    for (int x = 0; x < VgaFrame::k_width; ++x)
      f->pixels[std::size_t(y * VgaFrame::k_width + x)] = uint8_t((y & 1) ? 0xFF : x + 3 * (y / 2) + seed);
  // The remainder keeps each entry within the DAC's 6 bits, 0 to 63: with seed 5, entry 10 is 75 %
  // 64 = 11.
  for (std::size_t i = 0; i < f->dac.size(); ++i) f->dac[i] = uint8_t((i * 7 + seed) % 64);
  return f;
}

TEST(DacTo8Bit, EndsAndRounding) {
  EXPECT_EQ(dac_to_8bit(0), 0);
  EXPECT_EQ(dac_to_8bit(63), 255);
  EXPECT_EQ(dac_to_8bit(1), 4);     // 255/63 = 4.05
  EXPECT_EQ(dac_to_8bit(32), 130);  // 129.5 rounds up
  EXPECT_EQ(dac_to_8bit(62), 251);
}

TEST_F(PngTest, AFrameReadsBackAs320x200IndexedWithItsPalette) {
  const auto frame = test_frame(5);
  IndexedImage image;
  frame_to_image(*frame, image);
  const auto path = dir_ / frame_file_name(7);
  ASSERT_EQ(write_indexed_png(path, image), std::nullopt);
  EXPECT_EQ(path.filename(), "frame_000007.png");
  const auto png = read_png(path);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 320u);
  EXPECT_EQ(png->height, 200u);
  EXPECT_EQ(png->bit_depth, 8);
  EXPECT_EQ(png->color_type, PNG_COLOR_TYPE_PALETTE);
  // Pixels 5 wide to 6 tall, as 320x200 fills a 4:3 screen: 6 pixels a unit across, 5 down.
  EXPECT_EQ(png->ppu_x, 6u);
  EXPECT_EQ(png->ppu_y, 5u);
  EXPECT_EQ(png->ppu_unit, PNG_RESOLUTION_UNKNOWN);
  ASSERT_EQ(png->palette.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 0; k < 3; ++k)
      ASSERT_EQ(png->palette[i][k], dac_to_8bit(frame->dac[3 * i + k])) << "entry " << i;
  // Picture row y must come from scanline 2 * y: row 1 starts at pixel 640 of the frame, where
  // seed 5 gives 0 + 3 + 5 = 8. A row taken from an odd scanline would read 0xFF throughout.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(png->pixels[std::size_t(y * 320 + x)], frame->pixels[std::size_t(2 * y * 320 + x)])
          << x << "," << y;
}

TEST_F(PngTest, AScaledImageRepeatsEachPixelInABlockWithTheSamePalette) {
  const auto frame = test_frame(9);
  IndexedImage image;
  frame_to_image(*frame, image);
  const auto path = dir_ / "scaled.png";
  ASSERT_EQ(write_scaled_png(path, image, 5, 6), std::nullopt);
  const auto png = read_png(path);
  ASSERT_TRUE(png);
  ASSERT_EQ(png->width, 1600u);
  ASSERT_EQ(png->height, 1200u);
  // The 4:3 view's pixels are square.
  EXPECT_EQ(png->ppu_x, 1u);
  EXPECT_EQ(png->ppu_y, 1u);
  EXPECT_EQ(png->palette[17][1], image.palette[3 * 17 + 1]);
  // Steps of 7 and 3 share no factor with the block's 6 rows and 5 columns, so the samples still
  // fall on every position within a block.
  for (int y = 0; y < 1200; y += 7)
    for (int x = 0; x < 1600; x += 3)
      ASSERT_EQ(png->pixels[std::size_t(y * 1600 + x)], image.pixels[std::size_t((y / 6) * 320 + x / 5)])
          << x << "," << y;
}

TEST_F(PngTest, AnUnwritablePlaceIsReportedByName) {
  IndexedImage image;
  // Nothing creates "missing", so the file cannot be opened, and the returned text must hold the
  // full path.
  const auto path = dir_ / "missing" / "frame_000000.png";
  const auto failure = write_indexed_png(path, image);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find(path.string()), std::string::npos);
}

TEST_F(PngTest, ThePoolWritesEveryFrameUnderItsNumber) {
  constexpr int k_frames = 100;
  {
    PngWriterPool pool(dir_, 4);
    // The temporary frame is destroyed at the end of each statement, so the pool must not refer to
    // it once submit() has returned.
    for (int n = 0; n < k_frames; ++n) pool.submit(uint64_t(n), *test_frame(uint8_t(n)));
    EXPECT_EQ(pool.finish(), std::nullopt);
    EXPECT_EQ(pool.written(), uint64_t(k_frames));
  }
  // Every ninth frame is read back, from 0 to 99, so the last one submitted is among them.
  for (int n = 0; n < k_frames; n += 9) {
    const auto png = read_png(dir_ / frame_file_name(uint64_t(n)));
    ASSERT_TRUE(png) << n;
    EXPECT_EQ(png->pixels[0], uint8_t(n)) << "frame " << n << " holds another frame's picture";
    // The first DAC entry is the seed modulo 64: frame 99 has 35, which becomes 142 at 8 bits
    // (141.67 rounded up).
    EXPECT_EQ(png->palette[0][0], dac_to_8bit(uint8_t(n % 64)));
  }
}

TEST_F(PngTest, ThePoolReportsTheFirstFailure) {
  // The directory "gone" is never made, so the writes fail on the workers and the failure comes
  // back through finish(), not submit().
  PngWriterPool pool(dir_ / "gone", 2);
  pool.submit(0, *test_frame(0));
  pool.submit(1, *test_frame(1));
  const auto failure = pool.finish();
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("gone"), std::string::npos);
}

}  // namespace
}  // namespace zorvante
