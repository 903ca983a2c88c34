// Saving and restoring the machine's whole state in place, device by device (Machine::save_state).
#include "platform/machine.h"

namespace zorvante {

// Copies the machine into a plain state object and writes it back into the same live objects. Each
// device pairs a save with a restore, and the machine's own pair calls them along with its clock,
// interrupt flag and native code table. The large arrays go through shared blocks, compared with
// the matching array of an optional earlier state, while registers are copied by value. A field
// added to a device must go into its state, its save and its restore, or it keeps its later value
// after a restore.
Vga::State Vga::save_state(const State* like) const {
  return State{
      .video_memory = SharedBlocks(video_memory_, like ? &like->video_memory : nullptr),
      .sequencer = sequencer_,
      .crtc = crtc_,
      .graphics = graphics_,
      .attribute = attribute_,
      .dac = dac_,
      .misc_output = misc_output_,
      .sequencer_index = sequencer_index_,
      .crtc_index = crtc_index_,
      .graphics_index = graphics_index_,
      .attribute_index = attribute_index_,
      .attribute_flip_flop_data = attribute_flip_flop_data_,
      .pas = pas_,
      .pel_mask = pel_mask_,
      .dac_write_index = dac_write_index_,
      .dac_read_index = dac_read_index_,
      .dac_write_component = dac_write_component_,
      .dac_read_component = dac_read_component_,
      .dac_state = dac_state_,
      .next_frame = next_frame_,
  };
}

// Assigns into the existing device instead of replacing it, because the machine's port map holds
// its address.
void Vga::restore_state(const State& s) {
  s.video_memory.copy_to(video_memory_);
  sequencer_ = s.sequencer;
  crtc_ = s.crtc;
  graphics_ = s.graphics;
  attribute_ = s.attribute;
  dac_ = s.dac;
  misc_output_ = s.misc_output;
  sequencer_index_ = s.sequencer_index;
  crtc_index_ = s.crtc_index;
  graphics_index_ = s.graphics_index;
  attribute_index_ = s.attribute_index;
  attribute_flip_flop_data_ = s.attribute_flip_flop_data;
  pas_ = s.pas;
  pel_mask_ = s.pel_mask;
  dac_write_index_ = s.dac_write_index;
  dac_read_index_ = s.dac_read_index;
  dac_write_component_ = s.dac_write_component;
  dac_read_component_ = s.dac_read_component;
  dac_state_ = s.dac_state;
  next_frame_ = s.next_frame;
  // The frame buffer is scratch: the next refresh fills what its detail asks for.
  frame_.has_picture = false;
}

// Doesn't bring the card up to the machine's clock first, so its sound may lag behind at the save.
// The sample counters are saved with the voices so that both resume from the same point.
Gf1::State Gf1::save_state(const State* like) const {
  return State{
      .dram = SharedBlocks(dram_.span(), like ? &like->dram : nullptr),
      .voices = voices_,
      .dram_address = dram_address_,
      .voice_select = voice_select_,
      .register_select = register_select_,
      .data_low = data_low_,
      .mix_control = mix_control_,
      .reset = reset_,
      .active_voices_register = active_voices_register_,
      .active_voices = active_voices_,
      .dma_control = dma_control_,
      .timer_control = timer_control_,
      .sampling_control = sampling_control_,
      .other_registers = other_registers_,
      .anchor_units = anchor_units_,
      .samples_since_anchor = samples_since_anchor_,
      .samples_total = samples_total_,
  };
}

void Gf1::restore_state(const State& s) {
  s.dram.copy_to(dram_.span());
  voices_ = s.voices;
  dram_address_ = s.dram_address;
  voice_select_ = s.voice_select;
  register_select_ = s.register_select;
  data_low_ = s.data_low;
  mix_control_ = s.mix_control;
  reset_ = s.reset;
  active_voices_register_ = s.active_voices_register;
  active_voices_ = s.active_voices;
  dma_control_ = s.dma_control;
  timer_control_ = s.timer_control;
  sampling_control_ = s.sampling_control;
  other_registers_ = s.other_registers;
  anchor_units_ = s.anchor_units;
  samples_since_anchor_ = s.samples_since_anchor;
  samples_total_ = s.samples_total;
}

std::shared_ptr<const Machine::State> Machine::save_state(const State* like) const {
  auto state = std::make_shared<State>(State{
      .now_ns = now_ns_,
      .interrupts_enabled = interrupts_enabled_,
      .interrupt_depth = interrupt_depth_,
      .native_code = native_code_,
      .next_native_offset = next_native_offset_,
      .vga = vga_.save_state(like ? &like->vga : nullptr),
      .ram = memory_.save_ram(like ? &like->ram : nullptr),
      .pic = pic_.save_state(),
      .pit = pit_.save_state(),
      .keyboard = keyboard_.save_state(),
      .console = console_.save_state(),
      .dos = dos_.save_state(),
      .bios = bios_.save_state(),
      .gf1 = std::nullopt,
  });
  // Filled in afterwards because a machine may have no card. An earlier state without one gives a
  // null `like`, so there is nothing to share blocks with.
  if (gf1_) state->gf1 = gf1_->save_state(like && like->gf1 ? &*like->gf1 : nullptr);
  return state;
}

// Sets the clock directly, since advance_to never goes back and would fire events on the way. No
// interrupt is delivered here either.
void Machine::restore_state(const State& s) {
  now_ns_ = s.now_ns;
  interrupts_enabled_ = s.interrupts_enabled;
  interrupt_depth_ = s.interrupt_depth;
  // The handlers registered since are dropped; a program that registers them again gets the same addresses.
  native_code_ = s.native_code;
  // Goes back together with the table: if the offset was 0x0120 at the save, the next routine
  // registered lands at 0x0120 again, however many were added in between.
  next_native_offset_ = s.next_native_offset;
  vga_.restore_state(s.vga);
  // The interrupt vectors lie in this memory at segment 0, so they return along with the native
  // code they point to; call_far throws for an address without code.
  memory_.restore_ram(s.ram);
  pic_.restore_state(s.pic);
  pit_.restore_state(s.pit);
  keyboard_.restore_state(s.keyboard);
  console_.restore_state(s.console);
  dos_.restore_state(s.dos);
  bios_.restore_state(s.bios);
  // A state saved without a card leaves a present card untouched.
  if (gf1_ && s.gf1) gf1_->restore_state(*s.gf1);
}

// An estimate: each native code or file entry counts as a flat 64 bytes, so three routines and two
// files add 320.
std::size_t Machine::State::count_new_bytes(std::unordered_set<const void*>& seen) const {
  std::size_t bytes = sizeof(State) + native_code.size() * 64 + dos.files.size() * 64 +
                      dos.blocks.capacity() * sizeof(dos.blocks[0]) + bios.typed.size() * sizeof(uint16_t);
  // Pass the same `seen` for a series of states: a block shared by two of them counts only in the
  // first, while the fixed part counts in both.
  bytes += vga.video_memory.count_new_blocks(seen) + ram.count_new_blocks(seen);
  if (gf1) bytes += gf1->dram.count_new_blocks(seen);
  return bytes;
}

}  // namespace zorvante
