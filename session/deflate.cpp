#include "session/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace zorvante {

namespace {

constexpr uint32_t k_min_match = 3;
constexpr uint32_t k_max_match = 258;
constexpr uint32_t k_window = 32768;  // the farthest a match may look back
// 0..255 the bytes, 256 the end of a block, 257..285 the lengths; 286 and 287 only take part in the fixed
// code.
constexpr int k_literal_codes = 288;
constexpr int k_distance_codes = 30;
constexpr int k_end_of_block = 256;
constexpr int k_first_length_code = 257;
constexpr int k_max_code_bits = 15;
constexpr int k_code_length_codes = 19;  // 0..15 a length, 16 the last length again, 17 and 18 runs of zeros
constexpr int k_max_code_length_bits = 7;
constexpr uint32_t k_stored_max = 65535;  // a stored block's LEN is 16 bits
// A block ends after this many literals and matches, so that its codes follow the colours of a part of the
// picture, at some 60 bytes of header each. On the show's frames 4,096 makes the files 1% smaller than
// 16,384.
constexpr std::size_t k_block_items = 4096;
// The hash table: 8,192 buckets, each of the last 4 positions whose three bytes had that hash. Four rather
// than one make the show's frames 9% smaller for about an eighth more time.
constexpr int k_hash_bits = 13;
constexpr std::size_t k_ways = 4;
// The positions inside a match this short are hashed too.
constexpr uint32_t k_hash_inside_limit = 32;

// The match lengths and distances each code stands for: its base and the extra bits that follow it.
constexpr std::array<uint16_t, 29> k_length_base{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                 15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> k_length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> k_distance_base{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> k_distance_extra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The code length code's lengths go in this order, the likely ones first, so that trailing zeros drop off.
constexpr std::array<uint8_t, k_code_length_codes> k_code_length_order{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
// The extra bits after code length codes 16 (3..6 times the last length), 17 (3..10 zeros), 18 (11..138
// zeros).
constexpr std::array<int, 3> k_repeat_extra{2, 3, 7};

// Length 3..258 -> its code 0..28 (symbol 257 + code). 258 has a code of its own rather than 227 + 31.
constexpr std::array<uint8_t, k_max_match + 1> k_length_code = [] {
  std::array<uint8_t, k_max_match + 1> t{};
  for (std::size_t c = 0; c < k_length_base.size(); ++c)
    for (uint32_t l = k_length_base[c]; l < k_length_base[c] + (1u << k_length_extra[c]) && l <= k_max_match;
         ++l)
      t[l] = uint8_t(c);
  return t;
}();

// Distance d -> its code: entry d - 1 up to 256, entry 256 + (d - 1) / 128 beyond (the codes there span
// multiples of 128).
constexpr std::size_t distance_slot(uint32_t d) {
  return d <= 256 ? d - 1 : 256 + ((d - 1) >> 7);
}
constexpr std::array<uint8_t, 512> k_distance_code = [] {
  std::array<uint8_t, 512> t{};
  for (std::size_t c = 0; c < k_distance_base.size(); ++c)
    for (uint32_t d = k_distance_base[c]; d < k_distance_base[c] + (1u << k_distance_extra[c]); ++d)
      t[distance_slot(d)] = uint8_t(c);
  return t;
}();

// CRC-32 eight bytes at a time: entry n of table k is the CRC of byte n followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> k_crc_tables = [] {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}();

// A prefix code: each symbol's length in bits, and its bits reversed, as deflate writes a code's first bit
// into the lowest bit.
template <std::size_t N>
struct Code {
  std::array<uint8_t, N> lengths{};
  std::array<uint16_t, N> bits{};
};

// The canonical code of `code.lengths`: shorter codes first, equal lengths in the order of the symbols.
template <std::size_t N>
constexpr void assign_bits(Code<N>& code) {
  std::array<uint16_t, k_max_code_bits + 1> count{};
  for (const uint8_t l : code.lengths) ++count[l];
  count[0] = 0;
  std::array<uint16_t, k_max_code_bits + 1> next{};
  for (std::size_t l = 1; l <= k_max_code_bits; ++l) next[l] = uint16_t((next[l - 1] + count[l - 1]) << 1);
  for (std::size_t s = 0; s < N; ++s) {
    const uint8_t l = code.lengths[s];
    if (l == 0) continue;
    uint32_t v = next[l]++;
    uint32_t reversed = 0;
    for (int i = 0; i < l; ++i, v >>= 1) reversed = reversed << 1 | (v & 1);
    code.bits[s] = uint16_t(reversed);
  }
}

// The code of fixed Huffman blocks: literals 0..143 in 8 bits, 144..255 in 9, 256..279 in 7, 280..287 in 8;
// every distance in 5.
constexpr Code<k_literal_codes> k_fixed_literals = [] {
  Code<k_literal_codes> c;
  for (std::size_t s = 0; s < k_literal_codes; ++s)
    c.lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  assign_bits(c);
  return c;
}();
constexpr Code<k_distance_codes> k_fixed_distances = [] {
  Code<k_distance_codes> c;
  c.lengths.fill(5);
  assign_bits(c);
  return c;
}();

// prefix_code_lengths (deflate.h) into `lengths`. A lone symbol gets a partner that never appears.
void build_lengths(std::span<const uint32_t> freq, int max_bits, std::span<uint8_t> lengths) {
  constexpr std::size_t k_most = k_literal_codes;
  assert(freq.size() <= k_most && lengths.size() == freq.size());
  std::array<uint16_t, k_most> symbols{};  // the symbols in use, rarest first
  std::size_t n = 0;
  for (std::size_t s = 0; s < freq.size(); ++s)
    if (freq[s]) symbols[n++] = uint16_t(s);
  for (std::size_t s = 0; n < 2; ++s)
    if (!freq[s]) symbols[n++] = uint16_t(s);
  std::sort(symbols.begin(), symbols.begin() + std::ptrdiff_t(n),
            [&](uint16_t a, uint16_t b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });

  // Huffman's tree with two queues: the leaves in order, then the inner nodes, which come out in order too.
  std::array<uint64_t, 2 * k_most> weight{};
  std::array<uint16_t, 2 * k_most> parent{};
  for (std::size_t i = 0; i < n; ++i) weight[i] = freq[symbols[i]];
  std::size_t leaf = 0;
  std::size_t inner = n;
  std::size_t made = n;
  const auto lightest = [&] {
    return leaf < n && (inner == made || weight[leaf] <= weight[inner]) ? leaf++ : inner++;
  };
  while (made < 2 * n - 1) {
    const std::size_t a = lightest();
    const std::size_t b = lightest();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = uint16_t(made);
    ++made;
  }
  std::array<uint16_t, 2 * k_most> depth{};
  for (std::size_t i = made - 1; i-- > 0;) depth[i] = uint16_t(depth[parent[i]] + 1);

  // Leaves deeper than max_bits move up to it; then, while the lengths overfill the code space, one leaf at
  // max_bits goes and a shorter leaf splits into two one level down: each step frees one slot at max_bits.
  std::array<uint32_t, k_max_code_bits + 1> count{};
  for (std::size_t i = 0; i < n; ++i) ++count[std::min<std::size_t>(depth[i], std::size_t(max_bits))];
  const auto mb = std::size_t(max_bits);
  uint32_t space = 0;
  for (std::size_t l = 1; l <= mb; ++l) space += count[l] << (mb - l);
  while (space > (1u << mb)) {
    --count[mb];
    for (std::size_t l = mb - 1; l > 0; --l) {
      if (count[l]) {
        --count[l];
        count[l + 1] += 2;
        break;
      }
    }
    --space;
  }
  // The longest codes to the rarest symbols.
  std::fill(lengths.begin(), lengths.end(), uint8_t(0));
  std::size_t i = 0;
  for (std::size_t l = mb; l >= 1; --l)
    for (uint32_t k = 0; k < count[l]; ++k) lengths[symbols[i++]] = uint8_t(l);
}

template <std::size_t N>
uint64_t code_cost(const Code<N>& code, std::span<const uint32_t> freq) {
  uint64_t bits = 0;
  for (std::size_t s = 0; s < freq.size(); ++s) bits += uint64_t(freq[s]) * code.lengths[s];
  return bits;
}

// Bits into bytes, each byte filled from its lowest bit, as deflate writes them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // count <= 32
  void put(uint32_t bits, int count) {
    held_ |= uint64_t(bits) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const std::size_t at = out_.size();
      out_.resize(at + 4);
      for (std::size_t i = 0; i < 4; ++i) out_[at + i] = uint8_t(held_ >> (8 * i));
      held_ >>= 32;
      filled_ -= 32;
    }
  }
  // Pads the last byte with zeros and writes out what is held.
  void align() {
    for (; filled_ > 0; filled_ -= 8) {
      out_.push_back(uint8_t(held_));
      held_ >>= 8;
    }
    held_ = 0;
    filled_ = 0;
  }
  // After align().
  void put_bytes(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

 private:
  std::vector<uint8_t>& out_;
  uint64_t held_ = 0;
  int filled_ = 0;
};

// A literal (distance 0) or a match.
struct Item {
  uint16_t length_or_literal;
  uint16_t distance;
};

// A code length code's symbol and the value of its extra bits.
struct CodeLengthItem {
  uint8_t symbol;
  uint8_t extra;
};

// The literals and matches of one block, counted as they come.
class Block {
 public:
  Block() { items_.reserve(k_block_items); }
  bool full() const { return items_.size() == k_block_items; }
  void add_literal(uint8_t byte) {
    items_.push_back({byte, 0});
    ++literal_freq_[byte];
  }
  void add_match(uint32_t length, uint32_t distance) {
    items_.push_back({uint16_t(length), uint16_t(distance)});
    ++literal_freq_[std::size_t(k_first_length_code + k_length_code[length])];
    ++distance_freq_[k_distance_code[distance_slot(distance)]];
  }
  // Writes the block as whichever of stored, fixed and dynamic Huffman is the smallest; `bytes` is what its
  // items stand for.
  void write(BitWriter& out, std::span<const uint8_t> bytes, bool final);

 private:
  void write_items(BitWriter& out, const Code<k_literal_codes>& literals,
                   const Code<k_distance_codes>& distances) const;
  std::vector<Item> items_;
  std::array<uint32_t, k_literal_codes> literal_freq_{};
  std::array<uint32_t, k_distance_codes> distance_freq_{};
};

void Block::write(BitWriter& out, std::span<const uint8_t> bytes, bool final) {
  literal_freq_[k_end_of_block] = 1;
  uint64_t extra_bits = 0;
  for (std::size_t c = 0; c < k_length_extra.size(); ++c)
    extra_bits += uint64_t(literal_freq_[k_first_length_code + c]) * k_length_extra[c];
  for (std::size_t c = 0; c < k_distance_extra.size(); ++c)
    extra_bits += uint64_t(distance_freq_[c]) * k_distance_extra[c];

  Code<k_literal_codes> literals;
  Code<k_distance_codes> distances;
  build_lengths(literal_freq_, k_max_code_bits, literals.lengths);
  build_lengths(distance_freq_, k_max_code_bits, distances.lengths);
  std::size_t literal_count = k_literal_codes;
  while (literal_count > 257 && literals.lengths[literal_count - 1] == 0) --literal_count;
  std::size_t distance_count = k_distance_codes;
  while (distance_count > 1 && distances.lengths[distance_count - 1] == 0) --distance_count;

  // Both codes' lengths as one sequence, runs written as repeats.
  std::array<uint8_t, k_literal_codes + k_distance_codes> all{};
  std::copy_n(literals.lengths.begin(), literal_count, all.begin());
  std::copy_n(distances.lengths.begin(), distance_count, all.begin() + std::ptrdiff_t(literal_count));
  const std::size_t total = literal_count + distance_count;
  std::array<CodeLengthItem, k_literal_codes + k_distance_codes> runs{};
  std::size_t run_count = 0;
  std::array<uint32_t, k_code_length_codes> code_length_freq{};
  const auto emit = [&](int symbol, uint32_t extra) {
    runs[run_count++] = {uint8_t(symbol), uint8_t(extra)};
    ++code_length_freq[std::size_t(symbol)];
  };
  for (std::size_t i = 0; i < total;) {
    const uint8_t v = all[i];
    std::size_t run = 1;
    while (i + run < total && all[i + run] == v) ++run;
    i += run;
    if (v == 0) {
      for (; run >= 11; run -= std::min<std::size_t>(run, 138))
        emit(18, uint32_t(std::min<std::size_t>(run, 138) - 11));
      if (run >= 3) {
        emit(17, uint32_t(run - 3));
        run = 0;
      }
    } else {
      emit(v, 0);
      --run;
      for (; run >= 3; run -= std::min<std::size_t>(run, 6))
        emit(16, uint32_t(std::min<std::size_t>(run, 6) - 3));
    }
    for (; run > 0; --run) emit(v, 0);
  }
  Code<k_code_length_codes> code_lengths;
  build_lengths(code_length_freq, k_max_code_length_bits, code_lengths.lengths);
  assign_bits(code_lengths);
  std::size_t order_count = k_code_length_codes;
  while (order_count > 4 && code_lengths.lengths[k_code_length_order[order_count - 1]] == 0) --order_count;

  uint64_t dynamic_bits = 3 + 5 + 5 + 4 + 3 * order_count + code_cost(code_lengths, code_length_freq) +
                          code_cost(literals, literal_freq_) + code_cost(distances, distance_freq_) +
                          extra_bits;
  for (std::size_t r = 0; r < 3; ++r)
    dynamic_bits += uint64_t(code_length_freq[16 + r]) * unsigned(k_repeat_extra[r]);
  const uint64_t fixed_bits = 3 + code_cost(k_fixed_literals, literal_freq_) +
                              code_cost(k_fixed_distances, distance_freq_) + extra_bits;
  // Each stored block: its 3 header bits, up to 7 to the byte and LEN and NLEN, then the bytes.
  const uint64_t stored_pieces = std::max<uint64_t>(1, (bytes.size() + k_stored_max - 1) / k_stored_max);
  const uint64_t stored_bits = stored_pieces * (3 + 7 + 32) + 8 * uint64_t(bytes.size());

  if (stored_bits < fixed_bits && stored_bits < dynamic_bits) {
    std::size_t at = 0;
    do {
      const auto length = uint32_t(std::min<std::size_t>(bytes.size() - at, k_stored_max));
      const bool last = at + length == bytes.size();
      out.put(final && last ? 1 : 0, 1);
      out.put(0, 2);
      out.align();
      const std::array<uint8_t, 4> header{uint8_t(length), uint8_t(length >> 8), uint8_t(~length),
                                          uint8_t(~length >> 8)};
      out.put_bytes(header);
      out.put_bytes(bytes.subspan(at, length));
      at += length;
    } while (at < bytes.size());
  } else if (fixed_bits <= dynamic_bits) {
    out.put(final ? 1 : 0, 1);
    out.put(1, 2);
    write_items(out, k_fixed_literals, k_fixed_distances);
  } else {
    assign_bits(literals);
    assign_bits(distances);
    out.put(final ? 1 : 0, 1);
    out.put(2, 2);
    out.put(uint32_t(literal_count - 257), 5);
    out.put(uint32_t(distance_count - 1), 5);
    out.put(uint32_t(order_count - 4), 4);
    for (std::size_t i = 0; i < order_count; ++i) out.put(code_lengths.lengths[k_code_length_order[i]], 3);
    for (std::size_t r = 0; r < run_count; ++r) {
      const CodeLengthItem item = runs[r];
      out.put(code_lengths.bits[item.symbol], code_lengths.lengths[item.symbol]);
      if (item.symbol >= 16) out.put(item.extra, k_repeat_extra[item.symbol - 16u]);
    }
    write_items(out, literals, distances);
  }
  items_.clear();
  literal_freq_.fill(0);
  distance_freq_.fill(0);
}

void Block::write_items(BitWriter& out, const Code<k_literal_codes>& literals,
                        const Code<k_distance_codes>& distances) const {
  for (const Item item : items_) {
    if (item.distance == 0) {
      out.put(literals.bits[item.length_or_literal], literals.lengths[item.length_or_literal]);
      continue;
    }
    const uint32_t length = item.length_or_literal;
    const uint32_t lc = k_length_code[length];
    const std::size_t ls = k_first_length_code + lc;
    out.put(literals.bits[ls] | (length - k_length_base[lc]) << literals.lengths[ls],
            literals.lengths[ls] + k_length_extra[lc]);
    const uint32_t distance = item.distance;
    const uint32_t dc = k_distance_code[distance_slot(distance)];
    out.put(distances.bits[dc] | (distance - k_distance_base[dc]) << distances.lengths[dc],
            distances.lengths[dc] + k_distance_extra[dc]);
  }
  out.put(literals.bits[k_end_of_block], literals.lengths[k_end_of_block]);
}

// How many of the first `limit` bytes at a and b agree.
uint32_t match_length(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t length = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; length + 8 <= limit; length += 8) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      if (const uint64_t differ = x ^ y) return length + uint32_t(std::countr_zero(differ)) / 8;
    }
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

uint32_t hash3(const uint8_t* p) {
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 0x9E3779B1u) >> (32 - k_hash_bits);
}

struct Match {
  uint32_t length = 0;
  uint32_t distance = 0;
};

// The longest match at a position among the candidates: a run (distance 1), the row above, and the last four
// positions with the same hash of their three bytes; of equal ones the first, in that order.
class MatchFinder {
 public:
  MatchFinder(std::span<const uint8_t> data, uint32_t row)
      : d_(data.data()), n_(uint32_t(data.size())), row_(row), head_(k_ways << k_hash_bits, -1) {}

  // The best match at p (length 0 if none); p goes into the hash table.
  Match find(uint32_t p) {
    const uint32_t limit = std::min(k_max_match, n_ - p);
    Match best;
    if (limit < k_min_match) return best;
    // A candidate counts only if it is longer than the best so far, which its byte at `best` tells first.
    const auto consider = [&](uint32_t distance) {
      const uint8_t* from = d_ + p - distance;
      if (best.length >= limit || from[best.length] != d_[p + best.length]) return;
      const uint32_t length = match_length(d_ + p, from, limit);
      if (length > best.length) best = {length, distance};
    };
    if (p >= 1) consider(1);
    if (row_ && p >= row_) consider(row_);
    int32_t* bucket = &head_[k_ways * hash3(d_ + p)];
    for (std::size_t w = 0; w < k_ways && bucket[w] >= 0; ++w) {
      const uint32_t distance = p - uint32_t(bucket[w]);
      if (distance > k_window) break;
      if (distance != 1 && distance != row_) consider(distance);
    }
    insert(bucket, p);
    return best;
  }

  // The positions from..to-1 inside a match go into the hash table, unless the match is long: its bytes
  // are then a run, a row or a copy, whose own places the next candidates find without them.
  void skip(uint32_t from, uint32_t to) {
    if (to - from >= k_hash_inside_limit) return;
    for (uint32_t q = from; q < to && q + k_min_match <= n_; ++q) insert(&head_[k_ways * hash3(d_ + q)], q);
  }

 private:
  // The newest position first.
  static void insert(int32_t* bucket, uint32_t p) {
    for (std::size_t w = k_ways - 1; w > 0; --w) bucket[w] = bucket[w - 1];
    bucket[0] = int32_t(p);
  }
  const uint8_t* d_;
  uint32_t n_;
  uint32_t row_;
  std::vector<int32_t> head_;  // k_ways positions a bucket, the newest first (-1: none yet)
};

}  // namespace

std::vector<uint8_t> zlib_compress(std::span<const uint8_t> data, std::size_t row_length) {
  assert(data.size() < (std::size_t(1) << 31));
  const auto n = uint32_t(data.size());
  const uint32_t row = row_length > 1 && row_length <= k_window ? uint32_t(row_length) : 0;
  const uint8_t* d = data.data();
  std::vector<uint8_t> out;
  out.reserve(data.size() / 4 + 64);
  // CMF: deflate with a 32 KB window; FLG: the fastest level, and CMF * 256 + FLG a multiple of 31.
  out.push_back(0x78);
  out.push_back(0x01);
  BitWriter bits(out);
  Block block;
  MatchFinder finder(data, row);
  uint32_t block_begin = 0;
  bool ended = false;
  for (uint32_t p = 0; p < n;) {
    const Match match = finder.find(p);
    if (match.length >= k_min_match) {
      finder.skip(p + 1, p + match.length);
      block.add_match(match.length, match.distance);
      p += match.length;
    } else {
      block.add_literal(d[p]);
      ++p;
    }
    if (block.full()) {
      ended = p == n;
      block.write(bits, data.subspan(block_begin, p - block_begin), ended);
      block_begin = p;
    }
  }
  if (!ended) block.write(bits, data.subspan(block_begin, n - block_begin), true);
  bits.align();
  const uint32_t check = adler32(data);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(check >> shift));
  return out;
}

std::vector<uint8_t> prefix_code_lengths(std::span<const uint32_t> freq, int max_bits) {
  assert(freq.size() >= 2 && freq.size() <= std::size_t(k_literal_codes));
  assert(max_bits >= 1 && max_bits <= k_max_code_bits && freq.size() <= (std::size_t(1) << max_bits));
  std::vector<uint8_t> lengths(freq.size());
  build_lengths(freq, max_bits, lengths);
  return lengths;
}

uint32_t adler32(std::span<const uint8_t> data) {
  constexpr uint32_t k_base = 65521;  // the largest prime below 2^16
  // The most bytes whose sums cannot overflow 32 bits before the next reduction.
  constexpr std::size_t k_chunk = 5552;
  uint32_t a = 1;
  uint32_t b = 0;
  for (std::size_t at = 0; at < data.size(); at += k_chunk) {
    const std::size_t end = std::min(data.size(), at + k_chunk);
    for (std::size_t i = at; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= k_base;
    b %= k_base;
  }
  return b << 16 | a;
}

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc) {
  const auto& t = k_crc_tables;
  uint32_t c = ~crc;
  std::size_t i = 0;
  for (; i + 8 <= data.size(); i += 8) {
    const uint32_t lo = c ^ (uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
                             uint32_t(data[i + 3]) << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][data[i + 4]] ^ t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
  }
  for (; i < data.size(); ++i) c = t[0][(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace zorvante
