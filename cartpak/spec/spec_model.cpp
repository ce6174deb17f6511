// The two process-wide spec models and their resets.
//
// Resetting replaces a model by an empty one: the items it owned go with it,
// so a test can parse one spec file after another in the same process.
#include "spec/spec_model.h"

// Keeps the two spec models and the low-level work on their item lists: appending, dropping,
// unlinking, walking, finding by segment slot and tracing. A record lives in the blocks of its
// model's ItemStore, while the list links and the segment slots are plain pointers into those
// blocks. AppendItemRecord only stores and links a record; the caller counts it and fills its
// slot, and RemoveItem takes back the link, the count and the slot.
SpecModel gBaseModel;
SpecModel gLtdModel;

namespace {
struct KindInfo {
  const char* name;
  ItemTagType defaultTagType;
};

// Indexed by the ItemKind value, so the rows must stay in enum order: KIND_OVERLAYS is 5 and finds
// the sixth row, with TAGTYPE_ID.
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
  // The enum's underlying type is unsigned, so the upper bound is the only check needed.
  return tagType < MAX_ITEMTAGTYPE ? kTagTypeNames[tagType] : "UNKNOWN";
}

void ResetItemAttributes(ItemAttributes& attributes) { attributes = ItemAttributes{}; }

// The list and slot pointers go together with the blocks they point into. A RomItem pointer kept
// from before the reset dangles afterwards.
void ResetSpecModel(SpecModel& model) { model = SpecModel{}; }

void ResetSpecModels() {
  ResetSpecModel(gBaseModel);
  ResetSpecModel(gLtdModel);
  // Must follow the reset, which sets isLtd back to false.
  gLtdModel.isLtd = true;
}

void ResetArmSection(ArmSection& section) { section = ArmSection{}; }
void ResetPropertyBlock(PropertyBlock& block) { block = PropertyBlock{}; }
void ResetAppendPropertyBlock(AppendPropertyBlock& block) { block = AppendPropertyBlock{}; }
void ResetRatingBlock(RatingBlock& block) { block = RatingBlock{}; }
