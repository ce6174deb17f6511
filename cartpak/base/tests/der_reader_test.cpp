// The DER reader: the flat element list, and the encodings it refuses.
#include "base/der_reader.h"

#include <gtest/gtest.h>

#include "base/tests/der_test_util.h"

namespace {
// Builds small encodings by hand or with the builders, passes each to ReadDerElements() and checks
// the flat list or the refusal. Elements come out parent first, with nesting kept only as a depth
// number.
TEST(DerReader, ListsNestedElementsInDocumentOrder) {
  ByteVector der = DerSequence({DerInteger(1), DerSequence({DerInteger(2), DerTlv(0x05, {})}), DerInteger(200)});
  der.push_back(0xEE);  // bytes after the outer element are not read
  std::vector<DerElement> elements;
  ASSERT_TRUE(ReadDerElements(der, elements));
  // The outer contents are 3 + 8 + 203 = 214 bytes; the 218-byte vector also holds three header
  // bytes and the trailing 0xEE, hence size() - 4.
  struct Expected { std::uint32_t tag; int depth; std::size_t length; } expected[] = {
      {16, 0, der.size() - 4}, {2, 1, 1}, {16, 1, 6}, {2, 2, 2}, {5, 2, 0}, {2, 1, 200}};
  ASSERT_EQ(elements.size(), std::size(expected));
  for (std::size_t i = 0; i < elements.size(); i++) {
    EXPECT_EQ(elements[i].tag, expected[i].tag) << i;
    EXPECT_EQ(elements[i].depth, expected[i].depth) << i;
    EXPECT_EQ(elements[i].contentLength, expected[i].length) << i;
  }
  EXPECT_EQ(elements[0].encodedLength(), der.size() - 1);
}

TEST(DerReader, HighTagNumbersAndLongLengths) {
  // tag number 0x81 in two base-128 bytes; a length in four bytes
  ByteVector der{0x3F, 0x81, 0x01, 0x84, 0x00, 0x00, 0x00, 0x03, 0x02, 0x01, 0x07};
  std::vector<DerElement> elements;
  ASSERT_TRUE(ReadDerElements(der, elements));
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].tag, 0x81u);
  EXPECT_TRUE(elements[0].constructed);
  // The outer header takes 3 tag and 5 length bytes, so the child starts at 8 and its contents at
  // 10.
  EXPECT_EQ(elements[1].contentStart, 10u);
}

TEST(DerReader, RefusesBrokenEncodings) {
  // Most cases break one rule. The child's contents end at byte 6, inside the input but past its
  // parent's end at 5.
  struct Case { const char* what; ByteVector der; } cases[] = {
      {"empty", {}},
      {"no length", {0x30}},
      {"contents past the end", {0x02, 0x03, 0x01}},
      {"five length bytes", {0x02, 0x85, 0, 0, 0, 0, 1, 0}},
      {"indefinite length", {0x30, 0x80, 0x00, 0x00}},
      {"long form cut short", {0x02, 0x82, 0x01}},
      {"child runs past its parent", {0x30, 0x03, 0x02, 0x02, 0x01, 0x01}},
      {"high tag number cut short", {0x1F, 0x81}},
      {"huge length", {0x02, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
  };
  std::vector<DerElement> elements;
  for (const Case& c : cases) EXPECT_FALSE(ReadDerElements(c.der, elements)) << c.what;
}
}  // namespace
