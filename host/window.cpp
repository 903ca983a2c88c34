/*
 * Draws 320x200 palette frames into a resizable SDL window and holds them to the host clock.
 * Resizes and full-screen toggles only mark the layout stale; the next present() runs
 * update_layout(), which gets the picture's rectangle from place_picture() and, for sharp scaling,
 * sizes an intermediate texture. present() turns the frame's bytes into colours in picture_,
 * passes them through the intermediate texture when there is one, and draws the result between
 * black bars. FramePacer shares no state with the window: it sleeps until a refresh is due and
 * tells its caller whether to show it.
 */
#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/icon.h"

namespace zorvante {

namespace {

constexpr int k_width = 320;
constexpr int k_height = 200;
// 4:3 on a 320x200 picture: 320 x 240 square pixels.
constexpr int k_aspect_width = 4;
constexpr int k_aspect_height = 3;

std::runtime_error sdl_error(const char* what) {
  return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// The icon the desktop files install, drawn at the size window managers ask for most. Without it the window
// keeps the desktop's default icon; nothing else depends on it.
void set_icon(SDL_Window* window) {
  constexpr int k_icon_size = 64;
  std::vector<uint8_t> pixels = draw_icon(k_icon_size);
  // The surface borrows `pixels` (256 bytes a row) rather than copying them, so it must be freed
  // before the vector goes out of scope.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), k_icon_size, k_icon_size, 32,
                                                         4 * k_icon_size, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

// With integer scaling on 1920x1080, k = 4 gives 1280x1000 and k = 5 would need 1200 lines, so the
// picture lands at (320, 40). k starts at 1, so an output smaller than 320x200 crops the picture.
// The other modes compare w * 3 with h * 4: 1920x1080 is wider than 4:3, so the height rules and
// the picture is 1440x1080 at x = 240.
Placement place_picture(Scaling scaling, int w, int h) {
  Placement p;
  if (scaling == Scaling::integer) {
    int k = 1;
    while (k_width * (k + 1) <= w && k_height * int(std::lround(1.2 * (k + 1))) <= h) ++k;
    p.width = k_width * k;
    p.height = k_height * int(std::lround(1.2 * k));
  } else if (int64_t(w) * k_aspect_height <= int64_t(h) * k_aspect_width) {
    p.width = w;
    p.height = w * k_aspect_height / k_aspect_width;
  } else {
    p.height = h;
    p.width = h * k_aspect_width / k_aspect_height;
  }
  p.x = (w - p.width) / 2;
  p.y = (h - p.height) / 2;
  return p;
}

bool init_video(std::string& error) {
  const bool chosen = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
  const bool x11 = SDL_getenv("DISPLAY") != nullptr;
  const bool wayland = SDL_getenv("WAYLAND_DISPLAY") != nullptr;
  if (!chosen && !x11 && !wayland) {
    error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  // An X desktop without Wayland: ask X only, so a failing Wayland probe prints nothing of its own.
  if (!chosen && !wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // With no desktop reachable SDL falls back to drawing into memory; nobody would see that window. Only a
  // user who asks for such a driver by name gets it.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // The initialisation itself succeeded here, so it is undone before reporting failure: a false
  // return leaves no video subsystem for the caller to quit.
  if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY")
                ? "the desktop did not answer"
                : "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  return true;
}

void quit_video() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Window::Window(Scaling scaling, bool fullscreen) : scaling_(scaling) {
  // A comfortable start: three times 320x240, smaller when the desktop is.
  int w = 3 * 320, h = 3 * 240;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Steps down by 320x240 until the window takes at most nine tenths of the usable desktop: on
    // 1366x768 the limits are 1229 and 691, so 960x720 becomes 640x480. 320 wide is the floor.
    while (w > 320 && (w > usable.w * 9 / 10 || h > usable.h * 9 / 10)) {
      w -= 320;
      h -= 240;
    }
  }
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Zorvante", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) throw sdl_error("cannot open a window");
  set_icon(window_);
  SDL_SetWindowMinimumSize(window_, 320, 240);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  // Any renderer will do when there is no accelerated one with vsync. SDL_RenderPresent() may then
  // return without waiting for the display.
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  // The destructor does not run for a constructor that throws, so each failure from here on
  // destroys by hand what was already made.
  if (!renderer_) {
    SDL_DestroyWindow(window_);
    throw sdl_error("cannot draw into the window");
  }
  picture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, k_width, k_height);
  if (!picture_) {
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    throw sdl_error("cannot make the picture's texture");
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  if (fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

// Textures go before the renderer, since destroying a renderer frees the textures that belong to
// it.
Window::~Window() {
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  SDL_DestroyTexture(picture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

void Window::toggle_fullscreen() {
  const bool is_fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, is_fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(is_fullscreen ? SDL_ENABLE : SDL_DISABLE);
  layout_dirty_ = true;
}

WindowEvents Window::poll() {
  WindowEvents e;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        e.close = true;
        break;
      case SDL_KEYDOWN:
        // Key repeat is filtered out, so holding ESC reports one press. A press and a release
        // handled in the same call set both flags, and their order is lost.
        if (event.key.keysym.sym == SDLK_ESCAPE && !event.key.repeat) e.esc_down = true;
        if (!event.key.repeat && (event.key.keysym.sym == SDLK_F11 ||
                                  (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT))))
          toggle_fullscreen();
        break;
      case SDL_KEYUP:
        if (event.key.keysym.sym == SDLK_ESCAPE) e.esc_up = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) layout_dirty_ = true;
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        layout_dirty_ = true;
        // Clearing the pointer also defeats the early return in update_layout(), which would
        // otherwise keep the old texture whenever the multiples had not changed.
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        prescaled_ = nullptr;
        break;
      default:
        break;
    }
  }
  return e;
}

void Window::update_layout() {
  layout_dirty_ = false;
  SDL_GetRendererOutputSize(renderer_, &output_width_, &output_height_);
  placement_ = place_picture(scaling_, output_width_, output_height_);
  // The other modes never make an intermediate texture, and neither does sharp on a renderer
  // without render targets; present() then draws picture_ directly, with nearest scaling.
  if (scaling_ != Scaling::sharp || !SDL_RenderTargetSupported(renderer_)) return;
  // Whole multiples at least as large as the picture's place, so the smooth last step only ever shrinks a
  // little and each pixel keeps crisp edges one output pixel wide.
  const int kx = std::max(1, (placement_.width + k_width - 1) / k_width);
  // Rounded up: a place of 1440x1080 gives kx = 5 and ky = 6, a 1600x1200 texture that is then
  // shrunk to fit.
  const int ky = std::max(1, (placement_.height + k_height - 1) / k_height);
  if (prescaled_ && kx == prescale_x_ && ky == prescale_y_) return;
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, k_width * kx,
                                 k_height * ky);
  if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
  prescale_x_ = kx;
  prescale_y_ = ky;
}

void Window::present(const VgaFrame& frame) {
  if (layout_dirty_) update_layout();
  std::array<uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // Scales a DAC level of 0 to 63 up to 0 to 255, rounded to nearest: 63 gives 255, and 32 gives
    // (8160 + 31) / 63 = 130.
    const auto c = [&](std::size_t k) { return uint32_t((frame.dac[3 * i + k] * 255 + 31) / 63); };
    colours[i] = 0xFF000000u | c(0) << 16 | c(1) << 8 | c(2);
  }
  void* pixels = nullptr;
  int pitch = 0;
  // The frame is dropped and the window keeps the last one shown.
  if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < k_height; ++y) {
    // The pitch is in bytes and may exceed 4 * 320, so rows are stepped on the byte pointer before
    // the cast.
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    const uint8_t* in = frame.pixels.data() + 2 * y * VgaFrame::k_width;
    for (int x = 0; x < k_width; ++x) out[x] = colours[in[x]];
  }
  SDL_UnlockTexture(picture_);

  const SDL_Rect dest{placement_.x, placement_.y, placement_.width, placement_.height};
  SDL_Texture* source = picture_;
  // The target must go back to the window before the final copy. If it cannot be set, the picture
  // is drawn straight from picture_.
  if (prescaled_ && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    source = prescaled_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // SDL does not keep the back buffer's contents after a present, so the bars are painted again
  // for each frame.
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

bool FramePacer::pace(int64_t frame_ns) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  if (!started_) {
    started_ = true;
    start_wall_ = now;
    start_virtual_ns_ = frame_ns;
    return true;
  }
  // Measured from the fixed start rather than from the previous frame, so a sleep that overruns
  // does not add up over the run.
  const Clock::time_point due = start_wall_ + std::chrono::nanoseconds(frame_ns - start_virtual_ns_);
  if (now < due) {
    std::this_thread::sleep_until(due);
    return true;
  }
  const auto late = now - due;
  // Moving the start by the whole delay makes this frame due exactly now: after a 300 ms stall the
  // next one is due one refresh later, not 300 ms ago.
  if (late > k_stall) {
    start_wall_ += late;
    return true;
  }
  // A frame 10 ms late is still shown; one 20 ms late is skipped, which saves the drawing time and
  // lets the emulation catch up.
  return late < k_frame;
}

}  // namespace zorvante
