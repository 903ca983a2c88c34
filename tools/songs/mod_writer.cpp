/*
 * Turns a Module into one byte buffer, allocated zero-filled at its final size: header, patterns,
 * then sample data back to back. The module's counts and order list are checked before the
 * allocation because they fix that size. Each sample and cell is checked just before its bytes are
 * written, so an exception can come midway, and the partly filled buffer is then dropped.
 */
#include "tools/songs/mod_writer.h"

#include <algorithm>
#include <stdexcept>

namespace zorvante::songs {
namespace {

// Text longer than the width is cut; shorter text relies on the buffer being zeroed for its
// padding.
void put_text(std::vector<uint8_t>& out, std::size_t offset, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) out[offset + i] = uint8_t(text[i]);
}

// High byte first. Bits above 16 are lost, so the caller bounds the value: the longest sample,
// 65,534 bytes, is 32,767 words.
void put_word_be(std::vector<uint8_t>& out, std::size_t offset, std::size_t value) {
  out[offset] = uint8_t(value >> 8);
  out[offset + 1] = uint8_t(value & 0xFF);
}

void check_sample(const Sample& sample, std::size_t index) {
  const auto fail = [&](const char* what) {
    throw std::invalid_argument("sample " + std::to_string(index + 1) + " (" + sample.name + "): " + what);
  };
  if (sample.data.size() % 2 != 0) fail("odd length");
  if (sample.data.size() > k_max_sample_bytes) fail("longer than 65,534 bytes");
  // Odd sizes have already failed, so this catches 2 and 4 bytes. An empty sample passes if its
  // loop is zero too.
  if (!sample.data.empty() && sample.data.size() < 6) fail("1 or 2 words, which the loader treats as empty");
  if (sample.loop_start % 2 != 0 || sample.loop_length % 2 != 0) fail("loop not on a word boundary");
  if (sample.loop_start + sample.loop_length > sample.data.size()) fail("loop runs past the end");
  if (sample.volume > 64) fail("volume above 64");
}

}  // namespace

std::size_t sample_bytes(const Module& module) {
  std::size_t total = 0;
  for (const Sample& s : module.samples) total += s.data.size();
  return total;
}

std::vector<uint8_t> write_module(const Module& module) {
  if (module.samples.size() > 31) throw std::invalid_argument("more than 31 samples");
  if (module.order.empty() || module.order.size() > 128)
    throw std::invalid_argument("order list of 1..128 entries");
  if (module.song_length == 0 || module.song_length > module.order.size())
    throw std::invalid_argument("song length outside the order list");
  const std::size_t pattern_count =
      std::size_t(*std::max_element(module.order.begin(), module.order.end())) + 1;
  // The header stores no pattern count, so a reader derives it from the highest order entry. A
  // surplus pattern would shift the place where it expects the sample data.
  if (pattern_count != module.patterns.size())
    throw std::invalid_argument("the order list names " + std::to_string(pattern_count) +
                                " patterns, the module has " + std::to_string(module.patterns.size()));

  std::vector<uint8_t> out(k_header_size + pattern_count * k_pattern_size + sample_bytes(module), 0);
  put_text(out, 0, module.title, 20);
  for (std::size_t i = 0; i < module.samples.size(); ++i) {
    const Sample& s = module.samples[i];
    check_sample(s, i);
    // 20 title bytes, then 30 per sample: the 31st record covers 920..949 and ends right before
    // the song length at 950.
    const std::size_t record = 20 + 30 * i;
    put_text(out, record, s.name, 22);
    put_word_be(out, record + 22, s.data.size() / 2);
    out[record + 24] = 0;  // finetune 0: every sample is tuned in its data
    out[record + 25] = s.volume;
    // A loop of one word is the format's "no loop".
    put_word_be(out, record + 26, s.loop_length > 2 ? s.loop_start / 2 : 0);
    put_word_be(out, record + 28, s.loop_length > 2 ? s.loop_length / 2 : 1);
  }
  out[950] = module.song_length;
  out[951] = module.restart_position;
  std::copy(module.order.begin(), module.order.end(), out.begin() + 952);
  out[1080] = 'M';
  out[1081] = '.';
  out[1082] = 'K';
  out[1083] = '.';

  std::size_t at = k_header_size;
  for (const Pattern& pattern : module.patterns) {
    for (const auto& row : pattern.rows) {
      for (const Cell& cell : row) {
        if (cell.sample > 31 || cell.period > 0xFFF || cell.effect > 15)
          throw std::invalid_argument("pattern cell out of range");
        // The sample number is split around the period: sample 0x12, period 0x1AC, effect C28
        // become the bytes 11 AC 2C 28.
        out[at++] = uint8_t((cell.sample & 0xF0) | (cell.period >> 8));
        out[at++] = uint8_t(cell.period & 0xFF);
        out[at++] = uint8_t(((cell.sample & 0x0F) << 4) | cell.effect);
        out[at++] = cell.parameter;
      }
    }
  }
  // Sample starts are not stored. They follow from the lengths in the records, so the data must
  // keep the record order.
  for (const Sample& s : module.samples) {
    for (int8_t v : s.data) out[at++] = uint8_t(v);
  }
  return out;
}

}  // namespace zorvante::songs
