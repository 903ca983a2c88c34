// The program stopped by SIGINT or SIGTERM in the middle of a headless capture: it ends with the status that
// says it was interrupted, every frame file written is a whole PNG, and the WAV's header counts exactly the
// samples in the file, which last as long as the frames.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "tests/host/png_test_support.h"
#include "tests/support/run_command.h"

extern char** environ;

namespace zorvante {
namespace {

struct Case {
  int signal;
  int status;
  const char* name;
};

class InterruptedCapture : public ::testing::TestWithParam<Case> {};

TEST_P(InterruptedCapture, LeavesEveryFileWholeAndSaysSo) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("zorvante-interrupt-" + std::to_string(getpid()) + "-" + GetParam().name);
  std::filesystem::create_directories(dir);
  const std::string frames = (dir / "frames").string(), wav = (dir / "show.wav").string(),
                    err = (dir / "err.txt").string();
  const std::string command = std::string("cd ") + ZORVANTE_BUILD_DIR +
                              " && exec ./zorvante --sound=auto --headless --frames " + frames + " --wav " +
                              wav + " >/dev/null 2>" + err + " </dev/null";
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // Wait until the capture is well under way.
  for (int i = 0; i < 600; ++i) {
    std::error_code ec;
    if (std::filesystem::exists(dir / "frames" / "frame_000100.png", ec)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(kill(pid, GetParam().signal), 0);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by the signal instead of stopping";
  EXPECT_EQ(WEXITSTATUS(raw), GetParam().status);
  EXPECT_EQ(testing::slurp(err), "") << "nothing to complain about";

  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "frames")) {
    ++count;
    const auto png = testing::read_png(entry.path());
    ASSERT_TRUE(png) << entry.path() << " is not a whole PNG";
  }
  EXPECT_GE(count, 100u);

  const std::string bytes = testing::slurp(wav);
  ASSERT_GE(bytes.size(), 44u);
  const auto u32 = [&](std::size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(u32(4) + 8u, bytes.size());
  EXPECT_EQ(u32(40) + 44u, bytes.size());
  const double seconds = double(u32(40)) / 4.0 / double(u32(24));
  EXPECT_NEAR(seconds, double(count) / 70.086, 0.05);  // as long as the frames shown
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedCapture,
                         ::testing::Values(Case{SIGINT, 130, "SIGINT"}, Case{SIGTERM, 130, "SIGTERM"}),
                         [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace zorvante
