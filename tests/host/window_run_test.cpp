// A run in the window, on SDL's offscreen video and dummy sound drivers (no desktop needed): the window opens
// at the question, the pipe answers it, the sound device paces the show, frames still go to their files, and
// the terminal gets no line from the libraries.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/app.h"
#include "host/png_writer.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

std::string read_all(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
  return s;
}

TEST(WindowRun, ThePipeAnswersWhileTheWindowIsOpenAndTheSoundDevicePacesTheShow) {
#if ZORVANTE_SANITIZE_BUILD
  GTEST_SKIP() << "SDL's drivers leak by LeakSanitizer's count; the plain build runs this";
#endif
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto dir = std::filesystem::temp_directory_path() / ("zorvante-window-" + std::to_string(getpid()));
  Options options;
  options.data = testing::test_program_file();
  options.esc_at_frame = 20;
  options.frames_dir = dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "2", 1), 1);  // the card's port 220: a run with sound
  close(fds[1]);
  HostIo io{.out = std::tmpfile(), .err = std::tmpfile(), .in_fd = fds[0]};
  EXPECT_EQ(run_zorvante(options, io), 0);
  const std::string out = read_all(io.out), err = read_all(io.err);
  EXPECT_NE(out.find("Thank You For Enjoying"), std::string::npos) << out;
  // Only a missing console font may be worth a line here.
  if (!err.empty()) {
    EXPECT_NE(err.find("no console font"), std::string::npos) << err;
  }
  EXPECT_EQ(err.find("ALSA"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::exists(dir / frame_file_name(20)));
  std::fclose(io.out);
  std::fclose(io.err);
  close(fds[0]);
  std::filesystem::remove_all(dir);
}

// Page Down in the window ends the run it is pressed in and goes on in a new one at the next step: the show
// carries on from there to its own end, with the exit message, not to the exit screen of the run it left.
TEST(WindowRun, PageDownGoesOnAtTheNextStep) {
#if ZORVANTE_SANITIZE_BUILD
  GTEST_SKIP() << "SDL's drivers leak by LeakSanitizer's count; the plain build runs this";
#endif
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto dir =
      std::filesystem::temp_directory_path() / ("zorvante-window-step-" + std::to_string(getpid()));
  Options options;
  options.data = testing::test_program_file();
  options.esc_at_frame = 640;  // early in the step after the title, which lasts 606 frames
  options.frames_dir = dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "\r", 1), 1);  // silent: paced by the host clock
  close(fds[1]);
  HostIo io{.out = std::tmpfile(), .err = std::tmpfile(), .in_fd = fds[0]};
  // The key comes while the title plays (its first frames are shown by then, at 70 a second).
  std::thread presser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_PAGEDOWN;
    SDL_PushEvent(&key);
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
  });
  const int status = run_zorvante(options, io);
  presser.join();
  EXPECT_EQ(status, 0);
  const std::string out = read_all(io.out);
  EXPECT_NE(out.find("Thank You For Enjoying"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(dir / frame_file_name(0)));
  EXPECT_FALSE(std::filesystem::exists(dir / frame_file_name(400))) << "the title was not left";
  EXPECT_TRUE(std::filesystem::exists(dir / frame_file_name(640))) << "the next step did not play";
  std::fclose(io.out);
  std::fclose(io.err);
  close(fds[0]);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zorvante
