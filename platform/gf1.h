#pragma once
// The GF1 synthesizer of the sound card at a base port 0x2X0: ports base+0x000..0x00F and base+0x100..0x10F.
// 1 MB of DRAM, 32 voices, volume ramps, pan; the output is rendered on the machine's clock at
// 617,400 / active voices stereo samples per second and handed to a sink.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/port_device.h"

namespace zorvante {

class Gf1 : public PortDevice {
 public:
  explicit Gf1(uint16_t base_port);
  ~Gf1() override;

  uint16_t base_port() const { return base_; }

  uint8_t read8(uint16_t port, int64_t now_ns) override;
  void write8(uint16_t port, uint8_t value, int64_t now_ns) override;
  uint16_t read16(uint16_t port, int64_t now_ns) override;
  void write16(uint16_t port, uint16_t value, int64_t now_ns) override;

  // Renders every output sample due before now_ns and hands them to the sink.
  void run_until(int64_t now_ns);
  // Interleaved stereo 16-bit samples and the rate they were produced at.
  using Sink = std::function<void(std::span<const int16_t> stereo, int rate_hz)>;
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  int output_rate_hz() const;

  uint8_t dram(uint32_t address) const { return dram_[address & 0xFFFFF]; }

 private:
  uint16_t base_;
  std::vector<uint8_t> dram_;
  uint32_t dram_address_ = 0;
  uint8_t register_select_ = 0;
  Sink sink_;
};

}  // namespace zorvante
