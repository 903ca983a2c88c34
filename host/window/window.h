#pragma once
// The live picture: an SDL2 window showing the show's 320x200 frames, the 720x400 text screen or the
// inspector's 1280x960 picture, at 4:3 (the monitor of the time) or, frames and text, with square pixels,
// resizable, F11 or Alt+Enter for full screen; with the front end's own text (the key list, the info line)
// laid over the picture and never into it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/options/options.h"
#include "platform/vga.h"
#include "session/inspector_view.h"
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

// A key pressed (or ESC released): the name the viewer's controls know it by (session/controls.h: "Right",
// "PageDown", "P", ...; "Escape" for ESC, "" for a key they do not know), and the key word a PC keyboard
// would give for it.
struct KeyPress {
  std::string_view name;
  uint16_t bios_key = 0;  // scan code << 8 | character, 0 for a key the PC did not have
  bool release = false;   // ESC let go: the PC sees the break code too
};

// The mouse (or a finger) over the picture, in the overlay's dots: 720x400 laid over the picture wherever
// it is shown (a point beside the picture lies outside 0..719 and 0..399). The point in the window's own
// coordinates goes along, for Window::picture_point.
struct PointerEvent {
  enum class Kind : uint8_t { move, down, up };
  Kind kind = Kind::move;
  int x = 0, y = 0;
  int window_x = 0, window_y = 0;
};

// A pixel of what the window shows, in that picture's own pixels.
struct PicturePoint {
  int x = 0, y = 0;
};

// Key downs (no auto-repeats) and ESC's release; the pointer's moves and the left button's presses and
// releases: in the order they came.
using WindowInput = std::variant<KeyPress, PointerEvent>;

struct WindowEvents {
  std::vector<WindowInput> inputs;
  bool close = false;  // the window's close button (or the desktop's quit)
};

// The timeline along the bottom of the picture, in the overlay's dots: its bar, and the band above it a
// click or a drag takes.
inline constexpr int k_timeline_left = 24;
inline constexpr int k_timeline_width = 672;
inline constexpr int k_timeline_top = 378;
inline constexpr int k_timeline_height = 8;
inline constexpr int k_timeline_band_top = 352;

// What the timeline shows, in dots from the bar's left end.
struct TimelineOverlay {
  std::vector<int> ticks;  // each step's first frame
  int played = 0;          // the bar is filled up to here: the frame on screen
  std::string label;       // "0:53.80 / 1:42.44"
  std::string hover;       // the step under the pointer ("" when it is not over the bar)
  int hover_x = 0;
  friend bool operator==(const TimelineOverlay&, const TimelineOverlay&) = default;
};

// Text over the picture: one line along its top, or a box in its middle, and one line at its bottom left
// (what the pointer is over in the inspector).
struct Overlay {
  std::string top_line;
  std::string bottom_line;
  std::vector<std::string> box;
  std::optional<TimelineOverlay> timeline;
  friend bool operator==(const Overlay&, const Overlay&) = default;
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

  // What the next present() shows: a show frame (its 320x200 picture, DAC colours), the text screen or the
  // inspector's picture (inspector_layout::k_width x k_height, always at 4:3, filling the most of the window
  // that shape allows).
  void set_picture(const VgaFrame& frame);
  void set_text(const TextScreen& screen);
  // False when the window has no texture for it: it then shows what it showed before.
  bool set_inspector(const RgbaImage& image);
  void set_overlay(const Overlay& overlay);
  // Draws and presents; with vsync it returns at the display's next refresh.
  void present();

  Aspect aspect() const { return aspect_; }
  void set_aspect(Aspect aspect);
  void toggle_fullscreen();
  // Full screen hides the pointer; the front end shows it while it has something to point at.
  void show_pointer(bool shown);
  // The pixel of what is shown under a point of the window (a PointerEvent's window_x, window_y), in the
  // picture's own pixels: 320x200, 720x400 or the inspector's 1280x960; nullopt beside it.
  std::optional<PicturePoint> picture_point(int window_x, int window_y);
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
  void update_layout();
  // Where the picture (the text screen, the inspector) lies in the window's output.
  Placement placement() const;
  Placement placement_of(const Source& source) const;
  // A point of the window in the output's pixels (more of them on a high-density screen).
  std::pair<int64_t, int64_t> output_point(int window_x, int window_y);
  PointerEvent pointer_event(PointerEvent::Kind kind, int window_x, int window_y);
  void update_prescale(Source& source, const Placement& placement);
  void draw_overlay();

  Scaling scaling_;
  Aspect aspect_;
  const ConsoleFont& font_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Source picture_;
  Source text_;
  Source inspector_;  // made when first shown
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
