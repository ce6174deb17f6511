// The texts of a model's items (host paths, ROM paths, names), kept once in
// the model's TextStore instead of one allocation each.
//
// A title may hold tens of thousands of files, each with a host path and a
// ROM path; a string of its own for each costs its object, its allocation and
// the allocator's bookkeeping.  The store keeps the characters one after the
// other in large blocks, and an item holds a view of them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A text kept in a TextStore: valid while the store lives, ended by a NUL so
// that c_str() needs no copy.  A default ItemText is absent (an item without
// a ROM path); an absent text reads as empty.  Only the start is held (the
// NUL tells the end): one pointer per text of every item.
class ItemText {
 public:
  ItemText() = default;

  bool has_value() const { return data_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const char* c_str() const { return data_ ? data_ : ""; }
  std::size_t size() const { return view().size(); }
  bool empty() const { return !data_ || *data_ == '\0'; }
  std::string_view view() const { return c_str(); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const ItemText& a, std::string_view b) { return a.view() == b; }

 private:
  friend class TextStore;
  explicit ItemText(const char* data) : data_(data) {}

  const char* data_ = nullptr;
};

class TextStore {
 public:
  // A copy of `text` in the store.
  ItemText Keep(std::string_view text);
  // `text` as a view into `kept` when `kept` ends with it (a ROM path is
  // often the end of its host path), else a copy.
  ItemText KeepSharing(std::string_view text, const ItemText& kept);

 private:
  static constexpr std::size_t kBlockBytes = 1 << 16;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;      // in the last block
  std::size_t capacity_ = 0;  // of the last block
};
