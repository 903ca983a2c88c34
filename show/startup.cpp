/*
 * Takes the machine from a text prompt to a black Mode X screen with the font decoded and, unless
 * silent, music playing. The key pressed at the prompt picks the sound or the silent path; each
 * opens the program file and moves through its stream before the glyph data is read. Globals
 * carries the handle, the segments and the silent flag onward.
 */
#include "show/startup.h"

#include <vector>

#include "display/display.h"
#include "program/program.h"
#include "program/resource_stream.h"

namespace zorvante {

namespace {

constexpr uint8_t k_key_space = 0x20;
constexpr uint8_t k_key_return = 0x0D;

// Nothing looks at the open's result: a failed open leaves DOS's error code where the handle would be.
uint16_t open_program_file(Program& p) {
  return p.machine.dos()
      .open_read_only({p.data.segment, p.data.file_name})
      .value_or(Dos::k_error_file_not_found);
}

void sound_path(Program& p, uint16_t port) {
  p.player.gus_base = port;
  player_reset_state(p.player);
  gus_init(p.player, p.machine);
  p.globals.stream_handle = open_program_file(p);
  stream_skip(p, int32_t(k_stream_start));
  if (!load_module(p.player, p.machine, p.globals.stream_handle).ok)
    error_exit(p, p.data.load_failure_message, ExitStatus::failure);
}

void silent_path(Program& p) {
  p.globals.silent_mode = 1;
  p.globals.stream_handle = open_program_file(p);
  stream_skip(p, int32_t(k_stream_start));
  // Steps over the module that the sound path loads, so the glyph read in startup finds its data
  // on either path.
  stream_skip(p, int32_t(k_first_module_size));
}

}  // namespace

void load_font(Program& p) {
  std::vector<uint8_t> blob(k_glyph_blob_bytes);
  p.machine.memory().read_block(p.globals.glyph_seg, 0, blob);
  GlyphFontResult result = parse_glyph_blob(blob);
  if (!result.font)
    fatal_data_error(p,
                     p.machine.dos().host_path(k_program_file_name).value_or(k_program_file_name).string() +
                         ": the glyph font is damaged: " + result.error);
  p.font = std::move(*result.font);
}

std::optional<uint16_t> port_for_key(uint8_t character) {
  if (character > 0x39) return std::nullopt;
  // The remainder picks one of eight ports: '2' is 50, and 50 % 8 = 2 gives 0x220, while '8' is 56
  // and wraps round to 0x200.
  return uint16_t(0x200 + 16 * (character % 8));
}

std::optional<uint16_t> probe_gus_port(Program& p) {
  Machine& m = p.machine;
  while (p.gus_probe_port != 0x280) {
    const uint16_t b = p.gus_probe_port;
    m.out8(uint16_t(b + 0x103), 0x43);  // DRAM address, low 16 bits
    m.out16(uint16_t(b + 0x104), 0);
    m.out8(uint16_t(b + 0x105), 0);
    m.out8(uint16_t(b + 0x107), 0x55);
    for (int i = 0; i < 6; ++i) m.in8(uint16_t(b + 0xE0));
    const uint8_t back = m.in8(uint16_t(b + 0x107));
    // Advanced before the answer is checked, so another call goes on with the next port instead of
    // repeating this one.
    p.gus_probe_port = uint16_t(p.gus_probe_port + 0x10);
    if (back == 0x55) return b;
  }
  return std::nullopt;
}

void startup(Program& p) {
  Machine& m = p.machine;
  Globals& g = p.globals;

  g.psp_seg = m.dos().psp_seg();
  m.dos().resize(g.psp_seg, 0x1000);  // keep 64 KB for the image and stack; the rest is for the loads
  g.saved_mode = m.bios().get_video_mode();
  m.dos().print_string({p.data.segment, p.data.setup_text});

  for (;;) {
    const uint8_t c = uint8_t(m.bios().wait_key() & 0xFF);
    // SPACE and RETURN are tested first because port_for_key would accept them too, as ports 0x200
    // and 0x250.
    if (c == k_key_space) {
      const std::optional<uint16_t> port = probe_gus_port(p);
      if (!port) error_exit(p, p.data.no_card_message, ExitStatus::failure);
      sound_path(p, *port);
      break;
    }
    if (c == k_key_return) {
      silent_path(p);
      break;
    }
    if (const std::optional<uint16_t> port = port_for_key(c)) {
      sound_path(p, *port);
      break;
    }
  }

  const std::optional<uint16_t> block = m.dos().allocate(k_big_block_paragraphs);
  if (!block) error_exit(p, p.data.memory_message, ExitStatus::failure);
  g.glyph_seg = *block;
  // Segments count 16-byte paragraphs, so the buffer starts right after the glyph area inside the
  // same block.
  g.buffer_seg = uint16_t(g.glyph_seg + k_glyph_area_paragraphs);

  m.bios().set_video_mode(Bios::k_mode_13h);
  wait_retrace(m);
  set_unchained_mode(m);
  clear_page(m, g.draw_seg, 0x10000);  // mode 13h left all four planes enabled
  wait_retrace(m);
  set_black_palette(m);

  stream_read(p, g.glyph_seg, 0, uint16_t(k_glyph_read_size));
  load_font(p);

  if (g.silent_mode != 1) start_playback(p.player, m);
  // Masked only now, because the BIOS key wait above depends on this interrupt; reading the port
  // first keeps the other mask bits.
  m.out8(Pic::k_mask_port, uint8_t(m.in8(Pic::k_mask_port) | 0x02));  // the keyboard interrupt off
}

}  // namespace zorvante
