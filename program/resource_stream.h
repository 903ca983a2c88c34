#pragma once
// The resource stream: the data behind the program proper in its own file, read in show order through the one
// handle in the globals block. Nothing here checks what DOS returns; the front end has checked the file.
#include <cstdint>
#include <span>

namespace zorvante {

struct Program;

void stream_read(Program& p, uint16_t segment, uint16_t offset, uint16_t count);
// A small read into memory of the caller's own: it passes through the program's transfer area.
void stream_read_bytes(Program& p, std::span<uint8_t> out);
void stream_skip(Program& p, int32_t bytes);
void stream_seek(Program& p, uint32_t position);
uint32_t stream_position(const Program& p);

}  // namespace zorvante
