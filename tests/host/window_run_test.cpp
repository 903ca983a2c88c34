// A run in the window, on SDL's offscreen video and dummy sound drivers (no desktop needed): the window opens
// at the question, the pipe answers it, the sound device paces the show, frames still go to their files, the
// terminal gets no line from the libraries, and a step key goes on in a new run at its step.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/app.h"
#include "host/capture/png_writer.h"
#include "tests/support/read_stream.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::read_all;

// A windowed run on the test program file, its prompt answered by `answer` from a pipe, its frames in a
// folder of their own.
class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
#if ZORVANTE_SANITIZE_BUILD
    GTEST_SKIP() << "SDL's drivers leak by LeakSanitizer's count; the plain build runs this";
#endif
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante-window-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    options_.data = testing::test_program_file();
    options_.frames_dir = dir_;
  }
  void TearDown() override {
    if (io_.out) std::fclose(io_.out);
    if (io_.err) std::fclose(io_.err);
    std::filesystem::remove_all(dir_);
  }
  int run(char answer) {
    int fds[2];
    if (pipe(fds) != 0 || write(fds[1], &answer, 1) != 1) return -1;
    close(fds[1]);
    io_ = HostIo{.out = std::tmpfile(), .err = std::tmpfile(), .in_fd = fds[0]};
    const int status = run_zorvante(options_, io_);
    close(fds[0]);
    return status;
  }
  bool has_frame(uint64_t n) const {
    return std::filesystem::exists(dir_ / frame_file_name(n));
  }

  std::filesystem::path dir_;
  Options options_;
  HostIo io_{.out = nullptr, .err = nullptr};
};

TEST_F(WindowRun, ThePipeAnswersWhileTheWindowIsOpenAndTheSoundDevicePacesTheShow) {
  options_.esc_at_frame = 20;
  EXPECT_EQ(run('2'), 0);  // the card's port 220: a run with sound
  const std::string out = read_all(io_.out), err = read_all(io_.err);
  EXPECT_NE(out.find("Thank You For Enjoying"), std::string::npos) << out;
  // Only a missing console font may be worth a line here.
  if (!err.empty()) {
    EXPECT_NE(err.find("no console font"), std::string::npos) << err;
  }
  EXPECT_EQ(err.find("ALSA"), std::string::npos) << err;
  EXPECT_TRUE(has_frame(20));
}

// Page Down in the window ends the run it is pressed in and goes on in a new one at the next step: the show
// carries on from there to its own end, with the exit message, not to the exit screen of the run it left.
TEST_F(WindowRun, PageDownGoesOnAtTheNextStep) {
  options_.esc_at_frame = 640;  // early in the step after the title, which lasts 606 frames
  // The key comes while the title plays: once its first frame is on file (the window is open and its events
  // are read by then), however long a loaded machine takes to get there.
  std::thread presser([this] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!has_frame(0) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_PAGEDOWN;
    SDL_PushEvent(&key);
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
  });
  const int status = run('\r');  // silent: paced by the host clock
  presser.join();
  EXPECT_EQ(status, 0);
  const std::string out = read_all(io_.out);
  EXPECT_NE(out.find("Thank You For Enjoying"), std::string::npos) << out;
  EXPECT_TRUE(has_frame(0));
  EXPECT_FALSE(has_frame(400)) << "the title was not left";
  EXPECT_TRUE(has_frame(640)) << "the next step did not play";
}

}  // namespace
}  // namespace zorvante
