#include "platform/gf1.h"

#include <algorithm>
#include <limits>

namespace zorvante {

namespace {

// Ports relative to the base.
constexpr uint16_t k_mix_control = 0x000;
constexpr uint16_t k_irq_status = 0x006;
constexpr uint16_t k_voice_select = 0x102;
constexpr uint16_t k_register_select = 0x103;
constexpr uint16_t k_data_low = 0x104;
constexpr uint16_t k_data_high = 0x105;
constexpr uint16_t k_dram_data = 0x107;

// Registers.
constexpr uint8_t k_voice_control = 0x00;
constexpr uint8_t k_frequency = 0x01;
constexpr uint8_t k_loop_start_high = 0x02;
constexpr uint8_t k_loop_start_low = 0x03;
constexpr uint8_t k_end_high = 0x04;
constexpr uint8_t k_end_low = 0x05;
constexpr uint8_t k_ramp_rate = 0x06;
constexpr uint8_t k_ramp_start = 0x07;
constexpr uint8_t k_ramp_end = 0x08;
constexpr uint8_t k_volume = 0x09;
constexpr uint8_t k_position_high = 0x0A;
constexpr uint8_t k_position_low = 0x0B;
constexpr uint8_t k_pan = 0x0C;
constexpr uint8_t k_ramp_control = 0x0D;
constexpr uint8_t k_active_voices = 0x0E;
constexpr uint8_t k_irq_source = 0x0F;
constexpr uint8_t k_read = 0x80;  // the read form of a voice register
constexpr uint8_t k_dma_control = 0x41;
constexpr uint8_t k_dram_address_low = 0x43;
constexpr uint8_t k_dram_address_high = 0x44;
constexpr uint8_t k_timer_control = 0x45;
constexpr uint8_t k_sampling_control = 0x49;
constexpr uint8_t k_reset = 0x4C;

constexpr uint8_t k_reset_run = 0x01;
constexpr uint8_t k_reset_dac = 0x02;
constexpr uint8_t k_mix_output_off = 0x02;
// Pending-interrupt bit of the DMA and sampling controls, cleared by reading them.
constexpr uint8_t k_irq_pending = 0x40;

// Time runs in units of 1/3,087 ns, in which one voice slot (1/617,400 s) is exactly 5,000,000 units.
constexpr int64_t k_units_per_ns = 3'087;
constexpr int64_t k_units_per_voice_slot = 5'000'000;
static_assert(k_units_per_voice_slot * Gf1::k_voice_clock_hz == k_units_per_ns * 1'000'000'000);

constexpr bool is_word_register(uint8_t reg) {
  switch (reg & 0x7F) {
    case k_frequency:
    case k_loop_start_high:
    case k_loop_start_low:
    case k_end_high:
    case k_end_low:
    case k_volume:
    case k_position_high:
    case k_position_low:
    case 0x42:  // DMA start address
    case k_dram_address_low:
      return true;
    default:
      return false;
  }
}

// Address registers: the high word holds address bits 19-7 in its bits 12-0, the low word bits 6-0 in its
// bits 15-9 and a fraction below; the position form joins them as byte address << 9 | fraction.
uint32_t with_high(uint32_t position, uint16_t high) {
  return uint32_t(high & 0x1FFF) << 16 | (position & 0xFFFF);
}
uint32_t with_low(uint32_t position, uint16_t low) {
  return (position & 0x1FFF0000) | low;
}
// Loop start and end keep only a 4-bit fraction (bits 8-5).
constexpr uint16_t k_limit_low_mask = 0xFFE0;

}  // namespace

Gf1::Gf1(uint16_t base_port) : base_(base_port), dram_(k_dram_size) {
  reset_chip();
}
Gf1::~Gf1() = default;

void Gf1::reset_chip() {
  // A reset stops every voice and ramp, zeroes the volumes and centres the pans. The active-voice count is
  // left as it was, so a driver's reset does not bounce the output rate.
  voices_.fill(Gf1Voice{});
  dma_control_ = 0;
  timer_control_ = 0;
  sampling_control_ = 0;
}

bool Gf1::output_enabled() const {
  return (reset_ & (k_reset_run | k_reset_dac)) == (k_reset_run | k_reset_dac) &&
         (mix_control_ & k_mix_output_off) == 0;
}

void Gf1::set_active_voices(int voices) {
  voices = std::clamp(voices, k_min_active_voices, k_voice_count);
  if (voices == active_voices_) return;
  // The next sample keeps the time it had under the old rate and becomes the new anchor.
  anchor_units_ += samples_since_anchor_ * active_voices_ * k_units_per_voice_slot;
  samples_since_anchor_ = 0;
  active_voices_ = voices;
}

void Gf1::run_until(int64_t now_ns) {
  const int64_t elapsed = now_ns * k_units_per_ns - anchor_units_;
  if (elapsed <= 0) return;
  // Samples k with anchor + k * period < now are due.
  const int64_t period = active_voices_ * k_units_per_voice_slot;
  // None is due unless the next one's time has passed: most port writes come at the same instant as the one
  // before (a sample upload is five per byte), and this spares them the division.
  if (elapsed <= samples_since_anchor_ * period) return;
  const int64_t due = (elapsed + period - 1) / period;
  if (due > samples_since_anchor_) render(due - samples_since_anchor_);
}

void Gf1::render(int64_t count) {
  const bool running = (reset_ & k_reset_run) != 0;
  const bool audible = output_enabled();
  // Without a listener the voices still move (their positions can be read back) but nothing is mixed.
  const bool mixing = audible && sink_ != nullptr;
  const std::span<const uint8_t> dram = dram_.span();
  while (count > 0) {
    const uint32_t n = uint32_t(std::min<int64_t>(count, k_block_samples));
    const std::span<int32_t> mix(mix_.data(), 2 * size_t(n));
    if (mixing) std::fill(mix.begin(), mix.end(), 0);
    if (running) {
      for (int v = 0; v < active_voices_; ++v) {
        Gf1Voice& voice = voices_[size_t(v)];
        if (voice.busy()) voice.render(dram, mix, n, mixing);
      }
    }
    if (sink_) {
      const std::span<int16_t> out(out_.data(), 2 * size_t(n));
      if (mixing) {
        // The DAC clips at full scale. Eight at a time, a loop the compiler turns into vector code.
        const auto clip = [](int32_t s) {
          return int16_t(std::clamp<int32_t>(s, std::numeric_limits<int16_t>::min(),
                                             std::numeric_limits<int16_t>::max()));
        };
        std::size_t i = 0;
        for (; i + 8 <= mix.size(); i += 8)
          for (std::size_t j = 0; j < 8; ++j) out[i + j] = clip(mix[i + j]);
        for (; i < mix.size(); ++i) out[i] = clip(mix[i]);
      } else {
        std::fill(out.begin(), out.end(), int16_t{0});
      }
      sink_(out, output_rate_hz());
    }
    samples_since_anchor_ += n;
    samples_total_ += n;
    count -= n;
  }
}

void Gf1::write_register(uint8_t reg, uint16_t word, uint8_t byte) {
  Gf1Voice& voice = voices_[voice_select_];
  switch (reg) {
    case k_voice_control:
      voice.write_control(byte);
      break;
    case k_frequency:
      voice.frequency = word;
      break;
    case k_loop_start_high:
      voice.loop_start = with_high(voice.loop_start, word);
      break;
    case k_loop_start_low:
      voice.loop_start = with_low(voice.loop_start, word & k_limit_low_mask);
      break;
    case k_end_high:
      voice.end = with_high(voice.end, word);
      break;
    case k_end_low:
      voice.end = with_low(voice.end, word & k_limit_low_mask);
      break;
    case k_ramp_rate:
      voice.ramp_rate = byte;
      break;
    case k_ramp_start:
      voice.ramp_start = byte;
      break;
    case k_ramp_end:
      voice.ramp_end = byte;
      break;
    case k_volume:
      voice.volume = uint16_t(word >> 4);
      break;
    case k_position_high:
      voice.position = with_high(voice.position, word);
      break;
    case k_position_low:
      voice.position = with_low(voice.position, word);
      break;
    case k_pan:
      voice.pan = byte & 0x0F;
      break;
    case k_ramp_control:
      voice.write_ramp_control(byte);
      break;
    case k_active_voices:
      active_voices_register_ = byte;
      set_active_voices((byte & 0x1F) + 1);
      break;
    case k_dma_control:
      dma_control_ = byte;
      break;
    case k_dram_address_low:
      dram_address_ = (dram_address_ & 0xFF0000) | word;
      break;
    case k_dram_address_high:
      // Bits 16-23 are kept; a 1 MB card decodes bits 16-19.
      dram_address_ = (dram_address_ & 0xFFFF) | uint32_t(byte) << 16;
      break;
    case k_timer_control:
      timer_control_ = byte;
      break;
    case k_sampling_control:
      sampling_control_ = byte;
      break;
    case k_reset:
      reset_ = byte;
      if ((byte & k_reset_run) == 0) reset_chip();
      break;
    default:
      other_registers_[reg] = is_word_register(reg) ? uint8_t(word >> 8) : byte;
      break;
  }
}

// 16-bit registers read as a word; 8-bit ones in the high byte, where +0x105 reads them.
uint16_t Gf1::read_register(uint8_t reg) {
  const Gf1Voice& voice = voices_[voice_select_];
  const auto high = [](uint8_t b) { return uint16_t(b << 8); };
  // The voice registers read back through their read forms 0x80..0x8F; a write number reads the same.
  const uint8_t voice_reg = reg < 0x10 ? uint8_t(reg | k_read) : reg;
  switch (voice_reg) {
    case k_read | k_voice_control:
      return high(voice.control);
    case k_read | k_frequency:
      return voice.frequency;
    case k_read | k_loop_start_high:
      return uint16_t(voice.loop_start >> 16);
    case k_read | k_loop_start_low:
      return uint16_t(voice.loop_start & 0xFFFF);
    case k_read | k_end_high:
      return uint16_t(voice.end >> 16);
    case k_read | k_end_low:
      return uint16_t(voice.end & 0xFFFF);
    case k_read | k_ramp_rate:
      return high(voice.ramp_rate);
    case k_read | k_ramp_start:
      return high(voice.ramp_start);
    case k_read | k_ramp_end:
      return high(voice.ramp_end);
    case k_read | k_volume:
      return uint16_t(voice.volume << 4);
    case k_read | k_position_high:
      return uint16_t(voice.position >> 16);
    case k_read | k_position_low:
      return uint16_t(voice.position & 0xFFFF);
    case k_read | k_pan:
      return high(voice.pan);
    case k_read | k_ramp_control:
      return high(voice.ramp_control);
    case k_read | k_active_voices:
      return high(active_voices_register_);
    case k_read | k_irq_source:
      // No wave or ramp interrupt is pending (those bits read 1 when clear).
      return high(0xC0);
    case k_dma_control: {
      const uint8_t value = dma_control_;
      dma_control_ = uint8_t(dma_control_ & ~k_irq_pending);
      return high(value);
    }
    case k_dram_address_low:
      return uint16_t(dram_address_ & 0xFFFF);
    case k_dram_address_high:
      return high(uint8_t(dram_address_ >> 16));
    case k_timer_control:
      return high(timer_control_);
    case k_sampling_control: {
      const uint8_t value = sampling_control_;
      sampling_control_ = uint8_t(sampling_control_ & ~k_irq_pending);
      return high(value);
    }
    case k_reset:
      return high(reset_);
    default:
      return high(other_registers_[reg]);
  }
}

uint8_t Gf1::read8(uint16_t port, int64_t now_ns) {
  const uint16_t rel = uint16_t(port - base_);
  switch (rel) {
    case k_irq_status:
      return 0x00;  // nothing pending
    case k_voice_select:
      return voice_select_;
    case k_register_select:
      return register_select_;
    case k_data_low:
      run_until(now_ns);
      return uint8_t(read_register(register_select_) & 0xFF);
    case k_data_high:
      run_until(now_ns);
      return uint8_t(read_register(register_select_) >> 8);
    case k_dram_data:
      return dram_[dram_address_ & k_gf1_dram_mask];
    default:
      return 0xFF;  // +0x000 and the rest: open bus
  }
}

uint16_t Gf1::read16(uint16_t port, int64_t now_ns) {
  if (uint16_t(port - base_) != k_data_low) return PortDevice::read16(port, now_ns);
  run_until(now_ns);
  return read_register(register_select_);
}

void Gf1::write8(uint16_t port, uint8_t value, int64_t now_ns) {
  const uint16_t rel = uint16_t(port - base_);
  switch (rel) {
    case k_mix_control:
      run_until(now_ns);
      mix_control_ = value;
      break;
    case k_voice_select:
      voice_select_ = value & 0x1F;
      break;
    case k_register_select:
      register_select_ = value;
      data_low_ = 0;
      break;
    case k_data_low:
      // A 16-bit register commits when its high byte arrives.
      data_low_ = value;
      break;
    case k_data_high:
      run_until(now_ns);
      write_register(register_select_, uint16_t(data_low_ | value << 8), value);
      break;
    case k_dram_data:
      run_until(now_ns);  // a voice may be playing the byte
      dram_[dram_address_ & k_gf1_dram_mask] = value;
      break;
    default:
      break;
  }
}

void Gf1::upload_dram(uint32_t address, std::span<const uint8_t> bytes, int64_t now_ns) {
  if (bytes.empty()) return;
  run_until(now_ns);  // a voice may be playing the bytes
  for (std::size_t i = 0; i < bytes.size(); ++i) dram_[(address + i) & k_gf1_dram_mask] = bytes[i];
  // What the last byte's writes leave in the registers.
  register_select_ = k_dram_address_high;
  data_low_ = 0;
  dram_address_ = uint32_t(address + bytes.size() - 1) & 0xFFFFFF;
}

void Gf1::write16(uint16_t port, uint16_t value, int64_t now_ns) {
  if (uint16_t(port - base_) != k_data_low) {
    PortDevice::write16(port, value, now_ns);
    return;
  }
  run_until(now_ns);
  data_low_ = uint8_t(value & 0xFF);
  write_register(register_select_, value, uint8_t(value >> 8));
}

}  // namespace zorvante
