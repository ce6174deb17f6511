// The list file writer.
//
// The list file records every range of the ROM image in ROM order, so that
// the image phase can build the image from it line by line, in this process or
// later from another directory (the T line takes it back to this one):
//
//   #ZLF --- ZEBROM List File
//   T,"/home/title"
//   V,1.1
//   H,"bin/main_header.sbin","bin/main_files.sbin",7
//   9,"*","bin/main.sbin","bin/main_table.sbin","bin/main_defs.sbin","bin"
//   7,"*","bin/sub.sbin","*","bin/sub_defs.sbin","bin"
//
//   # File Images
//   F,00000000,00004000,ff,ffff,ffff,"bin/main_header.sbin","*",6571c2e0,512,1
//   ...
//   P,00017c00,00017c78,ff          digest1 entries
//   P,00017c78,00018400,00          zero filler entries
//   P,00018400,00018600,ff          gap, digest2 table, gap
//   F,00080000,00083000,ff,ffff,ffff,"ltd_header.bin","*",6571c2e0,512,1
//   ...
//   P,00091234,00091400,ff          up to the next digest block
//   #
//
// F lines place a host file (start, end, padding, file id, header slot, host
// path, ROM path, host time, alignment, fixed), D lines name a DllFile item,
// P lines fill a range with one byte (the syntax of each line is in
// format/list_file_syntax.h).  The reader takes quoted fields of up to
// kListFieldMax characters without quotes or line breaks, so a name that breaks
// those rules is refused here rather than written into a list file that would
// later be read wrongly.
#include "listphase/list_file_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/messages.h"
#include "base/output_file.h"
#include "base/phase_outputs.h"
#include "format/list_file_syntax.h"
#include "hostfs/paths.h"
#include "digest/digest_sizing.h"

namespace {

constexpr const char* kMsgBadName = "'%s' can't be written into a list file";
constexpr std::uint8_t kFillByte = 0xFF;
constexpr std::uint8_t kZeroByte = 0x00;
// The pieces the text is handed on in, and the room a line usually takes.
constexpr std::size_t kPieceBytes = 1 << 16;
constexpr std::size_t kLineRoom = 128;
// Room for the hexadecimal numbers of an F line before its names: "F," and
// five numbers of at most 16 digits, each with its comma.
constexpr std::size_t kFileLineNumbersMax = 2 + 5 * 17;

bool WritableName(std::string_view name) {
  if (name.size() > kListFieldMax) return false;
  for (char c : name)
    if (c == '"' || c == '\r' || c == '\n') return false;
  return true;
}

// File ids of DllFile items: the first item of the list whose host path begins
// with the DllFile item's host path.  Host paths sorted once make each lookup a
// binary search plus the run of paths sharing that beginning.
class DllFileIds {
 public:
  explicit DllFileIds(const SpecModel& base) : base_(base) {}
  std::uint32_t Lookup(const RomItem& dll) {
    if (items_.empty()) Index();
    const std::string_view prefix = dll.hostPath;
    std::size_t first = items_.size();
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(prefix, std::size_t{0}));
    for (; it != sorted_.end() && it->first.substr(0, prefix.size()) == prefix; ++it)
      first = std::min(first, it->second);
    return first < items_.size() ? items_[first]->fileId : kNoFileId;
  }

 private:
  void Index() {
    for (const RomItem* item = base_.first; item; item = item->next) items_.push_back(item);
    for (std::size_t i = 0; i < items_.size(); ++i) sorted_.emplace_back(items_[i]->hostPath, i);
    std::sort(sorted_.begin(), sorted_.end());
  }

  const SpecModel& base_;
  std::vector<const RomItem*> items_;
  std::vector<std::pair<std::string_view, std::size_t>> sorted_;
};

// The text goes to the sink in pieces of about kPieceBytes, so a title of
// tens of thousands of files is never held as one text.
using ListSink = std::function<void(std::string_view piece)>;

class ListWriter {
 public:
  ListWriter(Diagnostics& diag, const SpecModel& base, const SpecModel& ltd, std::uint32_t fileCount,
             const DigestRegion& digests, ListSink sink)
      : base_(base), ltd_(ltd), fileCount_(fileCount), digests_(digests), dllIds_(base), diag_(diag), sink_(std::move(sink)) {
    text_.reserve(kPieceBytes + kLineRoom);
  }

  bool Write(const std::string& currentDir) {
    WriteHead(currentDir);
    WriteArea(base_, false);
    WriteDigestRegion();
    for (const RomItem* item = ltd_.first; item; item = item->next)
      if (!IsNandLimitedHeader(*item)) FileLine(*item);
    WriteArea(base_, true);
    const std::uint32_t end = lastEnd_;
    Line(kListPadLine, static_cast<unsigned long>(end),
         static_cast<unsigned long>(AlignUp(end, base_.property.Digest1BlockSize)),
         static_cast<unsigned long>(lastPadding_));
    Line("%s", kListEndLine);
    sink_(text_);
    return ok_;
  }

 private:
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    HandOnFullPiece();
    if (length < static_cast<int>(sizeof line)) {
      text_.append(line, static_cast<std::size_t>(length));
      return;
    }
    std::size_t at = text_.size();  // a line with long names: print it again in place
    text_.resize(at + static_cast<std::size_t>(length) + 1);
    va_start(args, format);
    std::vsnprintf(text_.data() + at, static_cast<std::size_t>(length) + 1, format, args);
    va_end(args);
    text_.pop_back();
  }

  // Before each line: the text collected goes on once it fills a piece.
  void HandOnFullPiece() {
    if (text_.size() < kPieceBytes) return;
    sink_(text_);
    text_.clear();
  }

  // A quoted field: "*" for none; a name the reader could not take back fails.
  const char* Field(const std::string& name) {
    Check(name);
    return name.c_str();
  }
  const char* Field(const OptText& name) { return name ? Field(*name) : "*"; }
  const char* Field(const ItemText& name) {
    if (!name) return "*";
    Check(name);
    return name.c_str();
  }
  void Check(std::string_view name) {
    if (!WritableName(name)) ok_ = ok_ && error(diag_, kMsgBadName, std::string(name).c_str());
  }

  void WriteHead(const std::string& currentDir) {
    Line("%s", kListKindLine);
    Line(kListTopLine, Field(currentDir));
    Line(kListVersionLine, kListVersion);
    Line(kListHeaderLine, Field(base_.property.RomHeader), Field(base_.property.FileName),
         static_cast<unsigned long>(fileCount_));
    for (int arm = 0; arm < kArmCount; ++arm) {
      const ArmSection& s = base_.arm[arm];
      Line(kListArmLine, arm == kArm9 ? '9' : '7', Field(s.elfFile), Field(s.staticFile),
           Field(s.TableOutput()), Field(s.overlayDefsFile), Field(s.overlayDir));
    }
    Line("%s", kListImagesComment);
  }

  void WriteArea(const SpecModel& model, bool zebArea) {
    for (const RomItem* item = model.first; item; item = item->next) {
      if ((item->attributes.put != 0) != zebArea) continue;
      if (item->attributes.isDll) DllLine(*item);
      else FileLine(*item);
    }
  }

  // The text of kListFileLine, put together field by field: there is one of
  // these lines per file, and a format string parsed for each of them is most
  // of the time the list file takes.  The numbers go into a buffer of the
  // line's own, which the text takes in one piece.
  void FileLine(const RomItem& item) {
    HandOnFullPiece();
    const std::uint32_t end = item.romOffset + item.size;
    char numbers[kFileLineNumbersMax];
    char* at = numbers;
    *at++ = 'F';
    *at++ = ',';
    at = Hex(at, item.romOffset, 8);
    at = Hex(at, end, 8);
    at = Hex(at, item.attributes.padding, 2);
    at = Hex(at, item.fileId, 4);
    at = Hex(at, item.headerSlot, 4);
    text_.append(numbers, static_cast<std::size_t>(at - numbers));
    Quoted(item.hostPath.view());
    Quoted(item.romPath);
    at = Hex(numbers, item.hostTime, 8);
    text_.append(numbers, static_cast<std::size_t>(at - numbers));
    Decimal(static_cast<unsigned long>(item.attributes.align));
    text_.push_back(',');
    Decimal(static_cast<int>(item.attributes.fixed));
    text_.append("\r\n");
    lastEnd_ = end;
    lastPadding_ = item.attributes.padding;
  }

  // "%0*lx," of `value` at `at`; the end of what it wrote.
  static char* Hex(char* at, unsigned long value, int width) {
    int length = 1;
    for (unsigned long rest = value >> 4; rest != 0; rest >>= 4) ++length;
    for (int pad = width - length; pad > 0; --pad) *at++ = '0';
    for (int shift = 4 * (length - 1); shift >= 0; shift -= 4) *at++ = "0123456789abcdef"[(value >> shift) & 0xF];
    *at++ = ',';
    return at;
  }
  template <typename Number>
  void Decimal(Number value) {
    char digits[24];
    const char* stop = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_.append(digits, static_cast<std::size_t>(stop - digits));
  }
  // "\"%s\"," of a field.
  void Quoted(std::string_view name) {
    Check(name);
    text_.push_back('"');
    text_.append(name);
    text_.append("\",");
  }
  void Quoted(const ItemText& name) {
    if (name) Quoted(name.view());
    else text_.append("\"*\",");
  }

  void DllLine(const RomItem& item) {
    static constexpr std::string_view kArm9Word = "ARM9";
    const std::string_view name = item.name;
    const bool arm9 = name.size() <= kArm9Word.size() && kArm9Word.substr(0, name.size()) == name;
    Line(kListDllLine, static_cast<unsigned long>(dllIds_.Lookup(item)), Field(item.romPath), arm9 ? '9' : '7');
  }

  void PadLine(std::uint32_t start, std::uint32_t end, std::uint8_t byte) {
    if (start == 0 || end <= start) return;
    Line(kListPadLine, static_cast<unsigned long>(start), static_cast<unsigned long>(end),
         static_cast<unsigned long>(byte));
  }

  // 0xFF over the digest1 entries, 0x00 over the filler entries (the digest
  // step counts entries up to the first zero one), 0xFF up to the region end.
  void WriteDigestRegion() {
    const DigestRegion& r = digests_;
    const std::uint32_t fillerStart = r.offset + r.digest1TableSize - r.fillerSize;
    const std::uint32_t tableEnd = r.offset + r.digest1TableSize;
    PadLine(r.offset, fillerStart, kFillByte);
    PadLine(fillerStart, tableEnd, kZeroByte);
    PadLine(tableEnd, r.end, kFillByte);
    lastEnd_ = r.end;
  }

  bool IsNandLimitedHeader(const RomItem& item) const {
    return item.kind == KIND_ROMHEADER_LTD && base_.appendProperty.Media == kMediaNand;
  }

  const SpecModel& base_;
  const SpecModel& ltd_;
  const std::uint32_t fileCount_;
  const DigestRegion& digests_;
  DllFileIds dllIds_;
  Diagnostics& diag_;
  ListSink sink_;
  std::string text_;
  bool ok_ = true;
  std::uint32_t lastEnd_ = 0;
  std::uint8_t lastPadding_ = kFillByte;
};

}  // namespace

bool ListFileText(Diagnostics& diag, const SpecModel& base, const SpecModel& ltd, std::uint32_t fileCount, const DigestRegion& digests,
                  const std::string& currentDir, std::string& text) {
  text.clear();
  auto append = [&text](std::string_view piece) { text.append(piece); };
  return ListWriter(diag, base, ltd, fileCount, digests, append).Write(currentDir);
}

// A list file is written piece by piece into its pending file, which a
// failure leaves to be removed; standard output gets the text only whole.
bool WriteListFile(Diagnostics& diag, const SpecModel& base, const SpecModel& ltd, std::uint32_t fileCount,
                   const DigestRegion& digests, const char* listFile, PhaseOutputs& outputs) {
  std::string currentDir;
  if (!CurrentDirectory(diag, currentDir)) return false;
  currentDir = Slashes(currentDir.c_str());
  OutputFile out(outputs.diag());
  if (!listFile) {
    std::string text;
    if (!ListFileText(diag, base, ltd, fileCount, digests, currentDir, text)) return false;
    out.OpenStandard();
    out.Write(text.data(), text.size());
    return out.Close();
  }
  if (!out.Open(outputs, listFile)) return false;
  auto write = [&out](std::string_view piece) { out.Write(piece.data(), piece.size()); };
  const bool written = ListWriter(diag, base, ltd, fileCount, digests, write).Write(currentDir);
  return out.Close() && written;
}
