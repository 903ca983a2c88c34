// DOS as the program uses it: the memory arena (first fit, failure, merging, resize of the program's own
// block), reads and seeks on a small file, and the "$"-terminated print that reaches the text console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace zorvante {
namespace {

// Conventional memory the arena manages by default, in paragraphs: from the PSP to the video window.
uint32_t program_block_paragraphs(const Dos& dos) {
  return 0xA000u - dos.psp_seg();
}

// The program shrinks its own block to 0x1000 paragraphs (64 KB), as at startup; the rest becomes free.
void shrink_program(Machine& m) {
  ASSERT_TRUE(m.dos().resize(m.dos().psp_seg(), 0x1000));
}

TEST(DosArena, DefaultLeavesAbout580KbToTheProgram) {
  Machine m;
  Dos& dos = m.dos();
  // At load the program owns everything: nothing is free until it shrinks its block.
  EXPECT_EQ(dos.free_paragraphs(), 0u);
  EXPECT_EQ(dos.allocate(1), std::nullopt);
  ASSERT_TRUE(dos.resize(dos.psp_seg(), 1));
  const uint32_t bytes = (dos.free_paragraphs() + 2) * 16;  // the free block, its control block and ours
  EXPECT_GE(bytes, 570u * 1024);
  EXPECT_LE(bytes, 590u * 1024);
  EXPECT_EQ(dos.free_paragraphs() + 2, program_block_paragraphs(dos));

  // The show's 409,600-byte block fits after the 64 KB program block.
  ASSERT_TRUE(dos.resize(dos.psp_seg(), 0x1000));
  const std::optional<uint16_t> big = dos.allocate(0x6400);
  ASSERT_TRUE(big);
  EXPECT_EQ(*big, dos.psp_seg() + 0x1000 + 1);
}

TEST(DosArena, AllocationIsFirstFitAndBlocksFollowTheirControlBlock) {
  Machine m;
  shrink_program(m);
  Dos& dos = m.dos();
  const uint16_t a = *dos.allocate(100);
  const uint16_t b = *dos.allocate(200);
  const uint16_t c = *dos.allocate(100);
  EXPECT_EQ(a, dos.psp_seg() + 0x1000 + 1);
  EXPECT_EQ(b, a + 100 + 1);
  EXPECT_EQ(c, b + 200 + 1);

  ASSERT_TRUE(dos.release(b));
  // 150 fits the hole b left, which comes first; 300 does not and goes past c; 49 fits the hole's rest.
  const uint16_t d = *dos.allocate(150);
  EXPECT_EQ(d, b);
  const uint16_t e = *dos.allocate(300);
  EXPECT_EQ(e, c + 100 + 1);
  const uint16_t f = *dos.allocate(49);
  EXPECT_EQ(f, d + 150 + 1);
  // The hole is full now (150 + 1 + 49 = 200): the next small block goes after e.
  EXPECT_EQ(*dos.allocate(1), e + 300 + 1);
}

TEST(DosArena, FailsWhenNoBlockFitsAndLeavesTheArenaAsItWas) {
  Machine m;
  shrink_program(m);
  Dos& dos = m.dos();
  const uint16_t largest = dos.largest_free();
  const uint32_t free_before = dos.free_paragraphs();
  EXPECT_EQ(dos.allocate(uint16_t(largest + 1)), std::nullopt);
  EXPECT_EQ(dos.free_paragraphs(), free_before);
  ASSERT_TRUE(dos.allocate(largest));
  EXPECT_EQ(dos.allocate(1), std::nullopt);
  EXPECT_EQ(dos.largest_free(), 0);

  // Two holes of 10 paragraphs do not make room for 15.
  Machine m2;
  shrink_program(m2);
  Dos& d2 = m2.dos();
  const uint16_t p = *d2.allocate(10);
  d2.allocate(10);
  const uint16_t q = *d2.allocate(10);
  d2.allocate(d2.largest_free());
  ASSERT_TRUE(d2.release(p));
  ASSERT_TRUE(d2.release(q));
  EXPECT_EQ(d2.largest_free(), 10);
  EXPECT_EQ(d2.allocate(15), std::nullopt);
  EXPECT_EQ(d2.allocate(10), p);
}

TEST(DosArena, ReleasedNeighboursMergeIntoOneBlock) {
  // Every release order of three neighbours ends in the one free block the arena started with.
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                                {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    Machine m;
    shrink_program(m);
    Dos& dos = m.dos();
    const uint16_t whole = dos.largest_free();
    const uint16_t blocks[3] = {*dos.allocate(100), *dos.allocate(200), *dos.allocate(300)};
    for (const int i : order) ASSERT_TRUE(dos.release(blocks[i]));
    EXPECT_EQ(dos.largest_free(), whole);
    EXPECT_EQ(dos.free_paragraphs(), whole);
    EXPECT_EQ(dos.allocate(whole), blocks[0]);
  }
}

TEST(DosArena, ReleaseOfWhatIsNotABlockFails) {
  Machine m;
  shrink_program(m);
  Dos& dos = m.dos();
  const uint16_t a = *dos.allocate(100);
  EXPECT_FALSE(dos.release(uint16_t(a + 1)));
  ASSERT_TRUE(dos.release(a));
  EXPECT_FALSE(dos.release(a));  // already free
  EXPECT_FALSE(dos.resize(a, 10));
}

TEST(DosArena, ResizeGrowsIntoTheFreeNeighbourAndShrinksBack) {
  Machine m;
  shrink_program(m);
  Dos& dos = m.dos();
  const uint16_t a = *dos.allocate(100);
  const uint16_t b = *dos.allocate(100);
  const uint16_t c = *dos.allocate(100);
  ASSERT_TRUE(dos.release(b));

  // a can take b's 100 paragraphs and its control block, and no more: c is in the way.
  EXPECT_FALSE(dos.resize(a, 202));
  EXPECT_EQ(*dos.allocate(100), b);  // the failed resize left b's hole as it was
  ASSERT_TRUE(dos.release(b));
  ASSERT_TRUE(dos.resize(a, 201));
  EXPECT_EQ(dos.allocate(1), c + 100 + 1);  // no hole before c any more

  // Shrinking gives the tail back as a free block the next allocation finds first.
  ASSERT_TRUE(dos.resize(a, 50));
  EXPECT_EQ(*dos.allocate(150), a + 50 + 1);

  // The last block grows into the free rest of memory.
  const uint16_t free_at_end = dos.largest_free();
  const uint16_t last = *dos.allocate(10);
  EXPECT_TRUE(dos.resize(last, free_at_end));
  EXPECT_EQ(dos.largest_free(), 0);
}

// A small file on the host, mapped to a DOS name.
class DosFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante_dos_test_" + std::to_string(::getpid()) + "_" + info->name());
    std::filesystem::create_directories(dir_);
    for (int i = 0; i < 100; ++i) bytes_.push_back(uint8_t(i * 7 + 3));
    std::ofstream(dir_ / "data.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
    m_.dos().map_file("DATA.BIN", dir_ / "data.bin");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  FarPtr put_string(const std::string& s, FarPtr at = {0x2000, 0x0100}) {
    for (std::size_t i = 0; i < s.size(); ++i)
      m_.memory().write8(at.segment, uint16_t(at.offset + i), uint8_t(s[i]));
    m_.memory().write8(at.segment, uint16_t(at.offset + s.size()), 0);
    return at;
  }
  uint16_t open() {
    const std::optional<uint16_t> h = m_.dos().open_read_only(put_string("data.bin"));
    EXPECT_TRUE(h);
    return h.value_or(0);
  }
  // Reads into 3000:0010 over a sentinel pattern; returns the count.
  uint16_t read(uint16_t handle, uint16_t count) {
    m_.memory().fill(0x3000, 0, 0x200, 0xEE);
    return m_.dos().read(handle, count, {0x3000, 0x0010});
  }
  uint8_t dest(int i) { return m_.memory().read8(0x3000, uint16_t(0x10 + i)); }

  Machine m_;
  std::filesystem::path dir_;
  std::vector<uint8_t> bytes_;
};

TEST_F(DosFile, OnlyARegularFileOpens) {
  // A FIFO would wait for a writer and a device never ends: the open fails at once, as for a missing file.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  for (const std::filesystem::path& special : {dir_ / "fifo", dir_, std::filesystem::path("/dev/zero")}) {
    m_.dos().map_file("DATA.BIN", special);
    EXPECT_FALSE(m_.dos().open_read_only(put_string("data.bin"))) << special;
  }
  EXPECT_EQ(m_.dos().host_path("data.bin"), std::filesystem::path("/dev/zero"));
  EXPECT_EQ(m_.dos().host_path("other.bin"), std::nullopt);
}

TEST_F(DosFile, BytesReadBeforeAreWhatTheProgramReadsNotTheFileAsItIsNow) {
  // The front end reads and checks the data file once: a file changed or removed afterwards must not give
  // the program other bytes than those checked.
  auto checked = std::make_shared<const std::vector<uint8_t>>(bytes_);
  m_.dos().map_file("DATA.BIN", dir_ / "data.bin", checked);
  std::filesystem::remove(dir_ / "data.bin");
  const uint16_t first = open();
  const uint16_t second = open();
  EXPECT_EQ(read(first, 100), 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(dest(i), bytes_[std::size_t(i)]) << i;
  // Each handle keeps its own position over the shared bytes.
  EXPECT_EQ(read(second, 3), 3);
  EXPECT_EQ(dest(2), bytes_[2]);
  EXPECT_EQ(m_.dos().host_path("data.bin"), dir_ / "data.bin");
  // Mapped again without bytes, the name is the file on the host again: gone now.
  m_.dos().map_file("DATA.BIN", dir_ / "data.bin");
  EXPECT_FALSE(m_.dos().open_read_only(put_string("data.bin")));
}

TEST_F(DosFile, ReadsGiveTheFileInOrderAndStopAtItsEnd) {
  const uint16_t h = open();
  EXPECT_EQ(read(h, 40), 40);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(dest(i), bytes_[std::size_t(i)]) << i;
  EXPECT_EQ(dest(40), 0xEE);
  EXPECT_EQ(read(h, 50), 50);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(dest(i), bytes_[std::size_t(40 + i)]) << i;
  // 10 bytes left: a read of 40 brings those and leaves the rest of the buffer alone.
  EXPECT_EQ(read(h, 40), 10);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(dest(i), bytes_[std::size_t(90 + i)]) << i;
  EXPECT_EQ(dest(10), 0xEE);
  EXPECT_EQ(read(h, 40), 0);
  EXPECT_EQ(dest(0), 0xEE);
  EXPECT_EQ(m_.dos().position(h), 100u);
  EXPECT_EQ(read(h, 0xFFFF), 0);
}

TEST_F(DosFile, SeekFromTheStartAndFromTheCurrentPosition) {
  const uint16_t h = open();
  EXPECT_EQ(m_.dos().seek(h, Dos::SeekFrom::start, 90), 90u);
  EXPECT_EQ(read(h, 40), 10);
  EXPECT_EQ(dest(0), bytes_[90]);
  EXPECT_EQ(m_.dos().seek(h, Dos::SeekFrom::current, -50), 50u);
  EXPECT_EQ(read(h, 1), 1);
  EXPECT_EQ(dest(0), bytes_[50]);
  EXPECT_EQ(m_.dos().seek(h, Dos::SeekFrom::current, 9), 60u);
  EXPECT_EQ(read(h, 1), 1);
  EXPECT_EQ(dest(0), bytes_[60]);
  EXPECT_EQ(m_.dos().seek(h, Dos::SeekFrom::start, 0), 0u);
  EXPECT_EQ(read(h, 1), 1);
  EXPECT_EQ(dest(0), bytes_[0]);
  // Before the start is refused and the position stays.
  EXPECT_EQ(m_.dos().seek(h, Dos::SeekFrom::current, -2), std::nullopt);
  EXPECT_EQ(m_.dos().position(h), 1u);
}

TEST_F(DosFile, ReadAfterSeekingPastTheEndGivesNothing) {
  const uint16_t h = open();
  EXPECT_EQ(m_.dos().seek(h, Dos::SeekFrom::start, 1000), 1000u);
  EXPECT_EQ(read(h, 10), 0);
  EXPECT_EQ(dest(0), 0xEE);
}

TEST_F(DosFile, HandlesAreIndependentAndNamesAreCaseBlind) {
  const uint16_t h1 = open();
  const std::optional<uint16_t> h2 = m_.dos().open_read_only(put_string("Data.Bin"));
  ASSERT_TRUE(h2);
  EXPECT_NE(h1, *h2);
  EXPECT_GE(h1, 5);  // 0 to 4 are the standard devices
  read(h1, 30);
  EXPECT_EQ(read(*h2, 1), 1);
  EXPECT_EQ(dest(0), bytes_[0]);
  EXPECT_EQ(m_.dos().open_read_only(put_string("other.bin")), std::nullopt);
  EXPECT_EQ(m_.dos().read(0x77, 10, {0x3000, 0}), 0);
  EXPECT_EQ(m_.dos().seek(0x77, Dos::SeekFrom::start, 0), std::nullopt);
}

TEST_F(DosFile, ReadWrapsWithinTheDestinationSegment) {
  const uint16_t h = open();
  m_.memory().fill(0x4000, 0, 0x10000, 0);
  EXPECT_EQ(m_.dos().read(h, 20, {0x4000, 0xFFF6}), 20);
  EXPECT_EQ(m_.memory().read8(0x4000, 0xFFFF), bytes_[9]);
  EXPECT_EQ(m_.memory().read8(0x4000, 0x0000), bytes_[10]);
  EXPECT_EQ(m_.memory().read_linear(0x50000), 0);
}

TEST(DosPrint, StringStopsAtTheDollarAndReachesTheConsole) {
  Machine m;
  std::string out;
  m.console().set_output([&](uint8_t c) { out += char(c); });
  const std::string text = "Line one\r\nLine two$never shown";
  for (std::size_t i = 0; i < text.size(); ++i) m.memory().write8(0x5000, uint16_t(i), uint8_t(text[i]));
  m.dos().print_string({0x5000, 0});
  EXPECT_EQ(out, "Line one\r\nLine two");
  EXPECT_EQ(m.console().row(0), "Line one");
  EXPECT_EQ(m.console().row(1), "Line two");
  EXPECT_EQ(m.console().cursor_row(), 1);
  EXPECT_EQ(m.console().cursor_column(), 8);

  // A string that is only its "$" prints nothing.
  m.memory().write8(0x5000, 0x100, '$');
  m.dos().print_string({0x5000, 0x100});
  EXPECT_EQ(out, "Line one\r\nLine two");
}

TEST(DosPrint, CodePage437BytesPassThroughUnchanged) {
  Machine m;
  std::string out;
  m.console().set_output([&](uint8_t c) { out += char(c); });
  constexpr uint8_t text[] = {0xFE, ' ', 0xB0, 0xDB, '$'};
  for (std::size_t i = 0; i < std::size(text); ++i) m.memory().write8(0x5000, uint16_t(i), text[i]);
  m.dos().print_string({0x5000, 0});
  EXPECT_EQ(out, std::string("\xFE \xB0\xDB"));
  EXPECT_EQ(m.console().row(0), std::string("\xFE \xB0\xDB"));
}

TEST(DosTerminate, EndsTheRunWithItsReturnCode) {
  Machine m;
  try {
    m.dos().terminate(3);
    FAIL() << "terminate returned";
  } catch (const ProgramTerminated& t) {
    EXPECT_EQ(t.return_code, 3);
  }
}

}  // namespace
}  // namespace zorvante
