#pragma once
// The live picture: an SDL2 window showing either the show's 320x200 frames or the 720x400 text screen, at
// 4:3 (the monitor of the time) or with square pixels, resizable, F11 or Alt+Enter for full screen; with the
// front end's own text (the key list, the info line) laid over the picture and never into it.
#include <cstdint>
#include <string>
#include <vector>

#include "host/options/options.h"
#include "platform/vga.h"
#include "session/text_screen.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace zorvante {

// Where a source of source_width x source_height pixels lands in an output of width x height pixels.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
};
// sharp and nearest fill the largest rectangle of the aspect; integer uses whole multiples (k wide and the
// nearest whole number to k times the pixel's height-to-width ratio tall: 1.2 for 320x200 at 4:3).
Placement place_picture(Scaling scaling, Aspect aspect, int source_width, int source_height, int output_width,
                        int output_height);

// The keys the front end acts on; every key also has the key word a PC keyboard would give it.
enum class HostKey : uint8_t {
  other,
  escape,
  help,        // F1
  screenshot,  // F12
  info,        // Tab
  pause,       // P or Pause
  step,        // Right or '.'
  next_step,   // Page Down
  back_step,   // Page Up
  aspect,      // A
};

struct KeyPress {
  HostKey key = HostKey::other;
  uint16_t bios_key = 0;  // scan code << 8 | character, 0 for a key the PC did not have
};

struct WindowEvents {
  std::vector<KeyPress> presses;  // key downs, no auto-repeats
  bool esc_up = false;
  bool close = false;  // the window's close button (or the desktop's quit)
};

// Text over the picture: one line along its top, or a box in its middle.
struct Overlay {
  std::string top_line;
  std::vector<std::string> box;
};

class Window {
 public:
  // Opens the window; throws std::runtime_error with SDL's reason when it cannot.
  Window(Scaling scaling, Aspect aspect, bool fullscreen, const ConsoleFont& font);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles what the desktop sent since the last call (resizes, full screen toggles) and reports keys and
  // close.
  WindowEvents poll();

  // What the next present() shows: a show frame (its 320x200 picture, DAC colours) or the text screen.
  void set_picture(const VgaFrame& frame);
  void set_text(const TextScreen& screen);
  void set_overlay(const Overlay& overlay);
  // Draws and presents; with vsync it returns at the display's next refresh.
  void present();

  Aspect aspect() const { return aspect_; }
  void set_aspect(Aspect aspect);
  // Whether presents wait for the refresh, and the refresh rate the desktop reports (0: it does not say).
  bool vsync() const { return vsync_; }
  int reported_refresh_hz() const;

 private:
  struct Source {
    SDL_Texture* texture = nullptr;
    SDL_Texture* prescaled = nullptr;  // sharp: the source at whole multiples, smoothed to the last step
    int width = 0, height = 0;
    int prescale_x = 0, prescale_y = 0;
  };
  void release();
  void toggle_fullscreen();
  void update_layout();
  void update_prescale(Source& source, const Placement& placement);
  void draw_overlay();

  Scaling scaling_;
  Aspect aspect_;
  const ConsoleFont& font_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Source picture_;
  Source text_;
  SDL_Texture* overlay_texture_ = nullptr;
  Source* showing_ = nullptr;
  Overlay overlay_;
  bool overlay_dirty_ = true;
  int output_width_ = 0, output_height_ = 0;
  bool layout_dirty_ = true;
  bool vsync_ = false;
};

// Whether SDL can reach a display; on failure `error` gets SDL's reason.
bool init_video(std::string& error);
void quit_video();

}  // namespace zorvante
