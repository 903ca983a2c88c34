// The zlib streams read back by zlib itself (which checks the Adler-32 at their end), on inputs that take
// each path: runs, repeated rows, copies at the edge of the 32 KB window, noise that only stored blocks keep
// small, ends shorter than a match; the checksums against zlib's; the prefix codes against Huffman's.
#include "session/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <string>

namespace zorvante {
namespace {

std::vector<uint8_t> noise(std::size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

// What zlib reads back from `stream`, which it expects to hold `size` bytes (nullopt if it refuses it).
std::optional<std::vector<uint8_t>> inflate_all(const std::vector<uint8_t>& stream, std::size_t size) {
  std::vector<uint8_t> out(size + 1);
  uLongf length = uLongf(out.size());
  if (uncompress(out.data(), &length, stream.data(), uLong(stream.size())) != Z_OK) return std::nullopt;
  out.resize(length);
  return out;
}

struct Input {
  std::string name;
  std::vector<uint8_t> data;
  std::size_t row_length;
};

std::vector<Input> inputs() {
  std::vector<Input> v;
  v.push_back({"empty", {}, 0});
  v.push_back({"one byte", {0x42}, 0});
  v.push_back({"two bytes", {7, 7}, 0});
  v.push_back({"a run", std::vector<uint8_t>(100000, 0x41), 0});
  v.push_back({"noise", noise(3000, 1), 0});
  // Stored blocks hold at most 65,535 bytes each.
  v.push_back({"noise over several stored blocks", noise(200000, 2), 0});
  {
    // 32,768 back is the farthest a match may reach; one more is too far.
    for (const std::size_t period : {std::size_t(32768), std::size_t(32769), std::size_t(40000)}) {
      std::vector<uint8_t> d = noise(period, 3);
      d.insert(d.end(), d.begin(), d.begin() + 20000);
      v.push_back({"a copy " + std::to_string(period) + " back", d, 0});
    }
  }
  {
    // Rows of 321 bytes (a filter byte and 320 pixels), each repeated a few times, then a new row.
    std::vector<uint8_t> d;
    std::mt19937 rng(4);
    std::vector<uint8_t> row(321);
    for (int y = 0; y < 200; ++y) {
      if (y % 5 == 0)
        for (uint8_t& b : row) b = uint8_t(rng() % 16);
      row[0] = 0;
      d.insert(d.end(), row.begin(), row.end());
    }
    v.push_back({"repeated rows", d, 321});
    v.push_back({"repeated rows, no row length given", d, 0});
    v.push_back({"repeated rows, a row length beyond the window", d, 40000});
  }
  {
    // Short runs of a few colours: matches of every length code and literals mixed.
    std::vector<uint8_t> d;
    std::mt19937 rng(5);
    while (d.size() < 70000) d.insert(d.end(), 1 + rng() % 300, uint8_t(rng() % 7));
    v.push_back({"short runs", d, 0});
  }
  {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "frame " + std::to_string(i * 37 % 1001) + " of the show; ";
    v.push_back({"text", std::vector<uint8_t>(text.begin(), text.end()), 0});
  }
  {
    // Ends just after the start of a would-be match: limits near the end of the input.
    std::vector<uint8_t> d = noise(1000, 6);
    d.insert(d.end(), d.begin(), d.begin() + 2);
    v.push_back({"ends two bytes into a repeat", d, 0});
    d.push_back(d[2]);
    v.push_back({"ends three bytes into a repeat", d, 0});
  }
  {
    // Every byte value in long runs and as noise: a block whose codes use all 286 literal and length codes.
    std::vector<uint8_t> d;
    for (int b = 0; b < 256; ++b) d.insert(d.end(), std::size_t(3 + b % 250), uint8_t(b));
    const std::vector<uint8_t> n = noise(5000, 7);
    d.insert(d.end(), n.begin(), n.end());
    v.push_back({"all bytes, runs and noise", d, 0});
  }
  return v;
}

TEST(ZlibCompress, ZlibReadsBackEveryKindOfInput) {
  for (const Input& in : inputs()) {
    SCOPED_TRACE(in.name);
    const std::vector<uint8_t> stream = zlib_compress(in.data, in.row_length);
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0) << "header check";
    const auto back = inflate_all(stream, in.data.size());
    ASSERT_TRUE(back) << "zlib refuses the stream";
    EXPECT_TRUE(*back == in.data);
  }
}

TEST(ZlibCompress, NoiseCostsLittleMoreThanItsBytes) {
  // Stored blocks, 5 bytes each beside the zlib stream's 6: 1% more at most. Fixed codes would cost an
  // eighth more.
  for (const std::size_t n : {std::size_t(3000), std::size_t(200000)}) {
    const std::vector<uint8_t> d = noise(n, 8);
    EXPECT_LE(zlib_compress(d).size(), n * 101 / 100 + 6) << n;
  }
}

TEST(ZlibCompress, RunsAndRepeatedRowsCostAFewBytesEach) {
  // A picture's worth of rows of 321: a random row, then rows equal to the row above.
  std::vector<uint8_t> d = noise(321, 9);
  for (int y = 1; y < 200; ++y) d.insert(d.end(), d.begin(), d.begin() + 321);
  EXPECT_LT(zlib_compress(d, 321).size(), 321 + 199 * 4u);
  EXPECT_LT(zlib_compress(std::vector<uint8_t>(64200, 3)).size(), 64200 / 100u);
}

TEST(Checksums, AgreeWithZlibsAtEveryLengthAndAlignment) {
  const std::vector<uint8_t> d = noise(20000, 10);
  // Adler-32 reduces its sums every 5,552 bytes: all 0xFF is where they grow fastest.
  const std::vector<uint8_t> ones(100000, 0xFF);
  for (const auto* data : {&d, &ones})
    for (const std::size_t start : {0u, 1u, 3u, 7u})
      for (const std::size_t length :
           {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u, 5551u, 5552u, 5553u, 11105u, 19990u}) {
        const std::span<const uint8_t> part = std::span(*data).subspan(start, length);
        EXPECT_EQ(adler32(part), ::adler32(1, part.data(), uInt(part.size()))) << start << "+" << length;
        EXPECT_EQ(crc32(part), ::crc32(0, part.data(), uInt(part.size()))) << start << "+" << length;
      }
  // A CRC continued over a second part is the CRC of both.
  const std::span<const uint8_t> all(d);
  EXPECT_EQ(crc32(all.subspan(13), crc32(all.first(13))), ::crc32(0, d.data(), uInt(d.size())));
}

// Huffman's code built with a priority queue, for comparison: its cost in bits and its longest code. On equal
// weights the shallower tree goes first, which keeps the longest code as short as an optimal code allows.
std::pair<uint64_t, int> huffman(const std::vector<uint32_t>& freq) {
  using Node = std::pair<uint64_t, int>;  // weight, depth below
  std::priority_queue<Node, std::vector<Node>, std::greater<>> q;
  for (const uint32_t f : freq)
    if (f) q.push({f, 0});
  if (q.size() < 2) return {q.empty() ? 0 : q.top().first, 1};  // a lone symbol: one bit each
  uint64_t cost = 0;
  while (q.size() > 1) {
    const Node a = q.top();
    q.pop();
    const Node b = q.top();
    q.pop();
    cost += a.first + b.first;  // every symbol below the new node is one bit further down
    q.push({a.first + b.first, std::max(a.second, b.second) + 1});
  }
  return {cost, q.top().second};
}

TEST(PrefixCodeLengths, AreCompleteWithinTheirLimitAndOptimalWhereHuffmansCodeFits) {
  struct Case {
    std::string name;
    std::vector<uint32_t> freq;
    int max_bits;
  };
  std::vector<uint32_t> fibonacci(30);
  fibonacci[0] = fibonacci[1] = 1;
  for (std::size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  std::vector<Case> cases{
      {"fibonacci, 30 symbols at 15 bits (Huffman's needs 29)", fibonacci, 15},
      {"fibonacci, 19 symbols at 7 bits", {fibonacci.begin(), fibonacci.begin() + 19}, 7},
      {"fibonacci, 10 symbols at 15 bits", {fibonacci.begin(), fibonacci.begin() + 10}, 15},
      {"one symbol in use", {0, 0, 5, 0}, 15},
      {"no symbol in use", {0, 0, 0}, 7},
      {"two symbols", {9, 0, 0, 1}, 15},
      {"equal frequencies", std::vector<uint32_t>(286, 4), 15},
  };
  std::mt19937 rng(11);
  std::vector<uint32_t> random(288);
  for (uint32_t& x : random) x = rng() % 3 == 0 ? 0 : uint32_t(rng() % 5000);
  cases.push_back({"random, some unused", random, 15});
  std::vector<uint32_t> powers(19);
  for (uint32_t& x : powers) x = 1u << (rng() % 20);
  cases.push_back({"powers of two at 7 bits", powers, 7});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> lengths = prefix_code_lengths(c.freq, c.max_bits);
    ASSERT_EQ(lengths.size(), c.freq.size());
    // Kraft's sum is exactly 1: a complete code, which every reader takes.
    uint64_t kraft = 0;
    int used = 0;
    uint64_t cost = 0;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      EXPECT_LE(lengths[s], c.max_bits) << "symbol " << s;
      if (c.freq[s]) {
        EXPECT_GT(lengths[s], 0) << "symbol " << s << " is in use and has no code";
      }
      if (lengths[s]) {
        kraft += uint64_t(1) << (c.max_bits - lengths[s]);
        ++used;
      }
      cost += uint64_t(c.freq[s]) * lengths[s];
    }
    EXPECT_EQ(kraft, uint64_t(1) << c.max_bits);
    EXPECT_GE(used, 2);
    // A rarer symbol never has the shorter code.
    for (std::size_t a = 0; a < lengths.size(); ++a)
      for (std::size_t b = 0; b < lengths.size(); ++b)
        if (c.freq[a] && c.freq[a] < c.freq[b]) {
          EXPECT_GE(lengths[a], lengths[b]) << a << " " << b;
        }
    const auto [optimal, longest] = huffman(c.freq);
    if (longest <= c.max_bits)
      EXPECT_EQ(cost, optimal);
    else
      EXPECT_GT(cost, optimal);
  }
}

}  // namespace
}  // namespace zorvante
