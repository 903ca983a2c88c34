/*
 * Moves through the data file by the one DOS handle in the globals, so each read starts where the
 * last read or seek ended.
 */
#include "program/resource_stream.h"

#include <cassert>

#include "program/program.h"

namespace zorvante {

void stream_read(Program& p, uint16_t segment, uint16_t offset, uint16_t count) {
  p.machine.dos().read(p.globals.stream_handle, count, {segment, offset});
}

// DOS can only fill the machine's memory, so the bytes land in the transfer area first and are
// then copied out; the next call overwrites them there.
void stream_read_bytes(Program& p, std::span<uint8_t> out) {
  assert(out.size() <= k_transfer_area_bytes);
  stream_read(p, p.data.segment, p.data.transfer_area, uint16_t(out.size()));
  p.machine.memory().read_block(p.data.segment, p.data.transfer_area, out);
}

void stream_skip(Program& p, int32_t bytes) {
  p.machine.dos().seek(p.globals.stream_handle, Dos::SeekFrom::current, bytes);
}

void stream_seek(Program& p, uint32_t position) {
  p.machine.dos().seek(p.globals.stream_handle, Dos::SeekFrom::start, int32_t(position));
}

uint32_t stream_position(const Program& p) {
  return p.machine.dos().position(p.globals.stream_handle).value_or(0);
}

}  // namespace zorvante
