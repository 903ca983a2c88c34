// The program `zorvante` as built, run as a user runs it: a data file that differs from the one the build
// writes gets one notice and still plays, a damaged one its one-line error; options that ask for nothing
// (ESC before the start's first frame) give a status-2 line; a port with no card gets one notice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/run_command.h"

namespace zorvante {
namespace {

const std::string k_program = std::string(ZORVANTE_BUILD_DIR) + "/zorvante";
const std::filesystem::path k_data = std::filesystem::path(ZORVANTE_BUILD_DIR) / "zorvante.exe";

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante-program-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // A copy of the built data file with `bytes` written at `offset`.
  std::filesystem::path patched(const char* name, uint32_t offset, std::string_view bytes) {
    const auto path = dir_ / name;
    std::filesystem::copy_file(k_data, path);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  }
  testing::CommandResult zorvante(const std::string& args) {
    return testing::run_command(k_program + " " + args);
  }
  static std::size_t lines(const std::string& text) {
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
  }

  std::filesystem::path dir_;
};

TEST_F(Program, ADataFileThatDiffersFromTheBuiltOneGetsOneNoticeAndPlays) {
  const std::string run = " --headless --sound=auto --esc-at-frame 20";
  const testing::CommandResult built = zorvante("--data " + k_data.string() + run);
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.err, "");
  // One byte of a picture changed: the structure passes the check, the pictures are another show's.
  const auto flipped = patched("flipped.exe", 1'000'000, "\x55");
  const testing::CommandResult other = zorvante("--data " + flipped.string() + run);
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.err,
            "zorvante: " + flipped.string() +
                ": not the data file this build writes (its SHA-256 differs): a damaged or another "
                "build's copy; the show plays it as it is\n");
  EXPECT_NE(other.out.find("Thank You"), std::string::npos) << "the show played to its end";
  // A damaged structure is its one line, without the notice.
  const auto damaged = patched("damaged.exe", 62'951 + 1080, "16CH");
  const testing::CommandResult bad = zorvante("--data " + damaged.string() + run);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(lines(bad.err), 1u) << bad.err;
  EXPECT_NE(bad.err.find("the first module"), std::string::npos) << bad.err;
}

TEST_F(Program, EscBeforeTheStartsFirstFrameIsAStatusTwoLine) {
  const testing::CommandResult r = zorvante(
      "--headless --sound=auto --start-at=worms --esc-at-frame 100 "
      "--frame-hashes " +
      (dir_ / "h.txt").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zorvante: --esc-at-frame 100 ends the show before the first frame --start-at asks for "
            "(step 5, worms): nothing was shown; give a frame at or after it\n");
  // ESC within the step is taken.
  const testing::CommandResult late =
      zorvante("--headless --sound=auto --start-at=credits --esc-at-frame 7000");
  EXPECT_EQ(late.status, 0) << late.err;
  EXPECT_EQ(late.err, "");
}

TEST_F(Program, APortWithoutACardGetsOneNotice) {
  struct Case {
    std::string args;
    std::string notice;  // empty: none
  };
  const Case cases[] = {
      {"--sound=230 --gus-card=240",
       "zorvante: no sound card at port 230 (the card is at 240): the show plays without music, as on a "
       "PC\n"},
      {"--sound=220 --gus-card=none",
       "zorvante: no sound card at port 220 (no card): the show plays without music, as on a PC\n"},
      {"--sound=240 --gus-card=240", ""},
      {"--sound=220", ""},
      {"--sound=auto", ""},
      {"--sound=silent --gus-card=none", ""},
  };
  for (const Case& c : cases) {
    const testing::CommandResult r = zorvante("--headless --esc-at-frame 10 " + c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_EQ(r.err, c.notice) << c.args;
  }
  // A digit typed at the question is the same answer.
  const testing::CommandResult typed =
      testing::run_command("sh -c 'echo 5 | " + k_program + " --headless --esc-at-frame 10'");
  EXPECT_EQ(typed.status, 0);
  EXPECT_EQ(
      typed.err,
      "zorvante: no sound card at port 250 (the card is at 220): the show plays without music, as on a PC\n");
}

TEST_F(Program, WindowOptionsWithHeadlessAreAStatusTwoLine) {
  for (const char* option :
       {"--scale=nearest", "--aspect=square", "--fullscreen", "--screenshot-dir=x", "--pacing-stats"}) {
    const testing::CommandResult r = zorvante(std::string("--headless --sound=auto ") + option);
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("is for the window"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "nothing runs";
  }
}

}  // namespace
}  // namespace zorvante
