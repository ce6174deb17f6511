// The spec model: what the ROM spec file says goes into the image.
//
// A parse makes two models (SpecModels).  The base model is filled by the
// sections of the spec file; the LTD model holds the extended-platform area (the
// Arm9Ltd and Arm7Ltd sections, then a RomSpec of its own that the parse driver
// completes).  The parse returns them, and every later step of the run takes
// them as arguments.
//
// Items form a list in the order they were added (walk it with
// `for (RomItem* item = model.first; item; item = item->next)`); the model owns
// them.  Segment slots find the item of a segment kind per processor in O(1).
#pragma once

#include "base/diagnostics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/defines.h"
#include "hostfs/paths.h"
#include "romspec/arm_section.h"
#include "romspec/item_text.h"
#include "romspec/name_limits.h"
#include "romspec/property_block.h"
#include "romspec/spec_position.h"

enum ItemKind : std::uint8_t {
  KIND_UNKNOWN = 0,
  KIND_FILE = 1,            // a file of the ROM file system
  KIND_ROMHEADER = 2,       // the ROM header file
  KIND_STATIC = 3,          // a processor's static module
  KIND_OVERLAYTABLE = 4,    // a processor's overlay table file
  KIND_OVERLAYS = 5,        // one overlay module
  KIND_FILENAME = 6,        // the file name table file
  KIND_FILEALLOC = 7,       // the file allocation table (no host file)
  KIND_BANNER = 8,          // the banner file
  KIND_ROMHEADER_LTD = 9,   // the extended ROM header file
  kItemKindCount = 10,
};

enum ItemTagType : std::uint8_t {
  TAGTYPE_DEFAULT = 0,  // replaced by the kind's default when the item is added
  TAGTYPE_NAME = 1,     // ROM path and file id
  TAGTYPE_ID = 2,       // file id, no name
  TAGTYPE_NONE = 3,     // neither
  MAX_ITEMTAGTYPE = 4,
};

// "FILE", "ROMHEADER", ..., "ROMHEADER LTD".
const char* ItemKindName(ItemKind kind);
// "TAGTYPE_NAME" and so on.
const char* TagTypeName(ItemTagType tagType);
ItemTagType DefaultTagType(ItemKind kind);

constexpr std::uint8_t kFixedNo = 0;
constexpr std::uint8_t kFixedYes = 1;
constexpr std::uint8_t kFixedDefault = 2;

// Every item keeps a copy, so the flags take a byte each.
struct ItemAttributes {
  std::uint32_t offset = 0;       // next item only: required ROM offset
  std::uint32_t offsetMin = 0;    // next item only: lowest ROM offset allowed
  std::uint32_t align = 0;        // next item only: 0 or a power of two
  std::uint32_t alignAll = 0;     // alignment used when align is 0
  std::uint8_t fixed = 0;         // kFixedNo, kFixedYes, kFixedDefault
  std::uint8_t offsetGiven = 0;   // next item only
  std::uint8_t padding = 0;       // fill byte
  ItemTagType tagType = TAGTYPE_DEFAULT;
  std::uint8_t put = 0;           // 0 base-platform area, 1 extended area
  std::uint8_t isDll = 0;         // DllFile items
};

constexpr std::uint32_t kNoFileId = 0xFFFF;
constexpr std::uint32_t kNoHeaderSlot = 0xFFFF;

// HostFileFacts or none, in twelve bytes (no file has the largest size):
// every item holds one.
class OptionalHostFacts {
 public:
  OptionalHostFacts() = default;
  OptionalHostFacts(const HostFileFacts& facts)
      : sizeLow_(static_cast<std::uint32_t>(facts.size)),
        sizeHigh_(static_cast<std::uint32_t>(facts.size >> 32)),
        time_(facts.time) {}
  bool has_value() const { return sizeLow_ != kNone || sizeHigh_ != kNone; }
  explicit operator bool() const { return has_value(); }
  HostFileFacts operator*() const { return {std::uint64_t(sizeHigh_) << 32 | sizeLow_, time_}; }
  // item.hostFacts->size: the facts, made on the way.
  struct Arrow {
    HostFileFacts facts;
    const HostFileFacts* operator->() const { return &facts; }
  };
  Arrow operator->() const { return {**this}; }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::uint32_t sizeLow_ = kNone;
  std::uint32_t sizeHigh_ = kNone;
  std::uint32_t time_ = 0;
};

// Texts are views into the model's TextStore (romspec/item_text.h).  A title
// may hold tens of thousands of items, so the fields take what they hold.
struct RomItem {
  RomItem* next = nullptr;
  RomItem* nextInDir = nullptr;    // set by the file tree
  ItemText name;             // segment file name, "*FILEALLOC", or DllFile's third path
                             // (a File statement's match is not kept)
  ItemText hostPath;         // host file with the item's bytes
  ItemText romPath;          // ROM path (TAGTYPE_NAME items; DllFile's second path)
  // The host file's size and time from its one stat: the File statement's
  // walk, else the layout; the image phase of the same run copies by them.
  OptionalHostFacts hostFacts;
  ItemAttributes attributes;
  std::uint32_t size = 0;          // set by the layout
  std::uint32_t hostTime = 0;      // set by the layout
  std::uint32_t fileId = kNoFileId;        // set by the file tree
  std::uint32_t romOffset = 0;     // set by the layout
  std::uint32_t headerSlot = kNoHeaderSlot;  // set by the header filling
  int id = 0;                      // sequence id: itemCount when the item was added
  ItemKind kind = KIND_UNKNOWN;
  std::int8_t arm = -1;      // -1 none, kArm9, kArm7
};

// Storage of a model's items, in blocks: addresses stay stable while items are
// added, and items added one after the other lie side by side, so the many
// walks of a long item list read memory in order.
class ItemStore {
 public:
  RomItem& emplace_back();
  // The last item goes back to its empty state and out of the store.
  void pop_back();

 private:
  static constexpr std::size_t kBlockItems = 256;
  std::vector<std::unique_ptr<RomItem[]>> blocks_;
  std::size_t size_ = 0;
};

// What the run asks of the parse: the options the spec language follows, the
// directory of the program's settings files (the header template) and the
// defines its $(NAME) references expand to.
struct SpecOptions {
  int toolVersion = 2;        // -V: version 1 pads with other bytes
  bool keepDotFiles = false;  // -C: a File statement takes dot files too
  std::string sideDir;        // --side-dir: where the list phase's own files go
  std::string settingsDir;
  DefineTable defines;
};

struct SpecModel {
  SpecOptions options;  // the run's, the same in both models
  int currentArm = 0;
  ArmSection arm[kArmCount];
  PropertyBlock property;
  AppendPropertyBlock appendProperty;
  RomItem* first = nullptr;
  RomItem* last = nullptr;
  ItemAttributes attributes;       // current attributes, copied into every item added
  OptText hostRoot;                // between RomSpec begin and end
  OptText root;                    // between RomSpec begin and end
  std::vector<std::string> rejectList;
  // Every directory whose listing a File statement read (hostfs/wildcards.h).
  std::vector<std::string> listedDirectories;
  int itemCount = 0;
  bool romSpecGiven = false;
  RatingBlock rating;
  bool isLtd = false;
  // Item of each segment kind per processor (segments without one use index 0).
  RomItem* segmentSlot[kArmCount][kItemKindCount] = {};
  // Base model: an overlay table segment was taken for the processor.
  bool overlayTablePresent[kArmCount] = {};
  // Storage of the items; addresses stay stable while items are added.
  ItemStore itemStore;
  // Storage of the items' texts.
  TextStore texts;
  // Base model: the file tree's limits, counted as named items are added.
  NameLimits nameLimits;

  SpecModel() = default;
  SpecModel(const SpecModel&) = delete;
  SpecModel& operator=(const SpecModel&) = delete;
  SpecModel(SpecModel&&) = default;
  SpecModel& operator=(SpecModel&&) = default;
};

// The two models of one spec file.  Moving them keeps every item where it is.
struct SpecModels {
  SpecModel base;
  SpecModel ltd;

  SpecModels() { ltd.isLtd = true; }
};

// Zeroes the attributes (RomSpecBegin then gives them their defaults).
void ResetItemAttributes(ItemAttributes& attributes);

// --- RomSpec statements (each prints its own message, false on failure) ----
bool RomSpecBegin(Diagnostics& diag, SpecModel& model);
bool RomFile(Diagnostics& diag, SpecModel& model, std::string path);
bool RomDllFile(Diagnostics& diag, SpecModel& model, std::string hostFile, std::string romFile, std::string name);
// Segment All: the base or the LTD sequence, by model.isLtd.  The base model
// numbers every overlay (`base` is `model` itself for the base model); `at`
// is where the statement stands, for the report of a segment given twice.
bool RomSegmentAll(Diagnostics& diag, SpecModel& model, SpecModel& base, const SpecPosition& at);
bool RomRejectClear(SpecModel& model);
bool RomReject(SpecModel& model, std::string pattern);
bool RomHostRoot(SpecModel& model, std::string path);
bool RomRoot(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path);
bool RomOffset(SpecModel& model, std::int32_t offset);
bool RomOffsetMin(SpecModel& model, std::int32_t offset);
bool RomAlign(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t align);
bool RomAlignAll(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t align);
bool RomPadding(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t padding);
bool RomFixed(SpecModel& model, std::int32_t fixed);
bool RomTagType(SpecModel& model, std::int32_t tagType);
bool RomPut(SpecModel& model, std::int32_t put);
bool RomSpecEnd(Diagnostics& diag, SpecModel& model);

// --- Items -----------------------------------------------------------------
// Appends an item with the model's current attributes (completed for its kind)
// and clears the next-item-only attributes.  nullptr, and nothing added, when
// a path of the item was refused (the path algebra printed why).
RomItem* RomAddItem(Diagnostics& diag, SpecModel& model, std::string name, ItemKind kind, int arm);
using ItemVisitor = bool (*)(RomItem& item, void* data);
// Visits the items in list order, stopping at the first visit that fails.
bool ForeachItem(SpecModel& model, ItemVisitor visit, void* data);
// The item of a segment, or nullptr (arm -1 means the processor-less slot 0).
RomItem* SegmentSlot(const SpecModel& model, ItemKind kind, int arm);
// Unlinks an item, clears its slot and lowers itemCount.
void RemoveItem(SpecModel& model, RomItem* item);
// The item before `item` in the list, nullptr for the first (a walk from the
// front: the items link forward only).
RomItem* ItemBefore(const SpecModel& model, const RomItem* item);
// Trace of the item list.
void DumpItems(Diagnostics& diag, const SpecModel& model);
