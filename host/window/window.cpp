/*
 * Opens an SDL window and draws one of three sources into it: the emulated picture, the text
 * screen or the inspector, with an overlay on top. init_video has to succeed before a Window is
 * made. The set_ methods fill a streaming texture and point showing_ at it, and nothing reaches
 * the screen until present() scales that source into its Placement and copies the overlay over the
 * same rectangle. poll() drains SDL's events into an ordered list of inputs and turns pointer
 * positions back through that Placement. Resizes and similar changes just set layout_dirty_, and
 * the output size is read again when next needed.
 */
#include "host/window/window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/system/sdl_library.h"
#include "host/window/icon.h"
#include "session/picture.h"

namespace zorvante {

namespace {

// The text screen's colours: light grey on black, DOS's default attribute 07h.
constexpr uint32_t k_text_foreground = 0xFFAAAAAA;
constexpr uint32_t k_text_background = 0xFF000000;
// The front end's own text: bright on a dark veil that leaves the picture visible.
constexpr uint32_t k_overlay_text = 0xFFFFFF55;
// The alpha byte C8h is 200 of 255, so the veil hides about 78 percent of the picture under it.
constexpr uint32_t k_overlay_veil = 0xC8000000;
// One dot for each bit of a glyph row's byte; draw_overlay's text loop relies on the two being
// equal.
constexpr int k_overlay_cell_width = 8;
// The timeline: the part still to come, and the marks of the steps' starts.
constexpr uint32_t k_timeline_rest = 0xFF606060;
constexpr uint32_t k_timeline_tick = 0xFFFFFFFF;

// Call it right after the SDL call that failed: SDL_GetError holds the latest error, and a later
// SDL call may replace it.
std::runtime_error sdl_error(const char* what) {
  return std::runtime_error(std::string(what) + ": " + sdl().SDL_GetError());
}

// The icon the desktop files install, drawn at the size window managers ask for most. Without it the window
// keeps the desktop's default icon; nothing else depends on it.
void set_icon(SDL_Window* window) {
  constexpr int k_icon_size = 64;
  std::vector<uint8_t> pixels = draw_icon(k_icon_size);
  // The surface borrows the vector's memory instead of copying it, so `pixels` has to outlive the
  // surface. SDL_SetWindowIcon keeps a copy of its own, which is why the surface can be freed at
  // once.
  SDL_Surface* icon = sdl().SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), k_icon_size, k_icon_size, 32,
                                                               4 * k_icon_size, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  sdl().SDL_SetWindowIcon(window, icon);
  sdl().SDL_FreeSurface(icon);
}

// The key word a PC keyboard gives for the key, for the sound-setup question (US layout, no shift).
uint16_t bios_key_of(const SDL_Keysym& k) {
  // Scan code in the high byte, character in the low byte, as the BIOS keyboard service returns
  // them: A without shift is 1E61h, the digit 1 is 0231h.
  const auto word = [](int scan, int character) { return uint16_t(scan << 8 | character); };
  constexpr std::array<uint8_t, 10> k_digit_scan = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                                    0x06, 0x07, 0x08, 0x09, 0x0A};
  // The table is indexed by the digit itself, and 0 comes first although its key sits after 9 on
  // the keyboard, hence 0Bh at index 0.
  if (k.sym >= SDLK_0 && k.sym <= SDLK_9) return word(k_digit_scan[size_t(k.sym - SDLK_0)], k.sym);
  // SDL numbers the keypad as 1 to 9 and then 0, so keypad 0 cannot be part of this range and has
  // its own case below.
  if (k.sym >= SDLK_KP_1 && k.sym <= SDLK_KP_9) {
    const int d = k.sym - SDLK_KP_1 + 1;
    return word(k_digit_scan[size_t(d)], '0' + d);
  }
  switch (k.sym) {
    case SDLK_KP_0:
      return word(0x0B, '0');
    case SDLK_SPACE:
      return word(0x39, ' ');
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return word(0x1C, 0x0D);
    case SDLK_ESCAPE:
      return word(0x01, 0x1B);
    case SDLK_TAB:
      return word(0x0F, 0x09);
    case SDLK_BACKSPACE:
      return word(0x0E, 0x08);
    default:
      break;
  }
  // Function keys have no character, so the low byte stays 0: F1 is 3B00h and F10 is 4400h. F11
  // and F12 fall through to the 0 at the end.
  if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) return word(0x3B + (k.sym - SDLK_F1), 0);
  if (k.sym >= SDLK_a && k.sym <= SDLK_z) {
    // Scan codes of the letter rows, a..z.
    constexpr std::array<uint8_t, 26> k_letter_scan = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return word(k_letter_scan[size_t(k.sym - SDLK_a)], int(k.sym));
  }
  if (k.sym == SDLK_PERIOD) return word(0x34, '.');
  // 0 means that the key has no word here; poll() still reports the press, with whatever name
  // key_name_of gives it.
  return 0;
}

// The name the viewer's controls know the key by; "Escape" for ESC, which goes to the PC.
std::string_view key_name_of(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_ESCAPE:
      return "Escape";
    case SDLK_p:
      return "P";
    case SDLK_PAUSE:
      return "Pause";
    case SDLK_RIGHT:
      return "Right";
    case SDLK_LEFT:
      return "Left";
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD:
      return ".";
    case SDLK_COMMA:
    case SDLK_KP_COMMA:
      return ",";
    case SDLK_PAGEDOWN:
      return "PageDown";
    case SDLK_PAGEUP:
      return "PageUp";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_F1:
      return "F1";
    case SDLK_F11:
      return "F11";
    case SDLK_F12:
      return "F12";
    case SDLK_TAB:
      return "Tab";
    case SDLK_a:
      return "A";
    case SDLK_i:
      return "I";
    case SDLK_RETURN:
      // Alt+Enter is full screen, as F11.
      return (k.mod & KMOD_ALT) ? "F11" : "";
    default:
      return "";
  }
}

// The pixel of a sw x sh picture placed at `p` under output pixel (x, y).
std::optional<PicturePoint> point_in_picture(const Placement& p, int sw, int sh, int64_t x, int64_t y) {
  // The size test comes first because the division below needs a width and height above 0. The
  // right and bottom edges are exclusive, which keeps the result below sw and sh: 320 pixels
  // placed at x 240, 1440 wide, give 1439 * 320 / 1440 = 319 for the last column, x 1679.
  if (p.width <= 0 || p.height <= 0 || x < p.x || y < p.y || x >= p.x + p.width || y >= p.y + p.height)
    return std::nullopt;
  return PicturePoint{int((x - p.x) * sw / p.width), int((y - p.y) * sh / p.height)};
}

}  // namespace

// Fits a sw x sh source into a w x h output and centres it. Integer scaling takes whole multiples;
// the other modes fill the output in one direction and keep the shape in the other. In a 1920x1080
// output a 4:3 picture is limited by height, since 1920 * 3 is more than 1080 * 4: it becomes
// 1440x1080 at x 240, y 0.
Placement place_picture(Scaling scaling, Aspect aspect, int sw, int sh, int w, int h) {
  // The shape of the whole picture on screen.
  const int64_t aw = aspect == Aspect::four_three ? 4 : sw;
  const int64_t ah = aspect == Aspect::four_three ? 3 : sh;
  Placement p;
  if (scaling == Scaling::integer) {
    // One source pixel's height for a width of 1.
    const double pixel_height = double(ah) * sw / (double(aw) * sh);
    // Height for a width factor of k, rounded to a whole multiple of the source's rows. For
    // 320x200 shown as 4:3 pixel_height is 1.2, so k = 3 gives 3.6, rounded to 4, and 800 rows.
    const auto tall = [&](int k) { return sh * std::max(1, int(std::lround(pixel_height * k))); };
    // k starts at 1 and grows while the next size still fits. For 320x200 in 1920x1080 it stops at
    // 4, 1280x1000, because k = 5 would need 1200 rows. An output smaller than the source still
    // gets k = 1.
    int k = 1;
    while (sw * (k + 1) <= w && tall(k + 1) <= h) ++k;
    p.width = sw * k;
    p.height = tall(k);
  } else if (int64_t(w) * ah <= int64_t(h) * aw) {
    p.width = w;
    p.height = int(w * ah / aw);
  } else {
    p.height = h;
    p.width = int(h * aw / ah);
  }
  // Negative when integer scaling at k = 1 is larger than the output; the picture is then cut
  // evenly on both sides.
  p.x = (w - p.width) / 2;
  p.y = (h - p.height) / 2;
  return p;
}

// Loads SDL and starts its video part. On false `error` says why and video is not left running, so
// quit_video belongs to a successful call alone.
bool init_video(std::string& error) {
  if (!load_sdl(error)) return false;
  const bool chosen = sdl().SDL_getenv("SDL_VIDEODRIVER") != nullptr;
  const bool x11 = sdl().SDL_getenv("DISPLAY") != nullptr;
  const bool wayland = sdl().SDL_getenv("WAYLAND_DISPLAY") != nullptr;
  // Tested before SDL starts, so a session without a desktop gets this message instead of SDL's
  // own fallback. A driver named in SDL_VIDEODRIVER skips the test.
  if (!chosen && !x11 && !wayland) {
    error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  // An X desktop without Wayland: ask X only, so a failing Wayland probe prints nothing of its own.
  if (!chosen && !wayland) sdl().SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = sdl().SDL_GetError();
    return false;
  }
  // With no desktop reachable SDL falls back to drawing into memory; nobody would see that window. Only a
  // user who asks for such a driver by name gets it.
  const std::string driver = sdl().SDL_GetCurrentVideoDriver() ? sdl().SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !sdl().SDL_getenv("SDL_VIDEODRIVER")) {
    sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = sdl().SDL_getenv("DISPLAY") || sdl().SDL_getenv("WAYLAND_DISPLAY")
                ? "the desktop did not answer"
                : "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  return true;
}

// Undoes a successful init_video. Every Window has to be gone by then: shutting video down
// destroys SDL's windows, and a Window destroyed later would release dead handles.
void quit_video() {
  sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Window::Window(Scaling scaling, Aspect aspect, bool fullscreen, const ConsoleFont& font)
    : scaling_(scaling), aspect_(aspect), font_(font) {
  // A comfortable start: three times 320x240, smaller when the desktop is.
  int w = 3 * 320, h = 3 * 240;
  SDL_Rect usable{};
  if (sdl().SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Steps down by 320x240 until the window fits in nine tenths of the usable desktop, with
    // 320x240 as the floor. A desktop of 1366x728 allows 1229x655, so 960x720 is too tall and
    // 640x480 is taken.
    while (w > 320 && (w > usable.w * 9 / 10 || h > usable.h * 9 / 10)) {
      w -= 320;
      h -= 240;
    }
  }
  // With high DPI allowed, the output can have more pixels than the window has coordinates;
  // output_point converts between the two.
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = sdl().SDL_CreateWindow("Zorvante", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) throw sdl_error("cannot open a window");
  set_icon(window_);
  sdl().SDL_SetWindowMinimumSize(window_, 320, 240);
  // Three tries, each asking for less: accelerated with vsync, then any renderer with vsync, then
  // any at all.
  renderer_ = sdl().SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = sdl().SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = sdl().SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    sdl().SDL_DestroyWindow(window_);
    throw sdl_error("cannot draw into the window");
  }
  // Asks the renderer what it really got, since the attempts above may have ended without vsync.
  SDL_RendererInfo info{};
  if (sdl().SDL_GetRendererInfo(renderer_, &info) == 0)
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  // The source textures are rewritten by the set_ methods, hence streaming, and nearest keeps
  // their pixels sharp when they are scaled directly. The inspector's texture is not made here but
  // at the first set_inspector.
  const auto make = [&](Source& s, int sw, int sh) {
    s.width = sw;
    s.height = sh;
    s.texture =
        sdl().SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, sw, sh);
    if (s.texture) sdl().SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeNearest);
    return s.texture != nullptr;
  };
  overlay_texture_ = sdl().SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             TextScreen::k_width, TextScreen::k_height);
  if (!make(picture_, k_picture_width, k_picture_height) ||
      !make(text_, TextScreen::k_width, TextScreen::k_height) || !overlay_texture_) {
    // The message is built before release(), whose SDL calls could replace the error text.
    const std::runtime_error e = sdl_error("cannot make the picture's texture");
    // A constructor that throws never gets its destructor run, so what has been made so far is
    // released by hand.
    release();
    throw e;
  }
  // Blending lets the overlay's transparent dots show the picture; without it the overlay would
  // cover everything with black.
  sdl().SDL_SetTextureBlendMode(overlay_texture_, SDL_BLENDMODE_BLEND);
  sdl().SDL_SetTextureScaleMode(overlay_texture_, SDL_ScaleModeLinear);
  if (fullscreen) sdl().SDL_ShowCursor(SDL_DISABLE);
  sdl().SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl().SDL_RenderClear(renderer_);
  sdl().SDL_RenderPresent(renderer_);
}

Window::~Window() {
  release();
}

// Textures go before their renderer and the renderer before its window: destroying a renderer
// frees its textures, and their handles would be dead afterwards. Each pointer is cleared, so a
// part that was never made or is already released is skipped.
void Window::release() {
  for (Source* s : {&picture_, &text_, &inspector_}) {
    if (s->prescaled) sdl().SDL_DestroyTexture(s->prescaled);
    if (s->texture) sdl().SDL_DestroyTexture(s->texture);
    s->prescaled = s->texture = nullptr;
  }
  if (overlay_texture_) sdl().SDL_DestroyTexture(overlay_texture_);
  overlay_texture_ = nullptr;
  if (renderer_) sdl().SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (window_) sdl().SDL_DestroyWindow(window_);
  window_ = nullptr;
}

// Returns 0 when the rate is unknown, either because a query failed or because SDL reports no rate
// for the mode; callers have to handle that.
int Window::reported_refresh_hz() const {
  SDL_DisplayMode mode{};
  const int display = sdl().SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || sdl().SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void Window::set_aspect(Aspect aspect) {
  aspect_ = aspect;
  layout_dirty_ = true;
}

// The cursor follows the mode, hidden on entering full screen and shown on leaving, as the
// constructor does for a full-screen start.
void Window::toggle_fullscreen() {
  const bool is_fullscreen = (sdl().SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  sdl().SDL_SetWindowFullscreen(window_, is_fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  sdl().SDL_ShowCursor(is_fullscreen ? SDL_ENABLE : SDL_DISABLE);
  layout_dirty_ = true;
}

// Does nothing in a plain window, where the cursor stays visible. It asks for the current state
// first, so repeated calls with the same value change nothing.
void Window::show_pointer(bool shown) {
  if (!(sdl().SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
  if ((sdl().SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) != shown)
    sdl().SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// The inspector is recognised by its address, so pass the member itself and not a copy of it.
Placement Window::placement_of(const Source& s) const {
  // The inspector's picture is drawn for a 4:3 screen, in square dots, and shrinks to fit the window: its
  // text stays readable down to the default window's three quarters, and no whole multiple fits a window.
  if (&s == &inspector_)
    return place_picture(Scaling::nearest, Aspect::four_three, s.width, s.height, output_width_,
                         output_height_);
  return place_picture(scaling_, aspect_, s.width, s.height, output_width_, output_height_);
}

// Before anything has been set it answers for the picture, so early pointer events still have a
// rectangle to be measured against.
Placement Window::placement() const {
  return placement_of(showing_ ? *showing_ : picture_);
}

std::pair<int64_t, int64_t> Window::output_point(int window_x, int window_y) {
  if (layout_dirty_) update_layout();
  int w = 0, h = 0;
  sdl().SDL_GetWindowSize(window_, &w, &h);
  // Multiplied before dividing, in 64 bits, to keep precision: x 480 in a window 960 wide with
  // 1920 output pixels gives 960. A window size of 0 passes the coordinate through unchanged.
  return {w > 0 ? int64_t(window_x) * output_width_ / w : window_x,
          h > 0 ? int64_t(window_y) * output_height_ / h : window_y};
}

PointerEvent Window::pointer_event(PointerEvent::Kind kind, int window_x, int window_y) {
  // Window coordinates to the output's pixels, then to the dots of the overlay over the picture.
  const auto [px, py] = output_point(window_x, window_y);
  // Taken after output_point, which refreshes the output size that placement() depends on.
  // picture_point keeps the same order.
  const Placement p = placement();
  // The result is not clamped: a pointer in the margins gives dots below 0 or past the last one. A
  // picture of no size gives 0.
  const auto dots = [](int64_t v, int from, int length, int dots_across) {
    return length > 0 ? int((v - from) * dots_across / length) : 0;
  };
  return PointerEvent{kind, dots(px, p.x, p.width, TextScreen::k_width),
                      dots(py, p.y, p.height, TextScreen::k_height), window_x, window_y};
}

// In the pixels of the source being shown, not in overlay dots as pointer_event gives. Nothing
// comes back before the first set_ call or for a point in the margins.
std::optional<PicturePoint> Window::picture_point(int window_x, int window_y) {
  if (!showing_) return std::nullopt;
  const auto [px, py] = output_point(window_x, window_y);
  return point_in_picture(placement(), showing_->width, showing_->height, px, py);
}

// Empties SDL's queue without waiting. Keys and pointer events keep their order in `inputs`, while
// a close request is just a flag and says nothing about what came before it.
WindowEvents Window::poll() {
  WindowEvents e;
  SDL_Event event;
  while (sdl().SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        e.close = true;
        break;
      case SDL_KEYDOWN: {
        // A held key counts once; the repeats that the system generates are dropped.
        if (event.key.repeat) break;
        const SDL_Keysym& k = event.key.keysym;
        e.inputs.push_back(KeyPress{.name = key_name_of(k), .bios_key = bios_key_of(k)});
        break;
      }
      case SDL_MOUSEMOTION:
        e.inputs.push_back(pointer_event(PointerEvent::Kind::move, event.motion.x, event.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) break;
        e.inputs.push_back(pointer_event(
            event.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::down : PointerEvent::Kind::up,
            event.button.x, event.button.y));
        break;
      // ESC is the one key whose release is reported, because it goes to the PC, which needs to
      // see the key let go.
      case SDL_KEYUP:
        if (event.key.keysym.sym == SDLK_ESCAPE)
          e.inputs.push_back(KeyPress{.name = "Escape", .bios_key = 0, .release = true});
        break;
      case SDL_WINDOWEVENT:
        // Marked here and measured later: a pointer event further on in the same queue already
        // gets the new size through output_point.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) layout_dirty_ = true;
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        layout_dirty_ = true;
        // Render targets lose their contents on a reset, so the enlarged copies are dropped and
        // update_prescale makes them again. The inspector is left out because present() never
        // prescales it.
        for (Source* s : {&picture_, &text_}) {
          if (s->prescaled) sdl().SDL_DestroyTexture(s->prescaled);
          s->prescaled = nullptr;
          s->prescale_x = s->prescale_y = 0;
        }
        break;
      default:
        break;
    }
  }
  return e;
}

// Keeps an enlarged copy of the source for sharp scaling. It makes just the empty texture;
// present() draws into it. When creation fails, prescaled stays null, present() uses the plain
// texture, and the next call tries again.
void Window::update_prescale(Source& s, const Placement& placement) {
  if (scaling_ != Scaling::sharp || !sdl().SDL_RenderTargetSupported(renderer_)) return;
  // Whole multiples at least as large as the picture's place, so the smooth last step only ever shrinks a
  // little and each pixel keeps crisp edges one output pixel wide.
  const int kx = std::max(1, (placement.width + s.width - 1) / s.width);
  const int ky = std::max(1, (placement.height + s.height - 1) / s.height);
  if (s.prescaled && kx == s.prescale_x && ky == s.prescale_y) return;
  if (s.prescaled) sdl().SDL_DestroyTexture(s.prescaled);
  s.prescaled = sdl().SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                        s.width * kx, s.height * ky);
  if (s.prescaled) sdl().SDL_SetTextureScaleMode(s.prescaled, SDL_ScaleModeLinear);
  s.prescale_x = kx;
  s.prescale_y = ky;
}

void Window::update_layout() {
  layout_dirty_ = false;
  // The size is in output pixels, the unit placements use, not in window coordinates.
  sdl().SDL_GetRendererOutputSize(renderer_, &output_width_, &output_height_);
}

void Window::set_picture(const VgaFrame& frame) {
  // The palette is converted once per frame, so that each pixel below costs one table lookup. The
  // DAC holds red, green and blue in turn, three entries for each colour.
  std::array<uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const auto c = [&](std::size_t k) { return uint32_t(dac_to_8bit(frame.dac[3 * i + k])); };
    colours[i] = 0xFF000000u | c(0) << 16 | c(1) << 8 | c(2);
  }
  // Switched before the lock, so if the lock fails the window still turns to the picture, with the
  // texture's earlier contents.
  showing_ = &picture_;
  void* pixels = nullptr;
  int pitch = 0;
  if (sdl().SDL_LockTexture(picture_.texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < k_picture_height; ++y) {
    // The pitch is in bytes and may be larger than the row's pixels, so rows are stepped in bytes
    // before the cast. The same holds for the other locked textures.
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    const uint8_t* in = picture_row(frame, y).data();
    if (frame.blank)
      std::fill(out, out + k_picture_width, 0xFF000000u);
    else
      for (int x = 0; x < k_picture_width; ++x) out[x] = colours[in[x]];
  }
  sdl().SDL_UnlockTexture(picture_.texture);
}

void Window::set_text(const TextScreen& screen) {
  showing_ = &text_;
  void* pixels = nullptr;
  int pitch = 0;
  if (sdl().SDL_LockTexture(text_.texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < TextScreen::k_height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    // One byte for each dot, row after row without padding; any value but 0 is foreground.
    const uint8_t* in = screen.dots.data() + y * TextScreen::k_width;
    for (int x = 0; x < TextScreen::k_width; ++x) out[x] = in[x] ? k_text_foreground : k_text_background;
  }
  sdl().SDL_UnlockTexture(text_.texture);
}

// On false showing_ is untouched, so the window goes on showing what it had. This differs from
// set_picture and set_text, which switch first.
bool Window::set_inspector(const RgbaImage& image) {
  if (!inspector_.texture) {
    // Bytes red, green, blue, alpha in memory, as the inspector draws them. Smoothed: it is mostly shrunk.
    inspector_.texture =
        sdl().SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                inspector_layout::k_width, inspector_layout::k_height);
    if (!inspector_.texture) return false;
    inspector_.width = inspector_layout::k_width;
    inspector_.height = inspector_layout::k_height;
    sdl().SDL_SetTextureScaleMode(inspector_.texture, SDL_ScaleModeLinear);
  }
  // The texture has one fixed size, and the row copies below rely on the image matching it
  // exactly.
  if (image.width != inspector_.width || image.height != inspector_.height) return false;
  void* pixels = nullptr;
  int pitch = 0;
  if (sdl().SDL_LockTexture(inspector_.texture, nullptr, &pixels, &pitch) != 0) return false;
  const std::size_t row_bytes = std::size_t(image.width) * sizeof(uint32_t);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(static_cast<uint8_t*>(pixels) + y * pitch,
                image.pixels.data() + std::size_t(y) * std::size_t(image.width), row_bytes);
  sdl().SDL_UnlockTexture(inspector_.texture);
  showing_ = &inspector_;
  return true;
}

void Window::set_overlay(const Overlay& overlay) {
  // An unchanged overlay costs a comparison and no redraw, so this can be called for every frame.
  if (overlay == overlay_) return;
  overlay_ = overlay;
  overlay_dirty_ = true;
}

void Window::draw_overlay() {
  overlay_dirty_ = false;
  void* pixels = nullptr;
  int pitch = 0;
  if (sdl().SDL_LockTexture(overlay_texture_, nullptr, &pixels, &pitch) != 0) return;
  const auto row = [&](int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
  };
  // A locked texture need not hold its old contents, so every dot is written: 0 is fully
  // transparent and lets the picture through.
  for (int y = 0; y < TextScreen::k_height; ++y) std::fill(row(y), row(y) + TextScreen::k_width, 0u);
  const int columns = TextScreen::k_width / k_overlay_cell_width;
  // It replaces dots rather than blending with them, so a veil has to be drawn before the text
  // that lies on it.
  const auto veil = [&](int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(TextScreen::k_height, y1); ++y)
      std::fill(row(y) + std::max(0, x0), row(y) + std::min(TextScreen::k_width, x1), k_overlay_veil);
  };
  // Draws one line of glyphs, with the highest bit of each row byte as the leftmost dot. Unset
  // bits leave the veil alone, and dots past the right edge or outside the rows are skipped.
  const auto text = [&](int x0, int y0, const std::string& s) {
    for (std::size_t i = 0; i < s.size() && int(i) < columns; ++i) {
      // Unsigned, so characters from 80h up index the second half of the font instead of going
      // negative.
      const uint8_t c = uint8_t(s[i]);
      for (int y = 0; y < ConsoleFont::k_glyph_height; ++y) {
        if (y0 + y < 0 || y0 + y >= TextScreen::k_height) continue;
        const uint8_t bits = font_.rows[std::size_t(c * ConsoleFont::k_glyph_height + y)];
        uint32_t* out = row(y0 + y) + x0 + int(i) * k_overlay_cell_width;
        for (int x = 0; x < 8; ++x)
          if (x0 + int(i) * k_overlay_cell_width + x < TextScreen::k_width && (bits >> (7 - x)) & 1)
            out[x] = k_overlay_text;
      }
    }
  };
  if (!overlay_.top_line.empty()) {
    const int w =
        int(std::min<std::size_t>(overlay_.top_line.size(), std::size_t(columns))) * k_overlay_cell_width;
    veil(0, 0, w + 8, 20);
    text(4, 2, overlay_.top_line);
  }
  if (!overlay_.bottom_line.empty()) {
    const int w =
        int(std::min<std::size_t>(overlay_.bottom_line.size(), std::size_t(columns))) * k_overlay_cell_width;
    veil(0, TextScreen::k_height - 20, w + 8, TextScreen::k_height);
    text(4, TextScreen::k_height - 18, overlay_.bottom_line);
  }
  if (!overlay_.box.empty()) {
    std::size_t longest = 0;
    for (const std::string& line : overlay_.box) longest = std::max(longest, line.size());
    const int w = int(std::min<std::size_t>(longest, std::size_t(columns - 2))) * k_overlay_cell_width;
    const int h = int(overlay_.box.size()) * ConsoleFont::k_glyph_height;
    // The text starts at row 24 or lower, below the top line's 20 rows, even when the box is
    // taller than the screen; rows past the bottom are clipped.
    const int x0 = (TextScreen::k_width - w) / 2, y0 = std::max(24, (TextScreen::k_height - h) / 2);
    veil(x0 - 8, y0 - 8, x0 + w + 8, y0 + h + 8);
    for (std::size_t i = 0; i < overlay_.box.size(); ++i)
      text(x0, y0 + int(i) * ConsoleFont::k_glyph_height, overlay_.box[i]);
  }
  if (overlay_.timeline) {
    const TimelineOverlay& t = *overlay_.timeline;
    // Both ends are clamped into the row, so a mark close to the edge cannot spill into the next
    // row.
    const auto fill = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
      for (int y = std::max(0, y0); y < std::min(TextScreen::k_height, y1); ++y)
        std::fill(row(y) + std::clamp(x0, 0, TextScreen::k_width),
                  row(y) + std::clamp(x1, 0, TextScreen::k_width), colour);
    };
    const int left = k_timeline_left, right = k_timeline_left + k_timeline_width;
    const int top = k_timeline_top, bottom = k_timeline_top + k_timeline_height;
    // Drawn last, so its band replaces whatever the bottom line or the box left in these rows.
    veil(0, k_timeline_band_top, TextScreen::k_width, TextScreen::k_height);
    fill(left, top, right, bottom, k_timeline_rest);
    fill(left, top, left + std::clamp(t.played, 0, k_timeline_width), bottom, k_overlay_text);
    // A step's start: a mark through the bar, two dots wide.
    for (const int x : t.ticks) fill(left + x - 1, top - 4, left + x + 1, bottom + 4, k_timeline_tick);
    const int glyph_width = k_overlay_cell_width;
    // The label ends two dots above the marks, which reach four dots over the bar.
    const int label_y = top - 6 - ConsoleFont::k_glyph_height;
    const int label_x = right - int(t.label.size()) * glyph_width;
    text(label_x, label_y, t.label);
    if (!t.hover.empty()) {
      const int w = int(t.hover.size()) * glyph_width;
      // Centred on the hover position, then pushed back inside the screen near either end.
      const int x = std::clamp(left + t.hover_x - w / 2, 0, TextScreen::k_width - w);
      // Above the pointer, a line higher where the time would be under it.
      const int y = x + w + 4 > label_x - 4 ? label_y - ConsoleFont::k_glyph_height - 6 : label_y;
      fill(x - 4, y - 2, x + w + 4, y + ConsoleFont::k_glyph_height + 2, k_overlay_veil);
      text(x, y, t.hover);
    }
  }
  sdl().SDL_UnlockTexture(overlay_texture_);
}

// The one place where the window's contents change after construction. With vsync the last call
// can wait for the display, so the time it takes is part of the frame's pacing.
void Window::present() {
  if (layout_dirty_) update_layout();
  // Black for the margins around the picture, which the copies below do not touch.
  sdl().SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl().SDL_RenderClear(renderer_);
  if (showing_) {
    Source& s = *showing_;
    const Placement p = placement_of(s);
    // The inspector is smoothed straight from its own texture, since it is mostly shrunk and an
    // enlarged copy would gain nothing.
    if (&s != &inspector_) update_prescale(s, p);
    SDL_Texture* source = s.texture;
    // Redrawn at every present, because the source may have new pixels. If the target cannot be
    // set, the plain texture is used instead.
    if (s.prescaled && sdl().SDL_SetRenderTarget(renderer_, s.prescaled) == 0) {
      sdl().SDL_RenderCopy(renderer_, s.texture, nullptr, nullptr);
      // Back to the window before the next copy, which would otherwise land in the enlarged
      // texture.
      sdl().SDL_SetRenderTarget(renderer_, nullptr);
      source = s.prescaled;
    }
    const SDL_Rect dest{p.x, p.y, p.width, p.height};
    sdl().SDL_RenderCopy(renderer_, source, nullptr, &dest);
    // An empty overlay is not copied at all, so the texture may keep old text; overlay_dirty_
    // stays set until there is something to draw.
    if (!overlay_.top_line.empty() || !overlay_.bottom_line.empty() || !overlay_.box.empty() ||
        overlay_.timeline) {
      if (overlay_dirty_) draw_overlay();
      // The same rectangle as the picture, which is what lets pointer_event give positions in
      // overlay dots.
      sdl().SDL_RenderCopy(renderer_, overlay_texture_, nullptr, &dest);
    }
  }
  sdl().SDL_RenderPresent(renderer_);
}

}  // namespace zorvante
