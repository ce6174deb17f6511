// A small bounds-checked reader for DER-encoded keys.
//
// The key checks count every element of a key, nested or not, in document
// order, so the reader yields one flat list rather than a tree: each element
// with its universal tag number, its depth and where its contents lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

enum DerTag : std::uint32_t {
  kDerInteger = 2,
  kDerBitString = 3,
  kDerNull = 5,
  kDerObjectId = 6,
  kDerSequence = 16,
};

struct DerElement {
  std::uint32_t tag = 0;         // tag number; class and constructed bits dropped
  bool constructed = false;      // contents were read as nested elements
  int depth = 0;                 // 0 for the outer element
  std::size_t start = 0;         // offset of the tag byte
  std::size_t contentStart = 0;  // offset of the contents
  std::size_t contentLength = 0;

  std::size_t encodedLength() const { return contentStart - start + contentLength; }
};

// Reads the outer element at the start of `der` and everything nested in it;
// bytes after the outer element are not looked at.  False when an element is
// cut short, its length runs past its container, or a length takes more than
// four bytes.
bool ReadDerElements(std::span<const std::uint8_t> der, std::vector<DerElement>& elements);

// The contents of one element.
std::span<const std::uint8_t> DerContents(std::span<const std::uint8_t> der, const DerElement& element);
