#pragma once
// A zlib stream (RFC 1950) around deflate (RFC 1951), written for pictures: the same bytes for the same input
// on every machine and in the browser, and fast on the show's frames, which are long runs of one colour and
// rows that repeat the row above. Matches are looked for at distance 1 (a run), at one row back (a repeated
// row) and at the last four places the next three bytes were seen; the longest is taken at once (greedy).
// Each block is written as stored, fixed or dynamic Huffman, whichever is smallest.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvante {

// `data` as a zlib stream. `row_length`: the length of a row of the picture `data` holds (0: no rows), so a
// row equal to the one before costs a few matches.
std::vector<uint8_t> zlib_compress(std::span<const uint8_t> data, std::size_t row_length = 0);

// The code lengths a block gives symbols of these frequencies (at most 288): Huffman's optimal code unless a
// code would be longer than max_bits (15 for literals and distances, 7 for the code length code), and always
// complete, with two symbols at least, as some readers refuse a code of one.
std::vector<uint8_t> prefix_code_lengths(std::span<const uint32_t> freq, int max_bits);

// The zlib stream's checksum of `data`.
uint32_t adler32(std::span<const uint8_t> data);
// The CRC-32 of PNG chunks (and gzip, zip): polynomial 0xEDB88320, reflected. `crc` continues an earlier one.
uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);

}  // namespace zorvante
