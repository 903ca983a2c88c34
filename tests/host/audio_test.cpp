// The WAV writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "host/capture/wav_writer.h"

namespace zorvante {
namespace {

namespace fs = std::filesystem;

// ---- WAV ----

fs::path temp_path(const std::string& name) {
  // The process id keeps test processes that run at the same time off each other's files; within
  // one process each caller must pass a different name.
  return fs::path(::testing::TempDir()) / ("zorvante_audio_" + std::to_string(::getpid()) + "_" + name);
}

// A file that cannot be opened yields an empty vector rather than an error, and the size check in
// expect_header then reports it.
std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each byte is widened before its shift, so a top byte of 0x80 or more never shifts into the sign
// bit of an int. Bytes 80 BB 00 00 give 0xBB80, or 48000. Nothing checks the range: at + 3 must
// lie inside b.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}
std::string tag(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

// Checks every header field for `frames` stereo frames at `rate`.
void expect_header(const std::vector<uint8_t>& b, int rate, uint32_t frames) {
  // A failed ASSERT returns from this helper only, not from the calling test, so a caller that
  // goes on to index the bytes needs its own size check.
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(tag(b, 0), "RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and length, hence 44 - 8 = 36 plus the data.
  // For 153 frames that is 36 + 612 = 648 in a file of 656 bytes.
  EXPECT_EQ(le32(b, 4), 36 + frames * 4);
  EXPECT_EQ(tag(b, 8), "WAVE");
  EXPECT_EQ(tag(b, 12), "fmt ");
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le16(b, 20), 1) << "PCM";
  EXPECT_EQ(le16(b, 22), 2) << "channels";
  EXPECT_EQ(le32(b, 24), uint32_t(rate));
  EXPECT_EQ(le32(b, 28), uint32_t(rate) * 4) << "bytes per second";
  EXPECT_EQ(le16(b, 32), 4) << "block align";
  EXPECT_EQ(le16(b, 34), 16) << "bits per sample";
  EXPECT_EQ(tag(b, 36), "data");
  EXPECT_EQ(le32(b, 40), frames * 4);
  EXPECT_EQ(b.size(), 44 + size_t(frames) * 4);
}

TEST(WavWriterTest, HeaderFieldsAndSamplesForEachRate) {
  for (const int rate : {48'000, 30'870, 44'100, 19'293}) {
    const fs::path path = temp_path("rate" + std::to_string(rate) + ".wav");
    std::vector<int16_t> first, second;
    // The ramp runs from -32768 to 299 * 211 - 32768 = 30321, so it covers both signs without
    // overflowing int16_t.
    for (int i = 0; i < 300; ++i) first.push_back(int16_t(i * 211 - 32768));
    second = {-1, 0, 32767, -32768, 0x1234, int16_t(0xABCD)};
    {
      WavWriter wav(path, rate);
      wav.write(first);
      wav.write(second);
      // 300 + 6 interleaved samples make 153 stereo frames, counted across both writes.
      EXPECT_EQ(wav.frames_written(), 153);
      wav.close();
    }
    const std::vector<uint8_t> b = read_file(path);
    expect_header(b, rate, 153);
    if (b.size() != 44 + 153 * 4) continue;
    std::vector<int16_t> all = first;
    all.insert(all.end(), second.begin(), second.end());
    // The cast back to int16_t restores the sign: 0xABCD is read as 43981 and compared as -21555.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(int16_t(le16(b, 44 + 2 * i)), all[i]) << i;
    fs::remove(path);
  }
}

TEST(WavWriterTest, HeaderIsFixedUpWithoutCloseAndForAnEmptyStream) {
  const fs::path unclosed = temp_path("unclosed.wav");
  const fs::path empty = temp_path("empty.wav");
  {
    // Neither writer is closed by hand. Both are destroyed at the end of this block, and the files
    // are read only after that.
    WavWriter wav(unclosed, 48'000);
    wav.write(std::vector<int16_t>(2 * 1000, 7));
    WavWriter nothing(empty, 48'000);
  }
  expect_header(read_file(unclosed), 48'000, 1000);
  expect_header(read_file(empty), 48'000, 0);
  fs::remove(unclosed);
  fs::remove(empty);
}

TEST(WavWriterTest, FailuresNameTheFile) {
  const fs::path missing_dir = temp_path("no_such_dir") / "out.wav";
  try {
    WavWriter wav(missing_dir, 48'000);
    FAIL() << "created a file in a missing directory";
  } catch (const WavError& e) {
    EXPECT_NE(std::string(e.what()).find(missing_dir.string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("cannot create"), std::string::npos) << e.what();
  }
  EXPECT_THROW(WavWriter(temp_path("zero.wav"), 0), WavError);
  // A full disk shows up at a write or at the close, never silently.
  if (fs::exists("/dev/full")) {
    try {
      WavWriter wav("/dev/full", 48'000);
      // 400,000 bytes of samples. The constructor, the write and the close share one try block, so
      // the error may come from whichever of them first reaches the device.
      wav.write(std::vector<int16_t>(2 * 100'000, 1));
      wav.close();
      FAIL() << "no error on a full device";
    } catch (const WavError& e) {
      EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zorvante
