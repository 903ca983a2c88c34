#pragma once
// The DOS executable at the front of the data file. Run under DOS it says what the file is and exits;
// its size is what puts the first resource at its offset.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvante::data {

inline constexpr std::string_view k_stub_message =
    "This file holds the data of the Zorvante show; it is played by the zorvante program.";

std::vector<uint8_t> build_mz_stub();

// Empty when the bytes are an MZ executable whose image is exactly the program size and whose code
// prints the message; otherwise what is wrong.
std::string check_mz_stub(std::span<const uint8_t> stub);

}  // namespace zorvante::data
