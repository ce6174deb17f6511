// The header completion: once the layout has placed every item, the filled
// header gets the banner size, the boundaries of the game card areas, the
// digest areas and the digest table layout, and is written to the header
// file, whose pending file the list phase renames into place only when it has
// succeeded.
#include <sys/stat.h>

#include "base/messages.h"
#include "base/phase_outputs.h"
#include "header/fill_header.h"
#include "header/rom_header.h"
#include "digest/digest_sizing.h"
#include "romfs/layout.h"
#include "romspec/spec_model.h"

namespace {
constexpr const char* kCantGetStatus = "Can't get status '%s'";
constexpr const char* kNotRegular = "'%s' is not regular file";

constexpr int kZebAreaUnitShift = 19;  // the Zeb area start is kept in units of 512 KiB
constexpr std::uint32_t kNormalAreaEndFixed = 0x8000;

void SetAreas(RomHeaderImage& header, const PropertyBlock& property, const AppendPropertyBlock& append,
              const HeaderLayout& layout) {
  std::uint32_t zebStart = 0, normalEnd = 0;
  if (append.Media != kMediaNand) {
    zebStart = layout.zebAreaStart >> kZebAreaUnitShift;
    normalEnd = property.RomNormalArea ? kNormalAreaEndFixed : zebStart;
  }
  header.set(hdr::zebAreaStart, zebStart);
  header.set(hdr::normalAreaEnd, normalEnd);
}

void SetDigestLayout(RomHeaderImage& header, const PropertyBlock& property, const HeaderLayout& layout) {
  header.set(hdr::mrdUsedSize, layout.digestRegionEnd);
  header.set(hdr::mrdDigestAreaOffset, layout.mrdDigestAreaOffset);
  header.set(hdr::mrdDigestAreaSize, layout.mrdDigestAreaSize);
  header.set(hdr::zebDigestAreaOffset, layout.zebDigestAreaOffset);
  header.set(hdr::zebDigestAreaSize, layout.zebDigestAreaSize);
  header.set(hdr::digest1BlockSize, property.Digest1BlockSize);
  header.set(hdr::digest2CoveredDigest1Num, property.Digest2CoveredDigest1Num);
  header.set(hdr::digest1TableOffset, layout.digest1TableOffset);
  header.set(hdr::digest1TableSize, layout.digest1TableSize);
  header.set(hdr::digest2TableOffset, layout.digest2TableOffset);
  header.set(hdr::digest2TableSize, layout.digest2TableSize);
}

// The ROMHEADER item takes the size and time of the header file it stands
// for, now written: the layout knew only its size, and an image phase
// comparing the file's time with the list file's would otherwise call it
// changed.  A problem with it is reported but leaves the result alone.
void RecordHeaderItemSize(Diagnostics& diag, SpecModel& base, const PhaseOutputs& outputs) {
  RomItem* item = SegmentSlot(base, KIND_ROMHEADER, -1);
  if (!item) return;
  const char* path = item->hostPath.c_str();
  struct stat status;
  if (stat(outputs.PendingPath(path).c_str(), &status) != 0) {
    systemError(diag, kCantGetStatus, path);
  } else if (!S_ISREG(status.st_mode)) {
    error(diag, kNotRegular, path);
  } else {
    item->size = static_cast<std::uint32_t>(status.st_size);
    item->hostTime = static_cast<std::uint32_t>(status.st_mtime);
    item->hostFacts = HostFileFacts{std::uint64_t(status.st_size), std::uint32_t(status.st_mtime)};
  }
}
}  // namespace

bool CompleteHeader(Diagnostics& diag, SpecModel& base, const HeaderLayout& layout, RomHeaderImage& header,
                    PhaseOutputs& outputs) {
  const std::string path = base.property.RomHeader.value_or("");
  if (RomItem* banner = SegmentSlot(base, KIND_BANNER, -1)) header.set(hdr::bannerSize, banner->size);
  SetAreas(header, base.property, base.appendProperty, layout);
  SetDigestLayout(header, base.property, layout);
  bool written = WriteHeaderFile(outputs, path.c_str(), header);
  RecordHeaderItemSize(diag, base, outputs);
  return written;
}

HeaderLayout LayoutForHeader(const LayoutRecord& areas) {
  const DigestRegion& digests = areas.digestRegion;
  HeaderLayout layout;
  layout.zebAreaStart = areas.zebAreaStart;
  layout.mrdDigestAreaOffset = areas.mrdDigestTop;
  layout.mrdDigestAreaSize = areas.mrdDigestSize;
  layout.zebDigestAreaOffset = areas.zebDigestTop;
  layout.zebDigestAreaSize = areas.zebDigestSize;
  layout.digest1TableOffset = digests.offset;
  layout.digest1TableSize = digests.digest1TableSize;
  layout.digest2TableOffset = digests.digest2Offset;
  layout.digest2TableSize = digests.digest2TableSize;
  layout.digestRegionEnd = digests.end;
  return layout;
}
