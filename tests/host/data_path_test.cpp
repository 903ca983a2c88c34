// Where the program finds its data file, in an installation laid out in a temporary folder; and the icon.
#include "host/system/data_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "host/window/icon.h"

namespace zorvante {
namespace {

// Gives each test an empty installation under a temporary root: a bin folder, a share folder and a
// separate working folder that becomes the current directory. No data file exists until a test
// makes one. The current directory belongs to the whole process, so it is saved in SetUp and put
// back in TearDown.
class DataSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("zorvante-data-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ / "prefix" / "bin");
    std::filesystem::create_directories(root_ / "prefix" / "share" / "zorvante");
    std::filesystem::create_directories(root_ / "cwd");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "cwd");
  }
  void TearDown() override {
    // Step out of the tree before deleting it, or the process would be left in a directory that no
    // longer exists.
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(root_);
  }
  // The temporary stream is closed at the end of the statement, so the file is on disk when the
  // caller's next line runs.
  static void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }
  std::filesystem::path bin() const { return root_ / "prefix" / "bin"; }

  std::filesystem::path root_, old_cwd_;
};

TEST_F(DataSearchTest, TheCurrentDirectoryThenBesideTheProgramThenTheShareFolder) {
  const auto share = root_ / "prefix" / "share" / "zorvante" / "zorvante.exe";
  const auto beside = bin() / "zorvante.exe";
  // Paths compare element by element, not by the file they lead to, so the expected value needs
  // the leading dot too.
  const auto here = std::filesystem::path(".") / "zorvante.exe";
  EXPECT_EQ(data_file_places(bin()), (std::vector<std::filesystem::path>{here, beside, share}));

  DataSearch none = find_data_file(bin());
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.looked.size(), 3u);
  const std::string line = data_not_found_line(none);
  for (const auto& place : {here, beside, share})
    EXPECT_NE(line.find(place.string()), std::string::npos) << line;
  EXPECT_NE(line.find("--data"), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);

  // Files are added from the last place searched to the first, so each new one must win over those
  // already there. In the opposite order the first file would win throughout and the later checks
  // would show nothing.
  touch(share);
  EXPECT_EQ(find_data_file(bin()).found, share);
  touch(beside);
  EXPECT_EQ(find_data_file(bin()).found, beside);
  touch(root_ / "cwd" / "zorvante.exe");
  EXPECT_EQ(find_data_file(bin()).found, here);
}

TEST_F(DataSearchTest, AFolderOrAFifoOfTheNameIsPassedOver) {
  const auto beside = bin() / "zorvante.exe";
  touch(beside);
  std::filesystem::create_directory(root_ / "cwd" / "zorvante.exe");
  EXPECT_EQ(find_data_file(bin()).found, beside);
  // mkfifo fails if the name is taken, so the directory has to go first.
  std::filesystem::remove(root_ / "cwd" / "zorvante.exe");
  ASSERT_EQ(mkfifo((root_ / "cwd" / "zorvante.exe").c_str(), 0600), 0);
  EXPECT_EQ(find_data_file(bin()).found, beside);
  // And the line for a search that found nothing says what stood there.
  std::filesystem::remove(beside);
  std::filesystem::create_directory(beside);
  const DataSearch none = find_data_file(bin());
  EXPECT_FALSE(none.found);
  const std::string line = data_not_found_line(none);
  EXPECT_NE(line.find("./zorvante.exe (a FIFO)"), std::string::npos) << line;
  EXPECT_NE(line.find(beside.string() + " (a directory)"), std::string::npos) << line;
}

TEST_F(DataSearchTest, AProgramWhosePlaceIsUnknownLooksInTheCurrentDirectoryOnly) {
  // An empty program folder drops both places derived from it, leaving one path in the list.
  const DataSearch search = find_data_file({});
  EXPECT_EQ(search.looked, (std::vector<std::filesystem::path>{std::filesystem::path(".") / "zorvante.exe"}));
  EXPECT_FALSE(program_dir().empty()) << "this test binary's own folder";
}

TEST(Icon, ATileWithTransparentCornersAndAnOpaqueChromeMiddle) {
  for (const int size : {16, 64, 256}) {
    const std::vector<uint8_t> icon = draw_icon(size);
    // Four bytes a pixel. A wrong size ends the test here, before the lookups below index past the
    // buffer.
    ASSERT_EQ(icon.size(), std::size_t(size * size * 4));
    const auto alpha = [&](int x, int y) {
      return icon[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4 + 3];
    };
    EXPECT_EQ(alpha(0, 0), 0) << size << ": the rounded corner is see-through";
    EXPECT_EQ(alpha(size - 1, size - 1), 0) << size;
    EXPECT_EQ(alpha(size / 2, size / 2), 255) << size;
    // The Z's top bar, a quarter of the way down: bright chrome.
    const std::size_t bar = (std::size_t(size * 27 / 100) * std::size_t(size) + std::size_t(size / 2)) * 4;
    // The bytes are promoted to int, so the sum can reach 765 without wrapping; over 600 means the
    // three channels average above 200. At size 16 the pixel tested is row 4, column 8.
    EXPECT_GT(icon[bar] + icon[bar + 1] + icon[bar + 2], 600) << size;
  }
  EXPECT_EQ(draw_icon(48), draw_icon(48)) << "the same pixels every time";
}

}  // namespace
}  // namespace zorvante
