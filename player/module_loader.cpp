#include "player/module_loader.h"

#include <algorithm>
#include <string_view>

#include "player/gus_driver.h"
#include "player/player.h"

namespace zorvante {

namespace {

constexpr uint32_t k_max_sample_bytes = 0xFFFF;  // the largest length a 16-bit field holds
constexpr uint16_t k_sample_buffer_paragraphs = 0x1000;
constexpr uint16_t k_header_block_paragraphs = (k_module_header_bytes + 15) / 16;

uint16_t big_endian_word(std::span<const uint8_t> bytes, size_t at) {
  return uint16_t((bytes[at] << 8) | bytes[at + 1]);
}

// A DOS read that remembers whether the file ran out, so a caller can tell a cut-off module.
void read_piece(Player& player, Machine& machine, uint16_t count, FarPtr dest) {
  if (machine.dos().read(player.module_handle, count, dest) != count) player.load_short_read = true;
}

// Reads count bytes into the transfer block and drops them: data the player keeps no use for, consumed so
// everything after it stays aligned.
void skip_bytes(Player& player, Machine& machine, uint32_t count) {
  while (count > 0) {
    const uint16_t piece = uint16_t(std::min<uint32_t>(count, 0xFFFF));
    read_piece(player, machine, piece, {player.sample_buffer, 0});
    count -= piece;
  }
}

// The pattern data, in the pieces the DOS read call takes: 65,535 + 1 bytes for every whole 64 KB, then the
// rest.
void read_patterns(Player& player, Machine& machine, uint32_t bytes) {
  uint16_t segment = player.pattern_memory;
  while (bytes >= 0x10000) {
    read_piece(player, machine, 0xFFFF, {segment, 0});
    read_piece(player, machine, 1, {segment, 0xFFFF});
    segment = uint16_t(segment + 0x1000);
    bytes -= 0x10000;
  }
  if (bytes > 0) read_piece(player, machine, uint16_t(bytes), {segment, 0});
}

void load_sample(Player& player, Machine& machine, GusPorts& gus, std::span<const uint8_t> record,
                 SampleInfo& info) {
  const uint16_t words = big_endian_word(record, 22);
  if (words <= 2) {
    info.length = 0;
    // Deliberate: the 2 or 4 bytes of a one- or two-word sample are read and dropped, so the samples after
    // it are read from their own bytes.
    skip_bytes(player, machine, uint32_t(words) * 2);
  } else {
    const uint32_t stored_bytes = uint32_t(words) * 2;
    // Deliberate: a sample of 32,768 words or more keeps its first 65,535 bytes; the rest is consumed.
    const uint32_t length = std::min(stored_bytes, k_max_sample_bytes);
    info.length = uint16_t(length);
    read_piece(player, machine, info.length, {player.sample_buffer, 0});
    info.dram_start = player.dram_next;
    std::array<uint8_t, 4096> chunk{};
    for (uint32_t done = 0; done < length;) {
      const uint32_t n = std::min<uint32_t>(length - done, chunk.size());
      machine.memory().read_block(player.sample_buffer, uint16_t(done), std::span(chunk).first(n));
      gus.dram_upload(info.dram_start + done, std::span(chunk).first(n));
      done += n;
    }
    // The chip interpolates with the byte after the current one: a copy of the last byte keeps the end clean.
    const uint8_t last = machine.memory().read8(player.sample_buffer, uint16_t(length - 1));
    gus.dram_poke((info.dram_start + length) & 0xFFFFFF, last);
    player.dram_next = (info.dram_start + length + 1) & 0xFFFFFF;
    skip_bytes(player, machine, stored_bytes - length);
  }
  // Deliberate: finetune bytes above 15 use their low 4 bits, the 16 rows of the period table.
  info.finetune = uint8_t(record[24] & 0x0F);
  info.volume = record[25];
  uint32_t loop_start = big_endian_word(record, 26);
  uint32_t loop_length = big_endian_word(record, 28);
  if (player.sample_layout_31) {
    loop_start *= 2;
    loop_length *= 2;
  }
  if (loop_start > info.length) {
    // Deliberate: a loop that starts beyond the sample's end is no loop.
    loop_start = 0;
    loop_length = 0;
  } else if (loop_start + loop_length > info.length) {
    loop_length = info.length - loop_start;
  }
  info.loop_start = uint16_t(loop_start);
  info.loop_length = uint16_t(loop_length);
}

}  // namespace

std::optional<Signature> match_signature(std::span<const uint8_t, 4> bytes) {
  for (const Signature& s : signature_table)
    if (std::equal(s.text.begin(), s.text.end(), bytes.begin(),
                   [](char a, uint8_t b) { return uint8_t(a) == b; }))
      return s;
  return std::nullopt;
}

std::optional<OtherTag> other_module_tag(std::span<const uint8_t, 4> b) {
  if (match_signature(b)) return std::nullopt;
  const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  // `text` at byte `from` on.
  const auto is = [&](std::string_view text, std::size_t from) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (b[from + i] != uint8_t(text[i])) return false;
    return true;
  };
  if (digit(b[0]) && is("CHN", 1)) return OtherTag{b[0] - '0'};
  if (digit(b[0]) && digit(b[1]) && (is("CH", 2) || is("CN", 2)))
    return OtherTag{(b[0] - '0') * 10 + (b[1] - '0')};
  if (is("TDZ", 0) && digit(b[3])) return OtherTag{b[3] - '0'};
  for (const char* eight : {"FLT8", "CD81", "OKTA"})
    if (is(eight, 0)) return OtherTag{8};
  for (const char* four : {"M!K!", "M&K!"})
    if (is(four, 0)) return OtherTag{4};
  return std::nullopt;
}

std::optional<ModuleShape> module_shape(std::span<const uint8_t> head) {
  ModuleShape shape;
  if (head.size() >= size_t(k_module_header_bytes))
    shape.signature = match_signature(head.subspan<1080, 4>());
  if (!shape.signature && head.size() < size_t(k_layout_15_header_bytes)) return std::nullopt;
  if (shape.signature) shape.channel_count = shape.signature->channel_count;
  shape.header_bytes = uint32_t(shape.signature ? k_module_header_bytes : k_layout_15_header_bytes);
  const size_t order_at = shape.signature ? 952 : 472;
  const auto orders = head.subspan(order_at, k_order_entries);
  shape.pattern_count = uint16_t(*std::max_element(orders.begin(), orders.end()) + 1);
  shape.pattern_bytes = uint32_t(shape.pattern_count) * 256u * shape.channel_count;
  const int records = shape.signature ? 31 : 15;
  for (int k = 0; k < records; ++k)
    shape.sample_bytes += uint32_t(big_endian_word(head, 20 + 30 * size_t(k) + 22)) * 2;
  return shape;
}

LoadResult load_module(Player& player, Machine& machine, uint16_t stream_handle) {
  Dos& dos = machine.dos();
  GusPorts gus(machine, player.gus_base);
  player.module_handle = stream_handle;
  player.master_scale = 64;
  player.load_short_read = false;
  player.module_loaded = false;
  const uint32_t module_start = dos.seek(stream_handle, Dos::SeekFrom::current, 0).value_or(0);

  // The header passes through a small block of machine memory on its way into the player's buffer.
  bool ok = true;
  const std::optional<uint16_t> header_block = dos.allocate(k_header_block_paragraphs);
  if (!header_block) {
    ok = false;
  } else {
    auto read_header = [&](uint16_t bytes) {
      player.module_header.fill(0);
      read_piece(player, machine, bytes, {*header_block, 0});
      machine.memory().read_block(*header_block, 0, std::span(player.module_header).first(bytes));
    };
    read_header(k_module_header_bytes);
    player.channel_count = 4;
    size_t order_at = 952;
    if (const std::optional<Signature> s =
            match_signature(std::span(player.module_header).subspan<1080, 4>())) {
      player.channel_count = s->channel_count;
      player.master_scale = s->master_scale;
      player.sample_layout_31 = 1;
    } else {
      player.load_short_read = false;  // a short 15-sample module may still be whole
      dos.seek(stream_handle, Dos::SeekFrom::start, int32_t(module_start));
      read_header(k_layout_15_header_bytes);
      player.sample_layout_31 = 0;
      order_at = 472;
    }
    dos.release(*header_block);
    player.sample_count = player.sample_layout_31 ? 31 : 15;
    // Deliberate: a song length above 128 counts as 128, the length of the order list.
    player.song_length = std::min<uint8_t>(player.module_header[order_at - 2], k_order_entries);
    player.restart_position = player.module_header[order_at - 1];
    std::copy_n(player.module_header.begin() + ptrdiff_t(order_at), k_order_entries,
                player.order_table.begin());

    // Every entry counts, also those beyond the song's length. Deliberate: counted in 16 bits, so pattern 255
    // gives 256 patterns rather than none.
    player.pattern_count =
        uint16_t(*std::max_element(player.order_table.begin(), player.order_table.end()) + 1);
    const uint32_t pattern_bytes = uint32_t(player.pattern_count) * 256u * player.channel_count;
    const std::optional<uint16_t> patterns = dos.allocate(uint16_t(pattern_bytes / 16));
    if (!patterns) ok = false;
    if (ok) {
      player.pattern_memory = *patterns;
      player.pattern_memory_bytes = pattern_bytes;
      read_patterns(player, machine, pattern_bytes);

      // Deliberate: the transfer block's allocation has no failure path of its own; without it the load fails
      // like the pattern memory's.
      const std::optional<uint16_t> buffer = dos.allocate(k_sample_buffer_paragraphs);
      if (!buffer) {
        ok = false;
        dos.release(player.pattern_memory);
        player.pattern_memory = 0;
        player.pattern_memory_bytes = 0;
      } else {
        player.sample_buffer = *buffer;
        player.dram_next = 0;
        for (int k = 0; k < player.sample_count; ++k) {
          const auto record = std::span<const uint8_t>(player.module_header).subspan(20 + 30 * size_t(k), 30);
          load_sample(player, machine, gus, record, player.samples[size_t(k)]);
        }
        dos.release(player.sample_buffer);
        player.sample_buffer = 0;
        player.load_error = 0;
        player.module_loaded = true;
      }
    }
  }
  if (!ok) player.load_error = k_load_error_memory;
  // The pans are set on the failure path as well.
  gus.set_pans(player.channel_count);
  if (!ok) return {false, k_load_error_memory, 0};
  return {true, 0, stream_handle};
}

void free_module(Player& player, Machine& machine) {
  if (player.pattern_memory != 0) machine.dos().release(player.pattern_memory);
  player.pattern_memory = 0;
  player.pattern_memory_bytes = 0;
  player.module_loaded = false;
}

}  // namespace zorvante
