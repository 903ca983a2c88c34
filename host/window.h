#pragma once
// The live picture: an SDL2 window showing the 320x200 frame at 4:3 (each pixel 1.2 times as tall as wide),
// resizable, with F11 or Alt+Enter for full screen; and the pacing of the emulated refresh against the host
// clock.
#include <chrono>
#include <cstdint>
#include <string>

#include "host/options.h"
#include "platform/vga.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace zorvante {

// Where a 320x200 picture lands in an output of width x height pixels.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
};
// sharp and nearest fill the largest 4:3 rectangle; integer uses whole multiples (k wide, round(1.2 k) tall).
Placement place_picture(Scaling scaling, int output_width, int output_height);

struct WindowEvents {
  bool esc_down = false;
  bool esc_up = false;
  bool close = false;  // the window's close button (or the desktop's quit)
};

class Window {
 public:
  // Opens the window; throws std::runtime_error with SDL's reason when it cannot.
  Window(Scaling scaling, bool fullscreen);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles what the desktop sent since the last call (resizes, full screen toggles) and reports ESC and
  // close.
  WindowEvents poll();
  // Shows the frame (every second scanline, DAC colours).
  void present(const VgaFrame& frame);

 private:
  void toggle_fullscreen();
  void update_layout();

  Scaling scaling_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;  // sharp: the picture at whole multiples, smoothed to the last step
  int prescale_x_ = 0, prescale_y_ = 0;
  int output_width_ = 0, output_height_ = 0;
  Placement placement_;
  bool layout_dirty_ = true;
};

// Holds the emulated refresh to the host clock: the emulation may run ahead by at most a frame, when it falls
// behind the picture is not shown until it has caught up; its own virtual time is never slowed. After a long
// stall (a window drag, a suspended laptop) it takes the present moment as the new start instead of racing.
class FramePacer {
 public:
  static constexpr std::chrono::nanoseconds k_frame{14'268'299};  // 449 lines of 800 dots at 25.175 MHz
  static constexpr std::chrono::milliseconds k_stall{250};

  // Waits until the refresh at virtual time `frame_ns` is due; returns whether to show it.
  bool pace(int64_t frame_ns);

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point start_wall_;
  int64_t start_virtual_ns_ = 0;
};

// Whether SDL can reach a display; on failure `error` gets SDL's reason.
bool init_video(std::string& error);
void quit_video();

}  // namespace zorvante
