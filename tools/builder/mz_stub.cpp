#include "tools/builder/mz_stub.h"

#include <array>

#include "tools/builder/layout.h"

namespace zorvante::data {

namespace {

constexpr std::size_t k_header_size = 32;     // two paragraphs, no relocations
constexpr uint16_t k_stack_pointer = 0x1000;  // inside the zero padding of the image

void put16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(std::span<const uint8_t> in, std::size_t at) {
  return static_cast<uint16_t>(in[at] | in[at + 1] << 8);
}

// The code at CS:0 (CS is the image's first paragraph, so its offsets are image offsets).
std::vector<uint8_t> stub_code() {
  constexpr uint16_t k_message_at = 14;  // right after the 14 bytes of code
  constexpr std::array<uint8_t, 14> k_code{
      0x0E,  // push cs
      0x1F,  // pop ds          ; the message is in CS
      0xBA,
      k_message_at & 0xFF,
      k_message_at >> 8,  // mov dx, message
      0xB4,
      0x09,  // mov ah, 09h     ; print "$"-ended string
      0xCD,
      0x21,  // int 21h
      0xB8,
      0x00,
      0x4C,  // mov ax, 4C00h   ; exit, code 0
      0xCD,
      0x21,  // int 21h
  };
  std::vector<uint8_t> code;
  code.reserve(k_code.size() + k_stub_message.size() + 3);
  for (const uint8_t b : k_code) code.push_back(b);
  for (const char c : k_stub_message) code.push_back(static_cast<uint8_t>(c));
  for (const char c : {'\r', '\n', '$'}) code.push_back(static_cast<uint8_t>(c));
  return code;
}

}  // namespace

std::vector<uint8_t> build_mz_stub() {
  std::vector<uint8_t> out(k_program_size, 0);
  const auto pages = static_cast<uint16_t>((k_program_size + 511) / 512);
  const auto last_page = static_cast<uint16_t>(k_program_size % 512);
  out[0] = 'M';
  out[1] = 'Z';
  put16(out, 0x02, last_page);  // bytes used in the last 512-byte page
  put16(out, 0x04, pages);      // pages, the last one partial
  put16(out, 0x06, 0);          // relocation entries
  put16(out, 0x08, k_header_size / 16);
  put16(out, 0x0A, 0);       // minimum extra paragraphs
  put16(out, 0x0C, 0xFFFF);  // maximum extra paragraphs
  put16(out, 0x0E, 0);       // SS, relative to the image
  put16(out, 0x10, k_stack_pointer);
  put16(out, 0x12, 0);  // checksum, not checked by DOS
  put16(out, 0x14, 0);  // IP
  put16(out, 0x16, 0);  // CS, relative to the image
  put16(out, 0x18, 0x1C);
  put16(out, 0x1A, 0);  // overlay number
  const auto code = stub_code();
  std::copy(code.begin(), code.end(), out.begin() + k_header_size);
  return out;
}

std::string check_mz_stub(std::span<const uint8_t> stub) {
  if (stub.size() != k_program_size) return "is " + std::to_string(stub.size()) + " bytes";
  if (stub[0] != 'M' || stub[1] != 'Z') return "does not start with \"MZ\"";
  const std::size_t pages = get16(stub, 0x04);
  const std::size_t last = get16(stub, 0x02);
  const std::size_t image_end = (last == 0 ? pages * 512 : (pages - 1) * 512 + last);
  if (image_end != k_program_size) return "header gives an image end of " + std::to_string(image_end);
  if (get16(stub, 0x06) != 0) return "has relocations";
  const std::size_t header = std::size_t{get16(stub, 0x08)} * 16;
  const std::size_t entry = header + std::size_t{get16(stub, 0x16)} * 16 + get16(stub, 0x14);
  const auto code = stub_code();
  if (entry + code.size() > stub.size() ||
      !std::equal(code.begin(), code.end(), stub.begin() + static_cast<std::ptrdiff_t>(entry)))
    return "entry point does not hold the print-and-exit code";
  if (get16(stub, 0x10) <= entry - header + code.size()) return "stack would overwrite the code";
  return {};
}

}  // namespace zorvante::data
