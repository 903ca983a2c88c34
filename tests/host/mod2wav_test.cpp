// zorvante-mod2wav as a user meets it: what it says about files that are no module.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/run_command.h"

namespace zorvante {
namespace {

using testing::run_command;

class Mod2Wav : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante-mod2wav-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  testing::CommandResult tool(const std::string& args) {
    return run_command(std::string(ZORVANTE_MOD2WAV) + " " + args);
  }
  std::filesystem::path dir_;
};

TEST_F(Mod2Wav, AFileThatIsNoRegularFileIsNamedForWhatItIs) {
  const auto fifo = dir_ / "song.mod";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string module;
    std::string line;
  };
  const Case cases[] = {
      {fifo.string(), fifo.string() + ": is a FIFO (named pipe), not a module"},
      {dir_.string(), dir_.string() + ": is a directory, not a module"},
      {"/dev/zero", "/dev/zero: is a character device, not a module"},
      {(dir_ / "absent.mod").string(), (dir_ / "absent.mod").string() + ": no such file"},
  };
  for (const Case& c : cases) {
    const testing::CommandResult r = tool(c.module + " " + (dir_ / "out.wav").string());
    EXPECT_EQ(r.status, 1) << c.module;
    EXPECT_EQ(r.err, "zorvante-mod2wav: " + c.line + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.wav"));
  }
}

}  // namespace
}  // namespace zorvante
