// The data file as a whole: its size, that every build gives the same bytes, the DOS program at its
// front, and the fixed TGA records at the offsets the show reads them from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

#include "tests/tools/builder_support.h"
#include "tools/builder/data_file.h"

namespace zorvante {
namespace {

using test::built_data_file;
using test::le16;

TEST(DataFile, HasTheSizeOfTheProgramFileAndPassesItsOwnCheck) {
  ASSERT_EQ(built_data_file().size(), 1'682'442u);
  EXPECT_TRUE(data::check_data_file(built_data_file()).empty());
}

TEST(DataFile, TwoBuildsGiveTheSameBytes) {
  const auto dir = std::filesystem::temp_directory_path();
  // Named for this process, so test runs of other build folders at the same time do not share the files.
  const std::string tag = std::to_string(getpid());
  const auto a = dir / ("zorvante-builder-test-a-" + tag + ".exe"),
             b = dir / ("zorvante-builder-test-b-" + tag + ".exe");
  ASSERT_EQ(std::system((std::string(ZORVANTE_BUILD_DATA) + " " + a.string() + " >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((std::string(ZORVANTE_BUILD_DATA) + " " + b.string() + " >/dev/null").c_str()), 0);
  const auto first = test::read_file(a), second = test::read_file(b);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, built_data_file());
  EXPECT_EQ(data::build_data_file(), built_data_file());  // and in this process, with its own allocations
  EXPECT_FALSE(std::filesystem::exists(dir / ("zorvante-builder-test-a-" + tag + ".exe.partial")));
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

TEST(DataFile, StartsWithADosProgramOfExactlyTheProgramSize) {
  const auto f = test::piece(0, 64);
  ASSERT_EQ(f[0], 'M');
  ASSERT_EQ(f[1], 'Z');
  const int last_page = le16(f, 2), pages = le16(f, 4);
  EXPECT_EQ((pages - 1) * 512 + last_page, 62'951);
  EXPECT_EQ(le16(f, 6), 0);  // no relocations
  // Decode the entry code: DS from CS, DX at the message, print (AH 09h), exit (AX 4C00h).
  const std::size_t entry =
      std::size_t(le16(f, 8)) * 16 + std::size_t(le16(f, 0x16)) * 16 + std::size_t(le16(f, 0x14));
  const auto code = test::piece(entry, 14);
  const std::vector<uint8_t> expected_prefix{0x0E, 0x1F, 0xBA};
  ASSERT_TRUE(std::equal(expected_prefix.begin(), expected_prefix.end(), code.begin()));
  const std::size_t message = std::size_t(le16(f, 8)) * 16 + std::size_t(le16(code, 3));
  EXPECT_EQ(code[5], 0xB4);
  EXPECT_EQ(code[6], 0x09);
  EXPECT_EQ(code[7], 0xCD);
  EXPECT_EQ(code[8], 0x21);
  EXPECT_EQ(code[9], 0xB8);
  EXPECT_EQ(le16(code, 10), 0x4C00);
  EXPECT_EQ(code[12], 0xCD);
  EXPECT_EQ(code[13], 0x21);
  std::string text;
  for (std::size_t i = message; i < 62'951 && built_data_file()[i] != '$'; ++i)
    text += char(built_data_file()[i]);
  EXPECT_NE(text.find("data"), std::string::npos) << text;
  EXPECT_NE(text.find("zorvante program"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_LT(text.size(), 200u);
}

struct TgaAt {
  std::size_t offset;
  int width, height;
};

TEST(DataFile, TgaRecordsSitAtTheOffsetsTheShowReads) {
  std::vector<TgaAt> cases{{367'685, 320, 200},   {950'759, 44, 40},     {953'305, 320, 200},
                           {1'018'091, 320, 200}, {1'306'877, 320, 200}, {1'404'526, 256, 256},
                           {1'484'774, 256, 256}, {1'616'120, 256, 256}};
  for (std::size_t k = 0; k < 8; ++k) cases.push_back({432'471 + 64'786 * k, 320, 200});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const auto h = test::piece(c.offset, 18);
    const std::vector<int> fixed{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0};
    for (std::size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(h[i], fixed[i]) << "byte " << i;
    EXPECT_EQ(le16(h, 12), c.width);
    EXPECT_EQ(le16(h, 14), c.height);
    EXPECT_EQ(h[16], 8);
    EXPECT_EQ(h[17], 0x20);
  }
}

TEST(DataFile, ModulesSitAtTheirOffsets) {
  for (const std::size_t offset : {std::size_t{62'951}, std::size_t{1'470'848}}) {
    const auto sig = test::piece(offset + 1080, 4);
    EXPECT_EQ(std::string(sig.begin(), sig.end()), "M.K.") << offset;
  }
}

}  // namespace
}  // namespace zorvante
