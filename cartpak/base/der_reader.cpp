// The DER reader behind the RSA key handling.
//
// Keys come from files the user names, so every read is checked against the
// end of the element that contains it.  Nesting is followed with an explicit
// stack of container ends instead of recursion, so a hostile file of deeply
// nested elements costs memory in proportion to its size and never the stack.
#include "base/der_reader.h"

namespace {
constexpr std::uint8_t kTagNumberMask = 0x1F;
constexpr std::uint8_t kLongTagNumber = 0x1F;
constexpr std::uint8_t kConstructedBit = 0x20;
constexpr std::uint8_t kLongLengthBit = 0x80;
constexpr int kMaxLengthBytes = 4;
constexpr int kMaxTagNumberBytes = 4;

class DerCursor {
 public:
  DerCursor(std::span<const std::uint8_t> der, std::size_t pos, std::size_t end)
      : der_(der), pos_(pos), end_(end) {}
  bool next(std::uint8_t& byte) {
    if (pos_ >= end_) return false;
    byte = der_[pos_++];
    return true;
  }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return end_ - pos_; }

 private:
  std::span<const std::uint8_t> der_;
  std::size_t pos_;
  std::size_t end_;
};

bool ReadTagNumber(DerCursor& cursor, std::uint8_t first, std::uint32_t& tag) {
  tag = first & kTagNumberMask;
  if (tag != kLongTagNumber) return true;
  tag = 0;
  for (int i = 0; i < kMaxTagNumberBytes; i++) {
    std::uint8_t byte;
    if (!cursor.next(byte)) return false;
    tag = (tag << 7) | (byte & 0x7F);
    if (!(byte & 0x80)) return true;
  }
  return false;
}

bool ReadLength(DerCursor& cursor, std::size_t& length) {
  std::uint8_t first;
  if (!cursor.next(first)) return false;
  if (!(first & kLongLengthBit)) {
    length = first;
    return true;
  }
  int count = first & ~kLongLengthBit;
  if (count < 1 || count > kMaxLengthBytes) return false;
  length = 0;
  for (int i = 0; i < count; i++) {
    std::uint8_t byte;
    if (!cursor.next(byte)) return false;
    length = (length << 8) | byte;
  }
  return true;
}

// One element header at `pos`, whose contents must end by `end`.
bool ReadElement(std::span<const std::uint8_t> der, std::size_t pos, std::size_t end,
                 int depth, DerElement& element) {
  DerCursor cursor(der, pos, end);
  std::uint8_t first;
  if (!cursor.next(first)) return false;
  element = DerElement{};
  element.start = pos;
  element.depth = depth;
  element.constructed = (first & kConstructedBit) != 0;
  if (!ReadTagNumber(cursor, first, element.tag)) return false;
  if (!ReadLength(cursor, element.contentLength)) return false;
  if (element.contentLength > cursor.left()) return false;
  element.contentStart = cursor.pos();
  return true;
}
}  // namespace

bool ReadDerElements(std::span<const std::uint8_t> der, std::vector<DerElement>& elements) {
  elements.clear();
  std::vector<std::size_t> containerEnds{der.size()};
  std::size_t pos = 0;
  do {
    DerElement element;
    int depth = static_cast<int>(containerEnds.size()) - 1;
    if (!ReadElement(der, pos, containerEnds.back(), depth, element)) return false;
    elements.push_back(element);
    std::size_t end = element.contentStart + element.contentLength;
    if (element.constructed) {
      containerEnds.push_back(end);
      pos = element.contentStart;
    } else {
      pos = end;
    }
    // Leave every container whose contents are used up; the outer element
    // closes the read.
    while (containerEnds.size() > 1 && pos == containerEnds.back()) containerEnds.pop_back();
  } while (containerEnds.size() > 1);
  return true;
}

std::span<const std::uint8_t> DerContents(std::span<const std::uint8_t> der, const DerElement& element) {
  return der.subspan(element.contentStart, element.contentLength);
}
