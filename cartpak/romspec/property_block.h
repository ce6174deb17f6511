// The title values of a spec model: Property (header values, access rights,
// digest parameters), AppendProperty (extended-platform title values) and
// Rating (age ratings per rating organisation).
//
// The sections fill the base model; after the parse the whole PropertyBlock
// and AppendPropertyBlock are copied into the LTD model.  Bools are 32-bit 0/1
// as the header filling reads them; the *Given fields record that a statement
// was seen.  An unset string is an empty optional.
#pragma once

#include "base/diagnostics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "romspec/spec_position.h"

struct SpecModel;
struct SpecModels;

using OptText = std::optional<std::string>;

struct PropertyBlock {
  OptText RomHeader;
  OptText RomHeaderTemplate;
  OptText FileName;
  std::uint32_t fileNameTableSize = 0;  // recorded by the file tree, read by the header filling
  OptText BannerFile;
  OptText TitleName;
  OptText GameCode;                     // _GameCode
  OptText MakerCode;
  std::int32_t RomType = 0;
  std::uint32_t romSizeGiven = 0;
  OptText RomSize;
  OptText RomSpeedType;
  std::int32_t romSpeedTypeIndex = 0;   // row applied by the header filling, read by the image writer
  OptText RomPulledOutType;
  std::int32_t RomVersion = 0;
  std::uint32_t RomFootPadding = 0;
  std::uint32_t ForChina = 0;
  std::uint32_t ForKorea = 0;
  std::uint32_t PermitLandingNormalJump = 0;
  std::uint32_t PermitLandingTmpJump = 0;
  OptText RomHeaderLtd;
  std::uint32_t accessFlags = 0;        // see the kAccess* bits
  OptText WramMapping;
  OptText WramMappingDirect;
  std::uint32_t CardRegion = 0;
  std::uint32_t LockSCFG = 0;
  std::uint32_t lockScfgGiven = 0;
  std::uint32_t CommonClientKey = 0;
  std::uint32_t CommonClientKeyForDebugger = 0;
  std::uint32_t HwAESSlotB = 0;
  std::uint32_t HwAESSlotC = 0;
  std::uint32_t HwAESSlotB_SignJPEGForLauncher = 0;
  std::uint32_t HwAESSlotB_SignJPEGForUser = 0;
  std::uint32_t HwAESSlotA_SSLClientCert = 0;
  std::uint32_t NANDAccess = 0;
  std::uint32_t nandAccessGiven = 0;
  OptText SDCardAccess;
  OptText BackupAccess;
  std::uint32_t sdCardAccessGiven = 0;
  std::uint32_t Digest1BlockSize = 0;
  std::uint32_t Digest2CoveredDigest1Num = 0;
  OptText CodecMode;
  OptText PhotoAccess;
  std::uint32_t RomNormalArea = 0;
  std::uint32_t RomCacheRead = 0;
  std::uint32_t WiFiConnectionIcon = 0;
  std::uint32_t MXWirelessIcon = 0;
  std::uint32_t DisableDebug = 0;
  std::uint32_t AgreeEULAFlag = 0;
  std::uint8_t AgreeEULAVersion = 0;
  std::uint32_t propertyGiven = 0;
  // The line of each flag or number statement given (the last one's when it
  // is repeated), for the messages about its value after the parse.
  std::vector<std::pair<std::uint32_t PropertyBlock::*, int>> valueLines;
};

// The line that gave `field` its value; 0 when no statement did.
int PropertyValueLine(const PropertyBlock& block, std::uint32_t PropertyBlock::*field);

// accessFlags bits.
constexpr std::uint32_t kAccessFixDma = 1u << 0;
constexpr std::uint32_t kAccessFixSoundDma = 1u << 1;
constexpr std::uint32_t kAccessFixSound = 1u << 2;
constexpr std::uint32_t kAccessExtendSoundDma = 1u << 10;
constexpr std::uint32_t kAccessNand = 1u << 18;
constexpr std::uint32_t kAccessScfgUnlocked = 1u << 31;  // set by LockSCFG FALSE

constexpr std::int32_t kPublisherQuorvane = 3;
constexpr std::int32_t kPublisherVeldrun = 2;
constexpr std::int32_t kAppTypeUser = 0;
constexpr std::int32_t kAppTypeSystem = 1;
constexpr std::int32_t kMediaGameCard = 0;
constexpr std::int32_t kMediaNand = 1;
constexpr int kShared2FileCount = 6;

struct AppendPropertyBlock {
  std::int32_t Publisher = 0;
  std::int32_t AppType = 0;
  std::int32_t Media = 0;
  std::uint32_t Launch = 0;
  std::uint32_t launchGiven = 0;
  std::uint32_t DataOnly = 0;
  std::uint32_t dataOnlyGiven = 0;
  std::uint32_t GameCardOn = 0;
  std::uint32_t gameCardOnGiven = 0;
  std::uint32_t GameCardMirdaMode = 0;
  std::uint32_t gameCardMirdaModeGiven = 0;
  std::uint32_t Secure = 0;
  std::uint32_t secureGiven = 0;
  std::uint32_t SubBannerFile = 0;
  OptText TitleID_Lo;                   // GameCode / InitialCode
  std::uint32_t PrivateSaveDataSize = 0;  // bytes
  std::uint32_t PublicSaveDataSize = 0;   // bytes
  std::uint32_t shared2Given[kShared2FileCount] = {};
  std::uint8_t shared2SizeCode[kShared2FileCount] = {};  // 0 none, n: (n+1) x 16 KiB
  std::uint32_t appendPropertyGiven = 0;
};

constexpr int kOgnCount = 16;

struct OgnRating {
  std::uint32_t set = 0;
  std::uint32_t pending = 0;
  std::uint32_t age = 0;
  int line = 0;  // the statement's line in the spec file
};

struct RatingBlock {
  std::uint32_t ratingGiven = 0;
  OgnRating ogn[kOgnCount];
  std::uint32_t unnecessary = 0;
};

void ResetPropertyBlock(PropertyBlock& block);
void ResetAppendPropertyBlock(AppendPropertyBlock& block);
void ResetRatingBlock(RatingBlock& block);

// --- Property -------------------------------------------------------------
bool PropertyBegin(Diagnostics& diag, SpecModel& model);
// A string statement: refused with "'<name>' already set in Property" when set.
bool PropertySetText(Diagnostics& diag, SpecModel& model, const SpecPosition& at, OptText PropertyBlock::*field, std::string value);
// A bool or number statement: the last one wins, and its line is noted.
bool PropertySetValue(SpecModel& model, const SpecPosition& at, std::uint32_t PropertyBlock::*field,
                      std::uint32_t value);
bool PropertySetSigned(SpecModel& model, std::int32_t PropertyBlock::*field, std::int32_t value);
// _RomType, RomVersion: a value for one header byte, warned about when wider.
bool PropertyHeaderByte(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t PropertyBlock::*field,
                        const char* statement, std::int32_t value);
// FixDMA, FixSoundDMA, FixSound, ExtendSoundDMA: one accessFlags bit each.
bool PropertySetAccessBit(SpecModel& model, std::uint32_t bit, std::uint32_t value);
bool PropertyRomSize(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string value);
bool PropertySdCardAccess(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string value);
bool PropertyLockScfg(SpecModel& model, std::uint32_t value);
bool PropertyNandAccess(SpecModel& model, std::uint32_t value);
bool PropertyDigestParam(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t blockSize, std::int32_t coveredNum);
bool PropertyAgreeEulaVersion(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::int32_t version);
bool PropertyEnd(Diagnostics& diag, SpecModel& model);
// After the parse, on the base model: NAND titles need NAND access and no foot padding.
bool MediaChecks(Diagnostics& diag, SpecModel& model);

// --- AppendProperty -------------------------------------------------------
bool AppendPropertyBegin(Diagnostics& diag, SpecModel& model);
bool AppendSetValue(SpecModel& model, std::int32_t AppendPropertyBlock::*field, std::int32_t value);
bool AppendSetFlag(SpecModel& model, std::uint32_t AppendPropertyBlock::*field,
                   std::uint32_t AppendPropertyBlock::*given, std::uint32_t value);
bool AppendTitleIdLo(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string value);
bool AppendSaveDataSize(Diagnostics& diag, SpecModel& model, bool isPublic, std::string value);
bool AppendShared2Size(Diagnostics& diag, SpecModel& model, int file, std::string value);
// Defaults, the shared2 media check, and the copy into the LTD model.
bool AppendPropertyEnd(Diagnostics& diag, SpecModels& models);

// A size text ("disable", digits with an optional K or M) in bytes; false after
// "Not supported file size configuration" for any other text or a size that
// does not fit in 32 bits.
bool ParseSizeText(Diagnostics& diag, const std::string& text, std::uint32_t& bytes);
// A size with a separate unit word ("64 KB"): false after naming the unit and
// the forms a size takes.
bool RefuseSizeUnit(Diagnostics& diag, const char* statement, const std::string& size, const std::string& unit);

// --- Rating ---------------------------------------------------------------
bool RatingBegin(Diagnostics& diag, SpecModel& model);
// `at` gives the line the rating is remembered with.
bool RatingOgn(Diagnostics& diag, SpecModel& model, const SpecPosition& at, int organisation, std::string value);
bool RatingUnnecessary(SpecModel& model, std::uint32_t value);
bool RatingEnd(Diagnostics& diag, SpecModel& model);

// Traces of the three blocks.
void DumpPropertyBlock(Diagnostics& diag, const PropertyBlock& block);
void DumpAppendPropertyBlock(Diagnostics& diag, const AppendPropertyBlock& block);
void DumpRatingBlock(Diagnostics& diag, const RatingBlock& block);
