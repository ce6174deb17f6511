// CRC-16, byte search and the small string services.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/text_buffer.h"

namespace {

// The bitwise reflected CRC the nibble table must agree with.
std::uint16_t BitwiseCrc16(std::uint16_t crc, const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t byte : bytes) {
    // In the reflected form bits leave at the low end, so the byte goes into the low half and the
    // register shifts right.
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// The first argument is the starting register: the same text gives different values from 0xFFFF
// and 0, and an empty input hands the start value back.
TEST(Crc16, CheckValues) {
  struct Case {
    std::string bytes;
    std::uint16_t initial;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {"abc", 0xFFFF, 0x5749},
      {"abc", 0x0000, 0x9738},
      {"123456789", 0xFFFF, 0x4B37},
      {"", 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc16(c.initial, c.bytes.data(), c.bytes.size()), c.crc) << c.bytes;
  }
}

TEST(Crc16, AgreesWithBitwiseFormOnRandomInput) {
  // The fixed seed repeats the same inputs on every run. Lengths run from 0 to 599, so an empty
  // input may occur too.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> bytes(random() % 600);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const auto initial = static_cast<std::uint16_t>(random());
    ASSERT_EQ(Crc16(initial, bytes.data(), bytes.size()), BitwiseCrc16(initial, bytes));
  }
}

TEST(FindBytes, Offsets) {
  struct Case {
    std::string haystack, needle;
    long long offset;
  };
  // Both sides carry their length, so zero bytes are ordinary data; the strings holding them are
  // built with an explicit size because a plain literal would end at the first zero. An empty
  // needle is found at 0.
  const Case cases[] = {
      {"abcdef", "ef", 4},             // ends at the last byte
      {"abcdef", "ab", 0},
      {"abcdef", "abcdef", 0},
      {"abcdef", "abcdefg", -1},       // longer than the haystack
      {"abcdef", "xy", -1},
      {"aaab", "aab", 1},              // a partial match before the real one
      {"abab", "ab", 0},               // the first of several
      {std::string("\0\1\0\2", 4), std::string("\0\2", 2), 2},
      {"abc", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindBytes(c.haystack.data(), c.haystack.size(), c.needle.data(), c.needle.size()), c.offset)
        << c.haystack << " / " << c.needle;
  }
}

TEST(ByteServices, PowerOfTwoAndSlashes) {
  // Zero has to be excluded on its own, since the usual n & (n - 1) test would accept it; 1 << 63
  // covers the top bit.
  const std::pair<std::uint64_t, bool> powers[] = {
      {0, false}, {1, true}, {2, true}, {3, false}, {0x1000, true}, {0x1001, false}, {1ull << 63, true}};
  for (auto [n, expected] : powers) EXPECT_EQ(IsPowerOfTwo(n), expected) << n;

  // A writable array, because the text is changed in place. Each backslash becomes one slash, and
  // a pair is not merged.
  char path[] = "a\\b\\\\c/d";
  EXPECT_STREQ(SlashesInPlace(path), "a/b//c/d");
}

TEST(TextBuffer, GrowsPastItsFirstCapacityKeepingEveryCharacter) {
  TextBuffer buffer;
  EXPECT_STREQ(buffer.c_str(), "");
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    buffer.Append(c);
    expected += c;
  }
  // The count limits what is taken: only "xy" of the three characters is appended.
  buffer.Append("xyz", 2);
  expected += "xy";
  EXPECT_EQ(buffer.size(), expected.size());
  EXPECT_STREQ(buffer.c_str(), expected.c_str());
  // Take hands over the text and leaves the buffer empty, so the size has to be compared before
  // it.
  EXPECT_EQ(buffer.Take(), expected);
  EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
