// A run in the window, on SDL's offscreen video and dummy sound drivers (no desktop needed): the window opens
// at the question, the pipe answers it, the sound device paces the show, frames still go to their files, the
// terminal gets no line from the libraries; the step keys, Home and End seek within the run, paused frames go
// one a press, on and back, and a click or a drag on the timeline goes there, each showing the very frame a
// headless run has there; a screenshot is the frame's file; I shows the inspector of the frame on the
// screen, playing and paused, and a run with it open shows the frames of one without.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "host/app.h"
#include "host/capture/png_writer.h"
#include "host/window/window.h"
#include "session/picture.h"
#include "session/session.h"
#include "session/timeline.h"
#include "tests/support/png_read.h"
#include "tests/support/read_stream.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::read_all;

// A key pressed and let go in the window, as SDL's events.
void press_key(SDL_Keycode sym) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
}

class Person;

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
  // The pipe with the answer, and the files the run writes its output to: made before the run, so that a
  // person at the window can read what the run says as it goes.
  void prepare(char answer) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], &answer, 1), 1);
    close(fds[1]);
    io_ = HostIo{.out = std::tmpfile(), .err = std::tmpfile(), .in_fd = fds[0]};
  }
  int go() {
    const int status = run_zorvante(options_, io_);
    close(io_.in_fd);
    return status;
  }
  int run(char answer) {
    prepare(answer);
    return go();
  }
  // The real show, its frames in a folder of their own and its screenshots in this test's, for a person.
  void watch_real_show() {
    options_.data = testing::real_data_file();
    options_.frames_dir = dir_ / "frames";
    options_.screenshot_dir = dir_;
    std::filesystem::create_directories(dir_);
  }
  // A run with a person at the window playing `script` in a thread of its own; run_ended_ is set once the
  // run has returned.
  int run_with(char answer, const std::function<void(Person&)>& script);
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
      press_key(key);
    });
  }

  std::filesystem::path dir_;
  Options options_;
  HostIo io_{.out = nullptr, .err = nullptr};
  std::atomic<bool> run_ended_ = false;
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

// The silent show as a headless run lists its frame hashes, and where each step begins.
struct Reference {
  std::vector<std::string> hashes;
  std::array<uint64_t, k_last_step + 1> step_first_frame{};
};

const Reference& reference() {
  static const Reference r = [] {
    Reference ref;
    const std::filesystem::path hashes = std::filesystem::temp_directory_path() /
                                         ("zorvante-window-hashes-" + std::to_string(getpid()) + ".txt");
    Options options;
    options.data = testing::real_data_file();
    options.headless = true;
    options.sound_key = k_key_return;
    options.frame_hashes_path = hashes;
    HostIo io{.out = std::tmpfile(), .err = std::tmpfile()};
    EXPECT_EQ(run_zorvante(options, io), 0);
    std::fclose(io.out);
    std::fclose(io.err);
    std::ifstream in(hashes);
    for (std::string line; std::getline(in, line);) ref.hashes.push_back(line);
    std::filesystem::remove(hashes);
    Session session(SessionConfig{.data = testing::real_data_file(), .sound_key = k_key_return});
    EXPECT_EQ(session.run(), 0);
    for (int step = k_startup_step; step <= k_last_step; ++step)
      ref.step_first_frame[std::size_t(step)] = session.step_first_frame(step).value_or(0);
    return ref;
  }();
  return r;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A person at the window, in a thread of its own: keys, the pointer, and F12 to see which frame is on the
// screen. The first key waits for the run's first frame file: from then on the window reads every key it is
// given. Each F12 is one screenshot, which the run says on its error output once its files are whole; they
// are read and removed, so the same frame can be taken again.
class Person {
 public:
  Person(std::filesystem::path shots, std::filesystem::path frames, std::FILE* err)
      : shots_(std::move(shots)), frames_(std::move(frames)), err_(err) {}

  static void key(SDL_Keycode sym) { press_key(sym); }
  static void pointer(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    SDL_PushEvent(&e);
  }
  static void close() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  }

  // Until the run has shown its first frame (at most two minutes on a loaded machine): before it, the
  // window reads keys for the sound-setup question, which takes no screenshot.
  bool wait_for_show() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!shown_ && std::chrono::steady_clock::now() < give_up) {
      std::error_code ec;
      shown_ = std::filesystem::directory_iterator(frames_, ec) != std::filesystem::directory_iterator();
      if (!shown_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return shown_;
  }

  struct Shot {
    uint64_t frame = 0;
    std::string hash;
    std::string inspector;  // the inspector's picture (PNG bytes) when it was open; empty when not
  };
  // F12 once, and what it took.
  std::optional<Shot> screenshot() {
    if (!wait_for_show()) return std::nullopt;
    key(SDLK_F12);
    const std::string taken = "zorvante: screenshot of frame ";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < give_up) {
      const std::optional<std::string> line = next_line();
      if (!line) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (line->find("screenshot not written") != std::string::npos) {
        ADD_FAILURE() << *line;
        return std::nullopt;
      }
      if (!line->starts_with(taken)) continue;
      const uint64_t frame = std::stoull(line->substr(taken.size()));
      const auto file = [&](const char* suffix) {
        char name[64];
        std::snprintf(name, sizeof name, "zorvante_%06" PRIu64 "%s.png", frame, suffix);
        return shots_ / name;
      };
      Shot shot{frame, testing::png_frame_hash(file("")),
                std::filesystem::exists(file("_inspector")) ? read_file(file("_inspector")) : std::string()};
      for (const auto& entry : std::filesystem::directory_iterator(shots_))
        if (entry.path().filename().string().starts_with("zorvante_")) std::filesystem::remove(entry.path());
      return shot;
    }
    ADD_FAILURE() << "no screenshot came of an F12";
    return std::nullopt;
  }

 private:
  // The next whole line the run has written to its error output, if there is one yet.
  std::optional<std::string> next_line() {
    char buffer[4096];
    for (ssize_t n; (n = pread(fileno(err_), buffer, sizeof buffer, off_t(read_))) > 0;) {
      said_.append(buffer, std::size_t(n));
      read_ += std::size_t(n);
    }
    const std::size_t end = said_.find('\n', line_start_);
    if (end == std::string::npos) return std::nullopt;
    std::string line = said_.substr(line_start_, end - line_start_);
    line_start_ = end + 1;
    return line;
  }

  std::filesystem::path shots_;
  std::filesystem::path frames_;
  std::FILE* err_;
  bool shown_ = false;  // the run's first frame is there
  std::string said_;    // what the error output held so far
  std::size_t read_ = 0, line_start_ = 0;
};

int WindowRun::run_with(char answer, const std::function<void(Person&)>& script) {
  prepare(answer);
  std::thread person([&] {
    Person someone(dir_, *options_.frames_dir, io_.err);
    script(someone);
  });
  const int status = go();
  run_ended_ = true;
  person.join();
  return status;
}

// A silent run of the real show in the window, driven by `script` from another thread; what the script's
// screenshots saw, for the test to check against the headless run.
class WindowSeeks : public WindowRun {
 protected:
  void SetUp() override {
    WindowRun::SetUp();
    if (IsSkipped()) return;
    watch_real_show();
    reference();  // before the window's run, so its time does not count against the script's waits
  }
  void drive(const std::function<void(Person&)>& script) {
    const int status = run_with('\r', [&](Person& someone) {
      script(someone);
      Person::close();
    });
    EXPECT_EQ(status, 0);
  }
  // Each screenshot shows the frame the headless run has under its number.
  static void expect_as_headless(const Person::Shot& shot) {
    const Reference& ref = reference();
    ASSERT_LT(shot.frame, ref.hashes.size());
    EXPECT_EQ(shot.hash, ref.hashes[shot.frame]) << "frame " << shot.frame;
  }
};

// Paused, each Right shows the next frame and each Left the one before, one a press however quickly they
// come; the frames before come by a seek, each the very frame of the headless run.
TEST_F(WindowSeeks, PausedEachPressIsOneFrameOnOrBack) {
  std::vector<std::optional<Person::Shot>> shots;
  drive([&](Person& v) {
    if (!v.screenshot()) return;  // the show is on the screen
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Person::key(SDLK_p);
    shots.push_back(v.screenshot());
    Person::key(SDLK_RIGHT);
    shots.push_back(v.screenshot());
    Person::key(SDLK_PERIOD);
    shots.push_back(v.screenshot());
    for (int i = 0; i < 3; ++i) Person::key(SDLK_RIGHT);
    shots.push_back(v.screenshot());
    Person::key(SDLK_LEFT);
    shots.push_back(v.screenshot());
    for (int i = 0; i < 9; ++i) Person::key(i % 2 ? SDLK_LEFT : SDLK_COMMA);
    shots.push_back(v.screenshot());
  });
  ASSERT_EQ(shots.size(), 6u);
  for (const auto& shot : shots) ASSERT_TRUE(shot);
  const uint64_t paused_at = shots[0]->frame;
  ASSERT_GE(paused_at, 10u);
  const uint64_t expected[] = {paused_at,     paused_at + 1, paused_at + 2,
                               paused_at + 5, paused_at + 4, paused_at - 5};
  for (std::size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(shots[i]->frame, expected[i]) << "screenshot " << i;
    expect_as_headless(*shots[i]);
  }
}

// Paused, Page Down and Page Up, End and Home seek within the run to the steps' first frames (Page Up within
// a step's first second to the step before), and each shows the headless run's frame there.
TEST_F(WindowSeeks, StepKeysHomeAndEndGoToTheStepsFirstFrames) {
  struct Press {
    SDL_Keycode key;
    int step;  // whose first frame comes
  };
  const Press presses[] = {{SDLK_PAGEDOWN, 3}, {SDLK_PAGEDOWN, 4}, {SDLK_PAGEUP, 3},  {SDLK_END, 13},
                           {SDLK_PAGEUP, 12},  {SDLK_HOME, 2},     {SDLK_PAGEDOWN, 3}};
  std::vector<std::optional<Person::Shot>> shots;
  drive([&](Person& v) {
    if (!v.screenshot()) return;
    Person::key(SDLK_p);
    for (const Press& p : presses) {
      Person::key(p.key);
      shots.push_back(v.screenshot());
    }
  });
  ASSERT_EQ(shots.size(), std::size(presses));
  for (std::size_t i = 0; i < shots.size(); ++i) {
    ASSERT_TRUE(shots[i]);
    EXPECT_EQ(shots[i]->frame, reference().step_first_frame[std::size_t(presses[i].step)]) << "press " << i;
    expect_as_headless(*shots[i]);
  }
}

// Where the picture lies in the window the run opened, to put the pointer on the overlay's dots as the
// window reads them back.
struct PictureInWindow {
  Placement at;
  static PictureInWindow now() {
    int w = 0, h = 0;
    // Each test's run opens a window of its own, with the next id; the ones before are closed.
    for (Uint32 id = 1; id < 1000; ++id)
      if (SDL_Window* window = SDL_GetWindowFromID(id)) SDL_GetWindowSize(window, &w, &h);
    return {place_picture(Scaling::sharp, Aspect::four_three, k_picture_width, k_picture_height, w, h)};
  }
  // The window pixel in the middle of dot (x, y), and the dot a window pixel lies in.
  int window_x(int dot) const { return at.x + (2 * dot + 1) * at.width / (2 * TextScreen::k_width); }
  int window_y(int dot) const { return at.y + (2 * dot + 1) * at.height / (2 * TextScreen::k_height); }
  int dot_x(int x) const { return (x - at.x) * TextScreen::k_width / at.width; }
};

// Paused, a click on the timeline goes to the frame under it, and a drag to where it is let go.
TEST_F(WindowSeeks, AClickOrADragOnTheTimelineGoesThere) {
  const int click = k_timeline_left + k_timeline_width / 2, drag_from = click + 100, drag_to = click - 200;
  std::vector<std::optional<Person::Shot>> shots;
  PictureInWindow picture;
  drive([&](Person& v) {
    if (!v.screenshot()) return;
    picture = PictureInWindow::now();
    const int y = picture.window_y(k_timeline_top + k_timeline_height / 2);
    Person::key(SDLK_p);
    Person::pointer(SDL_MOUSEMOTION, picture.window_x(click), y);
    Person::pointer(SDL_MOUSEBUTTONDOWN, picture.window_x(click), y);
    Person::pointer(SDL_MOUSEBUTTONUP, picture.window_x(click), y);
    shots.push_back(v.screenshot());
    Person::pointer(SDL_MOUSEBUTTONDOWN, picture.window_x(drag_from), y);
    for (int dot = drag_from; dot >= drag_to; dot -= 25) {
      Person::pointer(SDL_MOUSEMOTION, picture.window_x(dot), y);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Person::pointer(SDL_MOUSEBUTTONUP, picture.window_x(drag_to), y);
    shots.push_back(v.screenshot());
  });
  ASSERT_EQ(shots.size(), 2u);
  ASSERT_GT(picture.at.width, 0);
  const Timeline timeline({}, reference().hashes.size());
  const auto frame_under = [&](int dot) {
    return timeline.frame_at(picture.dot_x(picture.window_x(dot)) - k_timeline_left, k_timeline_width);
  };
  const uint64_t expected[] = {frame_under(click), frame_under(drag_to)};
  EXPECT_NEAR(double(expected[0]), double(reference().hashes.size()) / 2, 20.0) << "the middle of the show";
  for (std::size_t i = 0; i < shots.size(); ++i) {
    ASSERT_TRUE(shots[i]);
    EXPECT_EQ(shots[i]->frame, expected[i]) << "shot " << i;
    expect_as_headless(*shots[i]);
  }
}

// A run without a sound device plays silent and says so once, however often it seeks.
TEST_F(WindowRun, NoSoundDeviceIsSaidOnceWhateverTheSeeks) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::thread person([this] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!has_frame(0) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const SDL_Keycode key : {SDLK_PAGEDOWN, SDLK_PAGEDOWN, SDLK_HOME, SDLK_END}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Person::key(key);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Person::close();
  });
  EXPECT_EQ(run('2'), 0);  // the card at 220: the show has sound to play
  person.join();
  const std::string err = read_all(io_.err);
  std::size_t said = 0;
  for (std::size_t at = err.find("no sound device"); at != std::string::npos;
       at = err.find("no sound device", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << err;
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

// Runs with sound in the window from frame k_start on (the end of the tunnel and the band: each frame moves
// the picture and flips the page; the music plays), with the inspector; and the headless runs that say what
// the window has to show.
class WindowInspector : public WindowRun {
 protected:
  static constexpr uint64_t k_start = 4300;
  static constexpr uint16_t k_card = digit_key(2);  // the answer '2': the card at port 220

  void SetUp() override {
    WindowRun::SetUp();
    if (IsSkipped()) return;
    watch_real_show();
    options_.start_at = StartAt{k_startup_step, k_start};
  }
  // A headless run of the same show, to frame `end`: its frame hashes (one a line, from k_start).
  std::string headless_hashes(uint64_t end) const {
    Options headless = options_;
    headless.headless = true;
    headless.sound_key = k_card;
    headless.esc_at_frame = end;
    headless.screenshot_dir = ".";
    headless.frame_hashes_path = dir_ / "headless.txt";
    HostIo io{.out = std::tmpfile(), .err = std::tmpfile()};
    EXPECT_EQ(run_zorvante(headless, io), 0) << read_all(io.err);
    std::fclose(io.out);
    std::fclose(io.err);
    return read_file(dir_ / "headless.txt");
  }
  // The inspector's picture as a headless run writes it at frame `frame` (--inspect-at), PNG bytes.
  std::string headless_inspector(uint64_t frame) const {
    Options headless;
    headless.data = options_.data;
    headless.headless = true;
    headless.sound_key = k_card;
    headless.start_at = StartAt{k_startup_step, frame};
    headless.esc_at_frame = frame + 1;
    headless.inspect_at_frame = frame;
    headless.inspect_out = dir_ / "headless.png";
    HostIo io{.out = std::tmpfile(), .err = std::tmpfile()};
    EXPECT_EQ(run_zorvante(headless, io), 0) << read_all(io.err);
    std::fclose(io.out);
    std::fclose(io.err);
    return read_file(dir_ / "headless.png");
  }
};

// I opens the inspector in place of the picture and closes it again; a screenshot with it open also holds
// its picture, which is the headless --inspect-at picture of the frame on the screen: while playing (a later
// frame each time); opened while paused, when the machine has run on past the frame on the screen to the
// frames made ahead for the sound; one frame on; one frame back, a seek.
TEST_F(WindowInspector, ItIsOfTheFrameOnTheScreenPlayingAndPaused) {
  std::vector<std::optional<Person::Shot>> shots;
  const int status = run_with('2', [&](Person& v) {
    const auto take = [&] { shots.push_back(v.screenshot()); };
    take();
    Person::key(SDLK_i);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    take();
    // A later frame, however slowly a loaded machine plays.
    std::optional<Person::Shot> later;
    for (int i = 0; i < 20 && shots.back() && (!later || later->frame <= shots.back()->frame); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      later = v.screenshot();
    }
    shots.push_back(later);
    // Closed, the window shows frames by the clock again, with frames made ahead for the
    // sound.
    Person::key(SDLK_i);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Person::key(SDLK_p);
    take();
    Person::key(SDLK_i);
    take();
    Person::key(SDLK_RIGHT);
    take();
    Person::key(SDLK_LEFT);
    Person::key(SDLK_LEFT);
    take();
    Person::key(SDLK_i);
    take();
    Person::close();
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(shots.size(), 8u);
  for (const auto& shot : shots) ASSERT_TRUE(shot);
  const uint64_t paused_at = shots[3]->frame;
  EXPECT_GT(shots[2]->frame, shots[1]->frame) << "the inspector follows the show";
  const uint64_t expected[] = {paused_at, paused_at + 1, paused_at - 1, paused_at - 1};
  for (std::size_t i = 4; i < shots.size(); ++i)
    EXPECT_EQ(shots[i]->frame, expected[i - 4]) << "screenshot " << i;
  std::vector<std::string> hashes;
  {
    std::istringstream lines(headless_hashes(paused_at + 2));
    for (std::string line; std::getline(lines, line);) hashes.push_back(line);
  }
  for (std::size_t i = 0; i < shots.size(); ++i) {
    ASSERT_GE(shots[i]->frame, k_start);
    ASSERT_LT(shots[i]->frame - k_start, hashes.size());
    EXPECT_EQ(shots[i]->hash, hashes[shots[i]->frame - k_start]) << "screenshot " << i;
    const bool open = i == 1 || i == 2 || (i >= 4 && i <= 6);
    if (!open) {
      EXPECT_TRUE(shots[i]->inspector.empty()) << "screenshot " << i << ": the inspector is closed";
      continue;
    }
    ASSERT_FALSE(shots[i]->inspector.empty()) << "screenshot " << i << ": no inspector";
    EXPECT_TRUE(shots[i]->inspector == headless_inspector(shots[i]->frame))
        << "screenshot " << i << ", frame " << shots[i]->frame;
  }
}

// A run with the inspector open from its first screenshot on to the ESC that ends it lists the very frame
// hashes of the headless run.
TEST_F(WindowInspector, OpenItChangesNoFrame) {
  constexpr uint64_t k_end = k_start + 300;
  options_.esc_at_frame = k_end;
  options_.frame_hashes_path = dir_ / "window.txt";
  std::optional<Person::Shot> shot;
  const int status = run_with('2', [&](Person& someone) {
    if (!someone.screenshot()) return;
    Person::key(SDLK_i);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shot = someone.screenshot();
    // A key the show does not take, until the exit message is there to end.
    while (!run_ended_) {
      Person::key(SDLK_F2);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(shot);
  EXPECT_FALSE(shot->inspector.empty()) << "the inspector was not open";
  EXPECT_TRUE(shot->inspector == headless_inspector(shot->frame)) << "frame " << shot->frame;
  const std::string window = read_file(dir_ / "window.txt"), expected = headless_hashes(k_end);
  // Up to the ESC at least; the show ends a little after it.
  EXPECT_GE(std::count(expected.begin(), expected.end(), '\n'), int64_t(k_end - k_start + 1));
  EXPECT_TRUE(window == expected) << "the window's frame hashes differ from the headless run's";
}

}  // namespace
}  // namespace zorvante
