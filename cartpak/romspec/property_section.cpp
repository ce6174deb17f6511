// The Property section: header values, access rights and digest parameters.
//
// String statements may be given once; bool and number statements may be
// repeated and the last one wins.  The section must come before RomSpec,
// because RomSpec defaults three of its file names and the DllFile alignment
// reads the digest block size.
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "base/file_origins.h"
#include "base/messages.h"
#include "romspec/narrow_values.h"
#include "romspec/spec_position.h"
#include "romspec/spec_model.h"

namespace {

// _RomType and RomVersion each fill one header byte.
constexpr std::size_t kHeaderByteSize = 1;
constexpr const char* kHeaderByte = "header byte";
constexpr std::uint32_t kDefaultAccessFlags = kAccessFixSoundDma | kAccessFixSound | kAccessExtendSoundDma;
constexpr std::uint8_t kDefaultAgreeEulaVersion = 1;
constexpr std::uint32_t kDefaultDigest1BlockSize = 1024;
constexpr std::uint32_t kDefaultDigest2CoveredDigest1Num = 32;
constexpr std::uint32_t kDigestBlockSizeMin = 512;
constexpr std::uint32_t kDigestBlockSizeMax = 16384;
constexpr std::uint32_t kDigestCoveredMin = 2;
constexpr std::uint32_t kDigestCoveredMax = 65536;
constexpr std::int32_t kAgreeEulaVersionLimit = 256;
constexpr const char* kDefaultCodecMode = "ZEB";

struct TextField {
  OptText PropertyBlock::*field;
  const char* name;  // as the "already set" message names it
};

const TextField kTextFields[] = {
    {&PropertyBlock::RomHeader, "RomHeader"},
    {&PropertyBlock::RomHeaderTemplate, "RomHeaderTemplate"},
    {&PropertyBlock::FileName, "FileName"},
    {&PropertyBlock::BannerFile, "BannerFile"},
    {&PropertyBlock::TitleName, "TitleName"},
    {&PropertyBlock::GameCode, "GameCode"},
    {&PropertyBlock::MakerCode, "MakerCode"},
    {&PropertyBlock::RomSize, "RomSizeParam"},
    {&PropertyBlock::RomSpeedType, "RomSpeedType"},
    {&PropertyBlock::RomPulledOutType, "RomPulledOutType"},
    {&PropertyBlock::RomHeaderLtd, "RomHeaderLtd"},
    {&PropertyBlock::WramMapping, "WramMapping"},
    {&PropertyBlock::WramMappingDirect, "WramMappingDirect"},
    {&PropertyBlock::SDCardAccess, "SDCardAccess"},
    {&PropertyBlock::BackupAccess, "BackupAccess"},
    {&PropertyBlock::CodecMode, "CodecMode"},
    {&PropertyBlock::PhotoAccess, "PhotoAccess"},
};

const char* TextFieldName(OptText PropertyBlock::*field) {
  for (const TextField& entry : kTextFields)
    if (entry.field == field) return entry.name;
  return "?";
}

void SetAccessFlag(PropertyBlock& property, std::uint32_t bit, bool on) {
  if (on)
    property.accessFlags |= bit;
  else
    property.accessFlags &= ~bit;
}

}  // namespace

bool PropertyBegin(Diagnostics& diag, SpecModel& model) {
  if (model.romSpecGiven) return error(diag, "Section 'Property' not specified before RomSpec");
  PropertyBlock& property = model.property;
  if (property.propertyGiven) return error(diag, "Section 'Property' already specified");
  property.propertyGiven = 1;
  property.accessFlags = kDefaultAccessFlags;
  property.AgreeEULAVersion = kDefaultAgreeEulaVersion;
  property.Digest1BlockSize = kDefaultDigest1BlockSize;
  property.Digest2CoveredDigest1Num = kDefaultDigest2CoveredDigest1Num;
  return true;
}

bool PropertySetText(Diagnostics& diag, SpecModel& model, const SpecPosition& at, OptText PropertyBlock::*field, std::string value) {
  OptText& text = model.property.*field;
  if (text) return SpecReport(diag, at, "'%s' already set in Property", TextFieldName(field));
  text = std::move(value);
  return true;
}

bool PropertySetValue(SpecModel& model, const SpecPosition& at, std::uint32_t PropertyBlock::*field,
                      std::uint32_t value) {
  model.property.*field = value;
  std::erase_if(model.property.valueLines, [&](const auto& noted) { return noted.first == field; });
  model.property.valueLines.emplace_back(field, at.line);
  return true;
}

int PropertyValueLine(const PropertyBlock& block, std::uint32_t PropertyBlock::*field) {
  for (const auto& [noted, line] : block.valueLines)
    if (noted == field) return line;
  return 0;
}

bool PropertySetSigned(SpecModel& model, std::int32_t PropertyBlock::*field, std::int32_t value) {
  model.property.*field = value;
  return true;
}

bool PropertyHeaderByte(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t PropertyBlock::*field,
                        const char* statement, std::int32_t value) {
  NarrowValue(diag, at, statement, value, kHeaderByteSize, kHeaderByte);
  return PropertySetSigned(model, field, value);
}

bool PropertySetAccessBit(SpecModel& model, std::uint32_t bit, std::uint32_t value) {
  SetAccessFlag(model.property, bit, value != 0);
  return true;
}

bool PropertyRomSize(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string value) {
  model.property.romSizeGiven = 1;
  return PropertySetText(diag, model, at, &PropertyBlock::RomSize, std::move(value));
}

bool PropertySdCardAccess(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string value) {
  if (!PropertySetText(diag, model, at, &PropertyBlock::SDCardAccess, std::move(value))) return false;
  model.property.sdCardAccessGiven = 1;
  return true;
}

bool PropertyLockScfg(SpecModel& model, std::uint32_t value) {
  PropertyBlock& property = model.property;
  property.LockSCFG = value;
  property.lockScfgGiven = 1;
  SetAccessFlag(property, kAccessScfgUnlocked, value == 0);
  return true;
}

bool PropertyNandAccess(SpecModel& model, std::uint32_t value) {
  PropertyBlock& property = model.property;
  property.NANDAccess = value;
  property.nandAccessGiven = 1;
  if (value) property.accessFlags |= kAccessNand;
  return true;
}

bool PropertyDigestParam(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t blockSize, std::int32_t coveredNum) {
  PropertyBlock& property = model.property;
  property.Digest1BlockSize = static_cast<std::uint32_t>(blockSize);
  property.Digest2CoveredDigest1Num = static_cast<std::uint32_t>(coveredNum);
  std::uint32_t a = property.Digest1BlockSize;
  std::uint32_t b = property.Digest2CoveredDigest1Num;
  bool coveredOk = IsPowerOfTwo(b) && b >= kDigestCoveredMin && b <= kDigestCoveredMax;
  bool blockOk = IsPowerOfTwo(a) && a >= kDigestBlockSizeMin && a <= kDigestBlockSizeMax;
  if (!coveredOk || !blockOk) return SpecReport(diag, at, "Digest parameters are illegal values.\n");
  return true;
}

bool PropertyAgreeEulaVersion(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t version) {
  if (version == 0) return error(diag, "AgreeEULAVersion must specify more than 0."), ShowSpecLine(diag, at.line), false;
  if (version >= kAgreeEulaVersionLimit)
    return error(diag, "AgreeEULAVersion must specify less than 256."), ShowSpecLine(diag, at.line), false;
  model.property.AgreeEULAVersion = static_cast<std::uint8_t>(version);
  return true;
}

bool PropertyEnd(Diagnostics& diag, SpecModel& model) {
  trace(diag, "\n\nFinalProperty Check.\n\n");
  PropertyBlock& property = model.property;
  if (!property.CodecMode) property.CodecMode = kDefaultCodecMode;
  if (!property.RomHeaderLtd) return error(diag, "RomHeaderLtd must be specified.");
  return true;
}

bool MediaChecks(Diagnostics& diag, SpecModel& model) {
  if (model.appendProperty.Media != kMediaNand) return true;
  PropertyBlock& property = model.property;
  if (property.nandAccessGiven && !property.NANDAccess)
    return error(diag, "NAND application must be specified \"NANDAccess TRUE\".");
  property.NANDAccess = 1;
  property.accessFlags |= kAccessNand;
  if (property.RomFootPadding) return error(diag, "NAND application must be specified \"RomFootPadding FALSE\".");
  return true;
}

namespace {
const char* TrueFalse(std::uint32_t value) { return value ? "TRUE" : "FALSE"; }

void DumpText(Diagnostics& diag, const char* format, const OptText& text) {
  if (text) trace(diag, format, text->c_str());
}
}  // namespace

void DumpPropertyBlock(Diagnostics& diag, const PropertyBlock& p) {
  trace(diag, "Property       :\n");
  DumpText(diag, "  RomHeader         : %s\n", p.RomHeader);
  DumpText(diag, "  RomHeaderTemplate : %s\n", p.RomHeaderTemplate);
  DumpText(diag, "  FileName          : %s\n", p.FileName);
  DumpText(diag, "  BannerFile        : %s\n", p.BannerFile);
  DumpText(diag, "  TitleName         : %s\n", p.TitleName);
  DumpText(diag, "  MakerCode         : %s\n", p.MakerCode);
  DumpText(diag, "  RomSize           : %s\n", p.RomSize);
  DumpText(diag, "  RomSpeedType      : %s\n", p.RomSpeedType);
  DumpText(diag, "  RomPulledOutType  : %s\n", p.RomPulledOutType);
  trace(diag, "  RomFooterPadding  : %s\n", TrueFalse(p.RomFootPadding));
  trace(diag, "  ForChina          : %s\n", TrueFalse(p.ForChina));
  trace(diag, "  ForKorea          : %s\n", TrueFalse(p.ForKorea));
  trace(diag, "  PermitLandingNormalJump     : %s\n", TrueFalse(p.PermitLandingNormalJump));
  trace(diag, "  PermitLandingTmpJump     : %s\n", TrueFalse(p.PermitLandingTmpJump));
  DumpText(diag, "  RomHeaderLtd : %s\n", p.RomHeaderLtd);
  DumpText(diag, "  WramMapping       : %s\n", p.WramMapping);
  if (p.CardRegion) trace(diag, "  CardRegionCode : 0x%08x\n", p.CardRegion);
  trace(diag, "  Digest1BlockSize  : %d\n", static_cast<int>(p.Digest1BlockSize));
  trace(diag, "  Digest2CoveredDigest1Num : %d\n", static_cast<int>(p.Digest2CoveredDigest1Num));
  DumpText(diag, "  CodecMode         : %s\n", p.CodecMode);
  trace(diag, "  WiFiConnectionIcon    : %s\n", TrueFalse(p.WiFiConnectionIcon));
  trace(diag, "  MXWirelessIcon        : %s\n", TrueFalse(p.MXWirelessIcon));
  trace(diag, "  AgreeEULAFlag         : %s\n", TrueFalse(p.AgreeEULAFlag));
  trace(diag, "  AgreeEULAVersion      : 0x%02x\n", p.AgreeEULAVersion);
  trace(diag, "\n");
}
