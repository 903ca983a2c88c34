/*
 * Animates the title text on two pages that swap every frame. run_title turns the text into glyph
 * indices once; each pass then waits for the retrace, advances the fade or its delay, clears the
 * hidden page, draws the lines whose delays have run out and shows that page. TitleState keeps
 * each character's phase between frames, and draw_line uses it to index the tables.
 */
#include "show/title.h"

#include <string_view>

#include "display/display.h"
#include "display/glyph_font.h"
#include "display/text.h"
#include "program/program.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

// cos(x) for the tables, evaluated by the compiler so the bytes cannot depend on the host's maths library.
constexpr double k_pi = 3.14159265358979323846;
constexpr double table_cos(double x) {
  while (x > k_pi) x -= 2 * k_pi;
  while (x < -k_pi) x += 2 * k_pi;
  double term = 1, sum = 1;
  for (int n = 1; n < 30; ++n) {
    // Taylor series: each term comes from the one before, so n = 1 gives -x^2 / 2 and n = 2 gives
    // x^4 / 24.
    term *= -x * x / ((2 * n - 1) * (2 * n));
    sum += term;
  }
  return sum;
}
constexpr uint8_t round_to_byte(double v) {
  return uint8_t(int(v + 0.5));
}

constexpr std::array<uint8_t, 256> make_rise_table() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const double r = 128 * (1 + table_cos(k_pi * i / 256));
    // Phase 0 gives 256, which would wrap to 0 in a byte; the cap holds everything above 200 at
    // 201.
    t[std::size_t(i)] = r > 200 ? 201 : round_to_byte(r);
  }
  return t;
}

constexpr std::array<uint8_t, 256> make_bounce_table() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[std::size_t(i)] = round_to_byte(10 * (1 - table_cos(2 * k_pi * (i - 1) / 256)));
  return t;
}

struct TitleLine {
  std::string_view text;
  uint16_t start_column;  // pixels
  uint8_t base_row;
  uint16_t start_delay;  // frames
};

// The maker and the product name, then two lines about this release.
constexpr std::array<TitleLine, k_title_lines> k_lines = {{
    {"KAV PRESENTS", 64, 0, 0},
    {"ZOR VANTE", 96, 40, 80},
    {"NATIVE PORT", 72, 100, 160},
    {"RELEASED IN 2026", 40, 140, 340},
}};

constexpr uint16_t k_title_page_toggle = 0x4B0;  // pages of 19,200 bytes: 240 rows, glyphs parked below 200
constexpr uint16_t k_fade_delay = 540;
constexpr uint16_t k_title_length = 604;

void draw_line(Program& p, const std::array<uint8_t, k_title_max_chars>& glyphs, const TitleLine& line,
               std::array<uint8_t, k_title_max_chars>& phase,
               std::array<uint8_t, k_title_max_chars>& settled) {
  uint16_t x = uint16_t(line.start_column / 4);
  for (std::size_t k = 0; k < line.text.size(); ++k) {
    const uint8_t ph = phase[k];
    // Phases start at multiples of 8 and move by 2, so they wrap to exactly 0. The rise table at
    // 254 and the bounce table at 0 both hold 0, so the switch makes no jump.
    if (ph == 0) settled[k] = 1;
    const uint8_t v = settled[k] ? title_bounce_table[ph] : title_rise_table[ph];
    const int sum = line.base_row + v;
    // Base row 40 plus 201 is 241, beyond the page's 240 rows; such a glyph waits at row 201, just
    // below the visible 200.
    const int row = (sum > 255 || sum >= 203) ? 201 : sum;
    x = uint16_t(x + draw_glyph(p.machine, p.font, glyphs[k], p.globals.draw_seg, uint16_t(row * 80 + x)));
    phase[k] = uint8_t(ph + 2);
  }
}

}  // namespace

const std::array<uint8_t, 256> title_rise_table = make_rise_table();
const std::array<uint8_t, 256> title_bounce_table = make_bounce_table();

void run_title(Program& p) {
  Machine& m = p.machine;
  TitleState& s = p.show->title;

  upload_grey_ramp(m);
  std::array<std::array<uint8_t, k_title_max_chars>, k_title_lines> glyphs{};
  for (std::size_t l = 0; l < k_lines.size(); ++l) {
    // Later characters start further along: the first begins at phase 8 and settles after 124
    // drawn frames, the twelfth at 96 and settles after 80.
    for (std::size_t k = 0; k < k_title_max_chars; ++k) s.glyph_phase[l][k] = uint8_t(8 * (k + 1));
    for (std::size_t k = 0; k < k_lines[l].text.size(); ++k)
      glyphs[l][k] = glyph_index(uint8_t(k_lines[l].text[k]));
  }

  std::array<uint16_t, k_title_lines> delay{};
  for (std::size_t l = 0; l < k_lines.size(); ++l) delay[l] = k_lines[l].start_delay;
  uint16_t fade_delay = k_fade_delay;
  uint16_t length = k_title_length;

  for (;;) {
    wait_retrace(m);
    if (fade_delay == 0)
      fade_step_top16(m);
    else
      --fade_delay;
    set_plane_mask(m, 0x0F);
    p.globals.draw_seg ^= k_title_page_toggle;
    clear_page(m, p.globals.draw_seg, k_page_bytes);
    draw_line(p, glyphs[0], k_lines[0], s.glyph_phase[0], s.glyph_settled[0]);
    for (std::size_t l = 1; l < k_lines.size(); ++l) {
      if (delay[l] == 0)
        draw_line(p, glyphs[l], k_lines[l], s.glyph_phase[l], s.glyph_settled[l]);
      else
        --delay[l];
    }
    show_page(m, uint16_t((p.globals.draw_seg - k_video_seg) * 16));
    ++s.frames_drawn;
    // Tested before the decrement, so a length of 604 draws 605 frames; the fade, held back for
    // 540, steps in the last 65.
    if (length == 0) break;
    --length;
    check_esc(p);
  }

  p.globals.draw_seg = k_video_seg;
  clear_page(m, k_video_seg, 0x10000);
  set_black_palette(m);
  show_page(m, 0);
}

}  // namespace zorvante
