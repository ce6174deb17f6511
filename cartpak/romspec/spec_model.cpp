// The spec model's items and names, and its reset.
//
// Resetting replaces a model by an empty one: the items it owned go with it.
#include "romspec/spec_model.h"

#include "base/messages.h"
#include "romspec/spec_model_internal.h"

namespace {
struct KindInfo {
  const char* name;
  ItemTagType defaultTagType;
};

constexpr KindInfo kKinds[kItemKindCount] = {
    {"UNKNOWN", TAGTYPE_NONE},     {"FILE", TAGTYPE_NAME},         {"ROMHEADER", TAGTYPE_NONE},
    {"STATIC", TAGTYPE_NONE},      {"OVERLAYTABLE", TAGTYPE_NONE}, {"OVERLAYS", TAGTYPE_ID},
    {"FILENAME", TAGTYPE_NONE},    {"FILEALLOC", TAGTYPE_NONE},    {"BANNER", TAGTYPE_NONE},
    {"ROMHEADER LTD", TAGTYPE_NONE},
};

constexpr const char* kTagTypeNames[MAX_ITEMTAGTYPE] = {"TAGTYPE_DEFAULT", "TAGTYPE_NAME",
                                                        "TAGTYPE_ID", "TAGTYPE_NONE"};

bool ValidKind(ItemKind kind) { return kind >= KIND_UNKNOWN && kind < kItemKindCount; }
}  // namespace

const char* ItemKindName(ItemKind kind) {
  return ValidKind(kind) ? kKinds[kind].name : kKinds[KIND_UNKNOWN].name;
}

ItemTagType DefaultTagType(ItemKind kind) {
  return ValidKind(kind) ? kKinds[kind].defaultTagType : TAGTYPE_NONE;
}

const char* TagTypeName(ItemTagType tagType) {
  return tagType < MAX_ITEMTAGTYPE ? kTagTypeNames[tagType] : "UNKNOWN";
}

void ResetItemAttributes(ItemAttributes& attributes) { attributes = ItemAttributes{}; }

void ResetArmSection(ArmSection& section) { section = ArmSection{}; }
void ResetPropertyBlock(PropertyBlock& block) { block = PropertyBlock{}; }
void ResetAppendPropertyBlock(AppendPropertyBlock& block) { block = AppendPropertyBlock{}; }
void ResetRatingBlock(RatingBlock& block) { block = RatingBlock{}; }

// --- The item list ---------------------------------------------------------

namespace {
int SlotIndex(int arm) { return arm < 0 ? 0 : arm; }

const char* OrNull(const ItemText& text) { return text ? text.c_str() : "(null)"; }

// The dump shows the model as the parse leaves it, before the file tree
// names the files in their directories.
constexpr const char* kNoEntryNameYet = "(null)";

void DumpItemHead(Diagnostics& diag, const RomItem& item) {
  if (item.kind == KIND_FILE) {
    trace(diag, "File    : %s <- %s\n", OrNull(item.romPath), item.hostPath.c_str());
  } else if (item.kind == KIND_UNKNOWN) {
    trace(diag, "Entry   : UNKNOWN ???\n");
  } else {
    trace(diag, "Segment : %s", ItemKindName(item.kind));
    if (item.arm >= 0) trace(diag, "(%s)", ArmName(item.arm));
    trace(diag, " <- %s\n", item.hostPath.c_str());
  }
}

void DumpItemAttributes(Diagnostics& diag, const ItemAttributes& attributes) {
  trace(diag, "Tag=%s ", TagTypeName(attributes.tagType));
  if (attributes.fixed == kFixedYes) trace(diag, "Fixed=Yes ");
  if (attributes.fixed == kFixedNo) trace(diag, "Fixed=No ");
  if (attributes.offsetGiven) trace(diag, "Offset=0x%08lx ", static_cast<unsigned long>(attributes.offset));
  if (attributes.align) trace(diag, "Align=%lu ", static_cast<unsigned long>(attributes.align));
  trace(diag, "Padding=%02x\n", attributes.padding);
}
}  // namespace

RomItem& ItemStore::emplace_back() {
  if (size_ == blocks_.size() * kBlockItems) blocks_.push_back(std::make_unique<RomItem[]>(kBlockItems));
  RomItem& item = blocks_[size_ / kBlockItems][size_ % kBlockItems];
  ++size_;
  return item;
}

void ItemStore::pop_back() {
  --size_;
  blocks_[size_ / kBlockItems][size_ % kBlockItems] = RomItem{};
}

RomItem& AppendItemRecord(SpecModel& model) {
  RomItem& item = model.itemStore.emplace_back();
  if (model.last)
    model.last->next = &item;
  else
    model.first = &item;
  model.last = &item;
  return item;
}

// A link back in every item of a large title would cost more than this walk
// on the rare removal.
RomItem* ItemBefore(const SpecModel& model, const RomItem* item) {
  RomItem* before = nullptr;
  for (RomItem* at = model.first; at && at != item; at = at->next) before = at;
  return before;
}

void DropLastItemRecord(SpecModel& model) {
  model.last = ItemBefore(model, model.last);
  (model.last ? model.last->next : model.first) = nullptr;
  model.itemStore.pop_back();
}

bool ForeachItem(SpecModel& model, ItemVisitor visit, void* data) {
  for (RomItem* item = model.first; item; item = item->next)
    if (!visit(*item, data)) return false;
  return true;
}

RomItem* SegmentSlot(const SpecModel& model, ItemKind kind, int arm) {
  return model.segmentSlot[SlotIndex(arm)][kind];
}

void SetSegmentSlot(SpecModel& model, ItemKind kind, int arm, RomItem* item) {
  model.segmentSlot[SlotIndex(arm)][kind] = item;
}

// The record stays in the model's storage (it is released with the model);
// only the list and the slot forget it.
void RemoveItem(SpecModel& model, RomItem* item) {
  RomItem* before = ItemBefore(model, item);
  (before ? before->next : model.first) = item->next;
  if (!item->next) model.last = before;
  item->next = nullptr;
  --model.itemCount;
  if (SegmentSlot(model, item->kind, item->arm) == item) SetSegmentSlot(model, item->kind, item->arm, nullptr);
}

void DumpItems(Diagnostics& diag, const SpecModel& model) {
  if (!TraceOn(diag)) return;  // a walk of every item for nothing
  for (const RomItem* item = model.first; item; item = item->next) {
    DumpItemHead(diag, *item);
    trace(diag, "entryName = %s\n", kNoEntryNameYet);
    trace(diag, "                ");
    DumpItemAttributes(diag, item->attributes);
  }
}
