// The RomSpec section: what goes into the image and how each item is placed.
//
// Statements change the model's current attributes; every item added takes a
// copy, completed for its kind, and the next-item-only attributes (offset,
// offsetMin, align) are cleared after each item.  `Segment All` adds the fixed
// sequence of segments; steps that add nothing hand their pending attributes
// on to the next item added.  Items are appended to the end of the list and
// segments are found through their slots, so adding n files costs O(n).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/file_origins.h"
#include "base/messages.h"
#include "format/list_file_syntax.h"
#include "hostfs/paths.h"
#include "hostfs/wildcards.h"
#include "romspec/narrow_values.h"
#include "romspec/spec_position.h"
#include "romspec/spec_model.h"
#include "romspec/spec_model_internal.h"

namespace {

constexpr std::uint32_t kDefaultAlignAll = 512;
constexpr std::uint32_t kSegmentAlign = 512;
constexpr std::uint32_t kBaseOverlayTableOffsetMin = 0x8000;
constexpr std::uint32_t kLtdOverlaysOffsetMin = 0x4000;
constexpr std::uint8_t kPaddingByte = 0xFF;
constexpr std::uint8_t kPaddingByteVersion1 = 0x00;
constexpr const char* kHeaderSuffix = "_header.sbin";
constexpr const char* kFilesSuffix = "_files.sbin";
constexpr const char* kHeaderTemplateName = "rom_header.template.sbin";
constexpr const char* kSideNameTaken = "'%s' and '%s' would both be written as '%s'";
constexpr const char* kDefaultRejects[] = {"CVS", "vssver.scc"};
constexpr const char* kDotFileReject = ".?*";

// Align value in a segment step that stands for the digest block size.
constexpr std::uint32_t kAlignDigestBlock = UINT32_MAX;

struct SegmentStep {
  ItemKind kind;
  int arm;
  std::uint32_t align;      // 0: leave the pending align as it is
  std::uint32_t offsetMin;  // 0: leave the pending offsetMin as it is
};

constexpr SegmentStep kBaseSegments[] = {
    {KIND_ROMHEADER, -1, 0, 0},
    {KIND_STATIC, kArm9, kSegmentAlign, 0},
    {KIND_OVERLAYTABLE, kArm9, 0, kBaseOverlayTableOffsetMin},
    {KIND_OVERLAYS, kArm9, 0, 0},
    {KIND_STATIC, kArm7, kSegmentAlign, 0},
    {KIND_OVERLAYTABLE, kArm7, 0, 0},
    {KIND_OVERLAYS, kArm7, 0, 0},
    {KIND_FILENAME, -1, 0, 0},
    {KIND_FILEALLOC, -1, 0, 0},
    {KIND_BANNER, -1, kSegmentAlign, 0},
};

constexpr SegmentStep kLtdSegments[] = {
    {KIND_ROMHEADER_LTD, -1, kSegmentAlign, 0},
    {KIND_STATIC, kArm9, kAlignDigestBlock, 0},
    {KIND_OVERLAYS, kArm9, kAlignDigestBlock, kLtdOverlaysOffsetMin},
    {KIND_STATIC, kArm7, kAlignDigestBlock, 0},
    {KIND_OVERLAYS, kArm7, kAlignDigestBlock, 0},
};

std::string CleanHostPath(std::string path) {
  ToSlashes(path);
  StripDotSlash(path);
  return path;
}

std::string HostRootPath(Diagnostics& diag, const SpecModel& model, const char* name) {
  return CleanHostPath(GetSrcPath(diag, model.hostRoot.value_or(".").c_str(), name));
}

// Steps shared by every item: the record with the current attributes
// completed for its kind.
RomItem& NewItem(SpecModel& model, ItemKind kind, int arm) {
  RomItem& item = AppendItemRecord(model);
  item.kind = kind;
  item.arm = arm;
  item.id = model.itemCount;
  item.attributes = model.attributes;
  if (item.attributes.tagType == TAGTYPE_DEFAULT) item.attributes.tagType = DefaultTagType(kind);
  if (item.attributes.align == 0) item.attributes.align = item.attributes.alignAll;
  if (kind != KIND_FILE) item.attributes.put = 0;
  return item;
}

void FinishItem(SpecModel& model) {
  ItemAttributes& attributes = model.attributes;
  attributes.offsetGiven = 0;
  attributes.offset = 0;
  attributes.offsetMin = 0;
  attributes.align = 0;
  ++model.itemCount;
}

// A path over the component limit comes back empty (the path algebra has
// reported it); no item may be added with it.
bool PathsKept(const RomItem& item) {
  return !item.hostPath.empty() && !(item.romPath && item.romPath.empty());
}

// A named item of the base model counts towards the file tree's limits.
bool WithinNameLimits(Diagnostics& diag, SpecModel& model, const RomItem& item) {
  if (model.isLtd || !item.romPath || item.attributes.tagType != TAGTYPE_NAME) return true;
  return model.nameLimits.Count(diag, item.romPath.view(), !item.attributes.isDll);
}

// The item of `name` with its host and ROM paths; the name itself is kept
// only when `keepName` says so.
RomItem* AddItem(Diagnostics& diag, SpecModel& model, const char* name, ItemKind kind, int arm, bool keepName) {
  trace(diag, "RomAddItem  name = %s\n", name);
  RomItem& item = NewItem(model, kind, arm);
  if (keepName) item.name = model.texts.Keep(name);
  if (kind == KIND_FILE)
    item.hostPath = model.texts.Keep(HostRootPath(diag, model, name));
  else if (kind == KIND_FILEALLOC)
    item.hostPath = model.texts.Keep(name);
  else
    item.hostPath = model.texts.Keep(CleanHostPath(NormalizePath(diag, name, true)));
  // A File statement's match is noted on the statement's line by its caller.
  if (kind != KIND_FILE) diag.Origins().NoteDerived(item.hostPath.view(), name);
  if (item.attributes.tagType == TAGTYPE_NAME) {
    std::string romPath = GetDestPath(diag, model.root.value_or("/").c_str(), name);
    StripDotSlash(romPath);
    item.romPath = model.texts.KeepSharing(romPath, item.hostPath);
  }
  if (!PathsKept(item)) return DropLastItemRecord(model), nullptr;
  FinishItem(model);
  return &item;
}

// A File statement, handed to each match so that the file is noted on the
// statement's line (looked up once, not per match).  A limit passed ends the
// walk with the file tree's own message, which names no host file.
struct FileStatement {
  Diagnostics& diag;
  SpecModel& model;
  int line;
  bool limitPassed = false;
};

bool AddFileMatch(const char* relativePath, const HostFileFacts& facts, void* data) {
  FileStatement& statement = *static_cast<FileStatement*>(data);
  Diagnostics& diag = statement.diag;
  // A walk may add tens of thousands of files, and nothing reads a match
  // again once its host and ROM paths are made from it.
  RomItem* item = AddItem(diag, statement.model, relativePath, KIND_FILE, -1, false);
  if (!item) return false;
  if (!WithinNameLimits(diag, statement.model, *item)) return statement.limitPassed = true, false;
  item->hostFacts = facts;
  if (statement.line) diag.Origins().Note(item->hostPath.view(), statement.line);
  trace(diag, "        File Entry [%s]->[%s]\n", item->hostPath.c_str(), item->romPath ? item->romPath.c_str() : "*");
  return true;
}

}  // namespace

RomItem* RomAddItem(Diagnostics& diag, SpecModel& model, std::string name, ItemKind kind, int arm) {
  return AddItem(diag, model, name.c_str(), kind, arm, true);
}

bool RomDllFile(Diagnostics& diag, SpecModel& model, std::string hostFile, std::string romFile, std::string name) {
  trace(diag, "RomAddItemDll  name = %s\n", hostFile.c_str());
  RomItem& item = NewItem(model, KIND_FILE, -1);
  item.name = model.texts.Keep(name);
  std::uint32_t digestBlock = model.property.Digest1BlockSize;
  if (item.attributes.align < digestBlock) item.attributes.align = digestBlock;
  item.hostPath = model.texts.Keep(HostRootPath(diag, model, hostFile.c_str()));
  item.romPath = model.texts.Keep(HostRootPath(diag, model, romFile.c_str()));
  item.attributes.isDll = 1;
  if (!PathsKept(item) || !WithinNameLimits(diag, model, item)) return DropLastItemRecord(model), false;
  FinishItem(model);
  return true;
}

// --- Section begin and the statements --------------------------------------

namespace {
void DefaultFileNames(Diagnostics& diag, SpecModel& model) {
  PropertyBlock& property = model.property;
  const char* staticFile = model.arm[kArm9].staticFile ? model.arm[kArm9].staticFile->c_str() : "";
  if (!property.RomHeader) property.RomHeader = ChangeExtension(staticFile, kHeaderSuffix);
  if (!property.RomHeaderTemplate)
    property.RomHeaderTemplate = GetSrcPath(diag, model.options.settingsDir.c_str(), kHeaderTemplateName);
  if (!property.FileName) property.FileName = ChangeExtension(staticFile, kFilesSuffix);
}

// The files the list phase makes (the header file, the file name table, the
// overlay tables with their file ids) go, with --side-dir, into that directory
// under their own names, so that a spec file in a read-only tree still
// builds; the overlay tables the spec names are then only read.  Two of them
// with one name would overwrite each other there, so that is an error.
class SideFiles {
 public:
  SideFiles(Diagnostics& diag, std::string dir) : diag_(diag), dir_(std::move(dir)) {}

  bool Place(OptText& file) {
    if (!file) return true;
    std::string placed = dir_ + "/" + BaseName(*file);
    for (const auto& [given, earlier] : placed_) {
      if (earlier == placed) return error(diag_, kSideNameTaken, given.c_str(), file->c_str(), placed.c_str());
    }
    placed_.emplace_back(*file, placed);
    file = std::move(placed);
    return true;
  }

 private:
  static std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  Diagnostics& diag_;
  std::string dir_;
  std::vector<std::pair<std::string, std::string>> placed_;  // given name, name in the directory
};

bool PlaceGeneratedFiles(Diagnostics& diag, SpecModel& model) {
  if (model.isLtd || model.options.sideDir.empty()) return true;
  SideFiles side(diag, model.options.sideDir);
  bool ok = side.Place(model.property.RomHeader) && side.Place(model.property.FileName);
  for (ArmSection& section : model.arm) {
    section.overlayTableOutput = section.overlayTableFile;
    ok = ok && side.Place(section.overlayTableOutput);
  }
  return ok;
}

void DefaultAttributes(ItemAttributes& attributes, int toolVersion) {
  attributes.fixed = kFixedDefault;
  attributes.offsetGiven = 0;
  attributes.offset = 0;
  attributes.align = 0;
  attributes.alignAll = kDefaultAlignAll;
  attributes.padding = toolVersion > 1 ? kPaddingByte : kPaddingByteVersion1;
  attributes.tagType = TAGTYPE_DEFAULT;
}

void DefaultRejects(SpecModel& model) {
  model.rejectList.assign(std::begin(kDefaultRejects), std::end(kDefaultRejects));
  if (!model.options.keepDotFiles) model.rejectList.push_back(kDotFileReject);
}
}  // namespace

bool RomSpecBegin(Diagnostics& diag, SpecModel& model) {
  if (model.romSpecGiven) return error(diag, "Section 'RomSpec' already specified");
  model.romSpecGiven = true;
  model.itemCount = 0;
  model.attributes.put = 0;
  model.attributes.isDll = 0;
  for (int arm : {kArm9, kArm7})
    if (!model.arm[arm].given) return error(diag, "Section '%s' not specified before RomSpec", ArmName(arm));
  DefaultFileNames(diag, model);
  if (!PlaceGeneratedFiles(diag, model)) return false;
  DefaultAttributes(model.attributes, model.options.toolVersion);
  model.hostRoot = ".";
  model.root = "/";
  DefaultRejects(model);
  return true;
}

bool RomFile(Diagnostics& diag, SpecModel& model, std::string path) {
  FileStatement statement{diag, model, diag.Origins().Line(path)};
  if (ForeachFile(diag, model.hostRoot.value_or(".").c_str(), path.c_str(), model.rejectList, AddFileMatch, &statement,
                  model.listedDirectories))
    return true;
  if (!statement.limitPassed) ShowFileOrigin(diag, path);
  return false;
}

bool RomRejectClear(SpecModel& model) {
  model.rejectList.clear();
  return true;
}

bool RomReject(SpecModel& model, std::string pattern) {
  model.rejectList.push_back(std::move(pattern));
  return true;
}

bool RomHostRoot(SpecModel& model, std::string path) {
  model.hostRoot = std::move(path);
  return true;
}

bool RomRoot(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path) {
  if (path.empty() || path[0] != '/') return SpecReport(diag, at, "Root directory should begin by /");
  model.root = std::move(path);
  return true;
}

bool RomOffset(SpecModel& model, std::int32_t offset) {
  model.attributes.offsetGiven = 1;
  model.attributes.offset = static_cast<std::uint32_t>(offset);
  return true;
}

bool RomOffsetMin(SpecModel& model, std::int32_t offset) {
  model.attributes.offsetMin = static_cast<std::uint32_t>(offset);
  return true;
}

namespace {
// A value that is neither 0 nor a power of two is reported and ignored.
bool SetAlignment(Diagnostics& diag, const SpecPosition& at, std::uint32_t& field, std::int32_t value, const char* message) {
  std::uint32_t align = static_cast<std::uint32_t>(value);
  if ((align & (align - 1)) != 0) {
    SpecReport(diag, at, "%s", message);
    return true;
  }
  field = align;
  return true;
}
}  // namespace

bool RomAlign(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t align) {
  return SetAlignment(diag, at, model.attributes.align, align, "Align value must be power of 2. Ignored");
}

bool RomAlignAll(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t align) {
  return SetAlignment(diag, at, model.attributes.alignAll, align, "AlignAll value must be power of 2. Ignored");
}

bool RomPadding(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t padding) {
  model.attributes.padding = static_cast<std::uint8_t>(NarrowValue(diag, at, "Padding", padding, sizeof(std::uint8_t), "padding byte"));
  return true;
}

bool RomFixed(SpecModel& model, std::int32_t fixed) {
  model.attributes.fixed = static_cast<std::uint8_t>(fixed);
  return true;
}

bool RomTagType(SpecModel& model, std::int32_t tagType) {
  model.attributes.tagType = static_cast<ItemTagType>(tagType);
  return true;
}

bool RomPut(SpecModel& model, std::int32_t put) {
  model.attributes.put = static_cast<std::uint8_t>(put);
  return true;
}

// --- Segments -----------------------------------------------------------------

namespace {

// The file a segment is made from; false (and nothing to add) when the
// segment is absent from this title.
bool SegmentFile(SpecModel& model, ItemKind kind, int arm, OptText& file) {
  const PropertyBlock& property = model.property;
  switch (kind) {
    case KIND_ROMHEADER: file = property.RomHeader; return true;
    case KIND_FILENAME: file = property.FileName; return true;
    case KIND_ROMHEADER_LTD: file = property.RomHeaderLtd; return file.has_value();
    case KIND_BANNER: file = property.BannerFile; return file.has_value();
    case KIND_STATIC: file = model.arm[arm].staticFile; return true;
    case KIND_OVERLAYTABLE:
      file = model.arm[arm].TableOutput();
      if (file) model.overlayTablePresent[arm] = true;
      return file.has_value();
    case KIND_FILEALLOC: file = std::string(kFileAllocPath); return true;
    default: return false;
  }
}

bool AddOverlaysSegment(Diagnostics& diag, SpecModel& model, SpecModel& base, int arm) {
  if (model.arm[arm].overlayCount == 0) return true;
  if (!base.overlayTablePresent[arm]) return error(diag, "'OverlayTable' not specified in %s", ArmName(arm));
  return SegmentOverlays(diag, model, base, arm);
}

bool AddSegment(Diagnostics& diag, SpecModel& model, SpecModel& base, const SpecPosition& at, ItemKind kind, int arm) {
  trace(diag, "Segment: %s\n", ItemKindName(kind));
  if (SegmentSlot(model, kind, arm)) {
    SpecReport(diag, at, "Segment '%s' already specified. Ignored", ItemKindName(kind));
    return true;
  }
  if (kind == KIND_OVERLAYS) return AddOverlaysSegment(diag, model, base, arm);
  OptText file;
  if (!SegmentFile(model, kind, arm, file)) return true;
  RomItem* item = RomAddItem(diag, model, file.value_or(""), kind, arm);
  if (!item) return false;
  SetSegmentSlot(model, kind, arm, item);
  return true;
}

template <std::size_t N>
bool AddSegments(Diagnostics& diag, SpecModel& model, SpecModel& base, const SpecPosition& at, const SegmentStep (&steps)[N]) {
  bool ok = true;
  for (const SegmentStep& step : steps) {
    if (step.align)
      model.attributes.align = step.align == kAlignDigestBlock ? model.property.Digest1BlockSize : step.align;
    if (step.offsetMin) model.attributes.offsetMin = step.offsetMin;
    if (!(ok = AddSegment(diag, model, base, at, step.kind, step.arm))) break;
  }
  model.attributes.align = 0;
  return ok;
}

}  // namespace

bool RomSegmentAll(Diagnostics& diag, SpecModel& model, SpecModel& base, const SpecPosition& at) {
  return model.isLtd ? AddSegments(diag, model, base, at, kLtdSegments) : AddSegments(diag, model, base, at, kBaseSegments);
}

// --- Section end --------------------------------------------------------------

namespace {
bool RequireSegment(Diagnostics& diag, const SpecModel& model, ItemKind kind, int arm) {
  if (SegmentSlot(model, kind, arm)) return true;
  if (arm < 0) return error(diag, "Segment '%s' not specified in RomSpec", ItemKindName(kind));
  return error(diag, "Segment '%s(%s)' not specified in RomSpec", ItemKindName(kind), ArmName(arm));
}

bool RequireProcessorSegments(Diagnostics& diag, const SpecModel& model, int arm) {
  if (!RequireSegment(diag, model, KIND_STATIC, arm)) return false;
  if (model.isLtd) return true;
  const ArmSection& section = model.arm[arm];
  if (section.overlayCount == 0) return true;
  return RequireSegment(diag, model, section.overlayTableFile ? KIND_OVERLAYTABLE : KIND_OVERLAYS, arm);
}
}  // namespace

bool RomSpecEnd(Diagnostics& diag, SpecModel& model) {
  model.hostRoot.reset();
  model.root.reset();
  if (model.isLtd) {
    if (!RequireSegment(diag, model, KIND_ROMHEADER_LTD, -1)) return false;
  } else {
    for (ItemKind kind : {KIND_ROMHEADER, KIND_FILENAME, KIND_FILEALLOC})
      if (!RequireSegment(diag, model, kind, -1)) return false;
  }
  return RequireProcessorSegments(diag, model, kArm9) && RequireProcessorSegments(diag, model, kArm7);
}
