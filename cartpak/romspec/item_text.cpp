#include "romspec/item_text.h"

#include <cstring>

ItemText TextStore::Keep(std::string_view text) {
  const std::size_t need = text.size() + 1;
  char* at = nullptr;
  if (need > kBlockBytes / 4) {
    // A long text gets a block of its own, and the current block stays the
    // last one, so its room is not lost.
    auto own = std::make_unique<char[]>(need);
    at = own.get();
    blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(own));
  } else {
    if (used_ + need > capacity_) {
      blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
      used_ = 0;
      capacity_ = kBlockBytes;
    }
    at = blocks_.back().get() + used_;
    used_ += need;
  }
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  return ItemText(at);
}

ItemText TextStore::KeepSharing(std::string_view text, const ItemText& kept) {
  const std::string_view whole = kept.view();
  if (kept && whole.size() >= text.size() && whole.substr(whole.size() - text.size()) == text)
    return ItemText(kept.c_str() + (whole.size() - text.size()));
  return Keep(text);
}
