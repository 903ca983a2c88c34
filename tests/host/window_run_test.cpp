// A run in the window, on SDL's offscreen video and dummy sound drivers (no desktop needed): the window opens
// at the question, the pipe answers it, the sound device paces the show, frames still go to their files, the
// terminal gets no line from the libraries, a step key goes on in a new run at its step, and a screenshot is
// the frame's file.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/app.h"
#include "host/capture/png_writer.h"
#include "tests/host/png_test_support.h"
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
  // Presses `key` once frame `n` is on file (the window is open and its events are read by then), however
  // long a loaded machine takes to get there.
  std::thread press_after_frame(SDL_Keycode key, uint64_t n) {
    return std::thread([this, key, n] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!has_frame(n) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      SDL_Event event{};
      event.type = SDL_KEYDOWN;
      event.key.keysym.sym = key;
      SDL_PushEvent(&event);
      event.type = SDL_KEYUP;
      SDL_PushEvent(&event);
    });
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
  // The key comes while the title plays.
  std::thread presser = press_after_frame(SDLK_PAGEDOWN, 0);
  const int status = run('\r');  // silent: paced by the host clock
  presser.join();
  EXPECT_EQ(status, 0);
  const std::string out = read_all(io_.out);
  EXPECT_NE(out.find("Thank You For Enjoying"), std::string::npos) << out;
  EXPECT_TRUE(has_frame(0));
  EXPECT_FALSE(has_frame(400)) << "the title was not left";
  EXPECT_TRUE(has_frame(640)) << "the next step did not play";
}

// F12 writes the frame on screen with the very bytes of its frame file (one encoder for every picture file,
// the page's download too) and its 4:3 view, each pixel 5 wide and 6 tall.
TEST_F(WindowRun, AScreenshotIsItsFrameFileAndItsFourThreeView) {
  options_.esc_at_frame = 200;
  options_.screenshot_dir = dir_ / "shots";
  std::thread presser = press_after_frame(SDLK_F12, 10);
  const int status = run('\r');
  presser.join();
  EXPECT_EQ(status, 0);
  std::filesystem::path native;
  std::filesystem::path scaled;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "shots", ec)) {
    const std::string name = entry.path().filename().string();
    (name.find("_1600x1200") != std::string::npos ? scaled : native) = entry.path();
  }
  ASSERT_FALSE(native.empty()) << "no screenshot";
  ASSERT_FALSE(scaled.empty()) << "no 4:3 screenshot";
  // zorvante_NNNNNN.png: the frame's number.
  const uint64_t number = std::stoull(native.filename().string().substr(9, 6));
  const auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(has_frame(number)) << number;
  EXPECT_EQ(bytes(native), bytes(dir_ / frame_file_name(number))) << "frame " << number;
  const auto picture = testing::read_png(native);
  const auto view = testing::read_png(scaled);
  ASSERT_TRUE(picture && view);
  ASSERT_EQ(view->width, 1600u);
  ASSERT_EQ(view->height, 1200u);
  EXPECT_EQ(view->palette, picture->palette);
  for (uint32_t y = 0; y < view->height; ++y)
    for (uint32_t x = 0; x < view->width; ++x)
      ASSERT_EQ(view->pixels[y * view->width + x], picture->pixels[(y / 6) * 320 + x / 5]) << x << "," << y;
}

}  // namespace
}  // namespace zorvante
