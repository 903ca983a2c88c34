#pragma once
// The player's lookup tables: MOD periods per finetune, periods to notes, periods to GF1 frequency-control
// values, channel volumes to GF1 volume words, the vibrato sine and the channel pans. All are data fixed at
// compile time, so the timer interrupt only looks values up.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvante {

inline constexpr int k_notes_per_row = 36;
inline constexpr int k_finetune_rows = 16;

// One row per finetune in stored order (0..+7, then -8..-1), each from the lowest note (largest period) up.
inline constexpr std::array<std::array<uint16_t, k_notes_per_row>, k_finetune_rows> period_table{{
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
}};

// Entry p = 2 * n for the largest note n whose finetune-0 period is at least p: the nearest note at or below
// the period's pitch, as a byte offset into a period_table row.
inline constexpr int k_note_index_entries = 857;
inline constexpr std::array<uint8_t, k_note_index_entries> note_index_table = [] {
  std::array<uint8_t, k_note_index_entries> table{};
  for (int p = 0; p < k_note_index_entries; ++p) {
    int n = 0;
    for (int i = 0; i < k_notes_per_row; ++i)
      if (period_table[0][size_t(i)] >= p) n = i;
    table[size_t(p)] = uint8_t(2 * n);
  }
  return table;
}();

// The note a period stands for, 0..35. Deliberate: periods above 856 (reachable with negative finetunes and
// from any pattern cell) lie beyond the table and take the lowest note.
constexpr int note_of_period(uint32_t period) {
  return period >= uint32_t(k_note_index_entries) ? 0 : note_index_table[period] / 2;
}

// GF1 frequency control per period 0..908: a period p plays 3,579,364 / p samples per second, and with 20
// voices the card advances a voice by FC / 1024 samples per output sample, so FC is that rate / 30.3, rounded
// to nearest. Periods below 108 give 0: the voice holds still.
inline constexpr int k_frequency_entries = 909;
inline constexpr int k_lowest_tabled_period = 108;
inline constexpr std::array<uint16_t, k_frequency_entries> frequency_table = [] {
  std::array<uint16_t, k_frequency_entries> table{};
  for (uint32_t p = k_lowest_tabled_period; p < uint32_t(k_frequency_entries); ++p) {
    const uint32_t m = 3579364u / p;
    uint32_t q = m * 100u / 3030u;
    if (m * 100u % 3030u >= 1515u) ++q;
    table[p] = uint16_t(q);
  }
  return table;
}();

constexpr uint16_t frequency_of_period(uint32_t period) {
  return period < uint32_t(k_frequency_entries) ? frequency_table[period] : frequency_table.back();
}

// GF1 volume words for scaled channel volumes 0..63 (exponent in bits 15..12, mantissa in 11..4). Entry 0 is
// the silence level voices are parked on and ramped down to.
inline constexpr std::array<uint16_t, 64> volume_table{
    20000, 39120, 41376, 42656, 43936, 45072, 45696, 46240, 46848, 47408, 47952, 48528, 49072,
    49360, 49632, 49920, 50160, 50432, 50704, 50928, 51168, 51424, 51680, 51952, 52160, 52448,
    52672, 52912, 53152, 53312, 53440, 53584, 53664, 53808, 53952, 54048, 54144, 54288, 54400,
    54496, 54608, 54720, 54832, 54944, 55072, 55184, 55312, 55440, 55552, 55696, 55760, 55888,
    56016, 56096, 56240, 56304, 56448, 56528, 56672, 56752, 56896, 56976, 57136, 57216};
inline constexpr uint16_t k_silence_volume = volume_table[0];

// Half a sine wave, 255 * sin(i * pi / 32); the vibrato applies the sign itself.
inline constexpr std::array<uint8_t, 32> vibrato_table{0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                                       225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                                       212, 197, 180, 162, 142, 120, 98,  74,  50,  25};

// Pan positions (0 left .. 15 right) per channel, for 4, 6 and 8 channels: the outer channels a little left,
// the inner ones a little right.
inline constexpr std::array<uint8_t, 4> pan_row_4{6, 9, 9, 6};
inline constexpr std::array<uint8_t, 6> pan_row_6{6, 6, 9, 9, 9, 6};
inline constexpr std::array<uint8_t, 8> pan_row_8{6, 6, 9, 9, 9, 9, 6, 6};
constexpr uint8_t pan_position(int channel_count, int channel) {
  if (channel_count == 8) return pan_row_8[size_t(channel)];
  if (channel_count == 6) return pan_row_6[size_t(channel)];
  return pan_row_4[size_t(channel & 3)];
}

}  // namespace zorvante
