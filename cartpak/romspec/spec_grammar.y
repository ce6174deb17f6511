/* The grammar of the ROM spec file: a flat sequence of sections, each a
 * header keyword, "{", one statement per line and "}".  Every action calls one
 * model operation; an operation that fails has printed its message, and the
 * parse stops at once (YYABORT) without adding another.
 *
 * The base model takes every section except Arm9Ltd/Arm7Ltd, which fill the
 * LTD model; `parse.current` is the model of the section being parsed.  The
 * parser is pure: everything of a parse lives in its SpecGrammarState.
 */
%define api.prefix {spec}
%define api.pure full
%param {SpecGrammarState& parse}
%define api.value.type {SpecValue}
%define parse.error simple
%expect 0
%token-table

%code requires {
#include "romspec/spec_lexer.h"
#include "romspec/spec_model.h"

// One parse: its scanner, the models it fills and the model of the open section.
struct SpecGrammarState {
  SpecScanner& scanner;
  SpecModels& models;
  SpecModel* current;
};
}

%code {
#include <string>

#include "base/bytes.h"

namespace {

// The string of a token, now owned by the caller.
std::string Take(std::string* text) {
  std::string owned = std::move(*text);
  delete text;
  return owned;
}

// A path argument: backslashes become slashes.
std::string TakePath(std::string* text) {
  std::string path = Take(text);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

int speclex(SPECSTYPE* value, SpecGrammarState& parse) { return parse.scanner.Next(value); }
void specerror(SpecGrammarState& parse, const char* message) { parse.scanner.SyntaxError(message); }
}  // namespace

#define CHECK(operation) do { if (!(operation)) YYABORT; } while (0)
#define MODEL (*parse.current)
#define BASE (parse.models.base)
#define LTD (parse.models.ltd)
#define AT (parse.scanner.Position())
#define DIAG (parse.scanner.Diag())
}

%token <number> tARM tARMLTD
%token tBEGIN tEND tROMSPEC tPROPERTY tAPPEND_PROPERTY tRATING
%token tSTATICFILE tOVERLAYDEFS tOVERLAYTABLE tELFFILE tHOSTROOT tROOT tFILE tDLLFILE tREJECT
%token tFILENAME tROMHEADER tROMHEADERTEMPLATE tROMHEADER_LTD tBANNERFILE tTITLENAME tGAMECODE
%token tMAKERCODE tROMSIZE tROMSPEEDTYPE tROMPULLEDOUTTYPE tWRAMMAPPING tWRAMMAPPINGDIRECT
%token tSDCARDACCESS tBACKUPACCESS tCODECMODE tPHOTOACCESS tTITLEID_LO tPUB_SAVEDATA_SIZE
%token tPRV_SAVEDATA_SIZE
%token tSHARED2_FILE0_SIZE tSHARED2_FILE1_SIZE tSHARED2_FILE2_SIZE tSHARED2_FILE3_SIZE
%token tSHARED2_FILE4_SIZE tSHARED2_FILE5_SIZE
%token tOGN0 tOGN1 tOGN2 tOGN3 tOGN4 tOGN5 tOGN6 tOGN7 tOGN8 tOGN9 tOGN10 tOGN11 tOGN12 tOGN13
%token tOGN14 tOGN15
%token tOFFSET tOFFSETMIN tALIGN tALIGNALL tPADDING tROMTYPE tROMVERSION tDIGESTPARAM
%token tAGREE_EULA_VERSION
%token tROMFOOTERPADDING tFORCHINA tFORKOREA tPERMIT_LANDING_NORMALJUMP tPERMIT_LANDING_TMPJUMP
%token tLOCKSCFG tEXTENDSOUNDDMA tFIXSOUND tFIXSOUNDDMA tFIXDMA tCOMMONCLIENTKEY
%token tCOMMONCLIENTKEY_FOR_DEBUGGER tHWAESSLOTB tHWAESSLOTC tHWAESSLOTB_SIGNJPEGFORLAUNCHER
%token tHWAESSLOTB_SIGNJPEGFORUSER tHWAESSLOTA_SSLCLIENTCERT tNANDACCESS tWIFI_CONNECTION_ICON
%token tMX_WIRELESS_ICON tDISABLEDEBUG tAGREE_EULA_FLAG tLAUNCH tDATAONLY tGAMECARD_ON
%token tGAMECARD_MIRDAMODE tSECURE tSUB_BANNER_FILE tUNNECESSARY_RATING
%token tROMNORMALAREA tROMCACHEREAD tSEGMENT tFIXED tTAGTYPE tPUT tMEDIA tCARD_REGION tAPP_TYPE
%token tPUBLISHER
%token <number> tNUMBER tBOOL tP_FIX tP_TAGTYPE
%token tP_ALL
%token tCARD_REGION_JAPAN tCARD_REGION_AMERICA tCARD_REGION_EUROPE tCARD_REGION_AUSTRALIA
%token tCARD_REGION_CHINA tCARD_REGION_KOREA tCARD_REGION_MULTIEUAU tCARD_REGION_MULTIAMAU
%token tCARD_REGION_MULTIAMEUAU tCARD_REGION_ALL
%token tMEDIA_GAMECARD tMEDIA_NAND tAPP_TYPE_USER tAPP_TYPE_SYSTEM tPUBLISHER_QUORVANE
%token tPUBLISHER_VELDRUN
%token <text> tSTRING_ID tSTRING_QUATED tSTRING_NOSPACE

%type <text> string path
%type <number> region media app_type publisher ogn shared2

%destructor { delete $$; } <text>

%%

spec_file
  : %empty
  | spec_file section
  ;

section
  : tARM { CHECK(ArmSectionBegin(DIAG, *(parse.current = &BASE), $1)); }
    tBEGIN arm_statements tEND { CHECK(ArmSectionEnd(DIAG, BASE, $1)); }
  | tARMLTD { CHECK(ArmSectionBegin(DIAG, *(parse.current = &LTD), $1)); }
    tBEGIN arm_ltd_statements tEND { CHECK(ArmSectionEnd(DIAG, LTD, $1)); }
  | tROMSPEC { CHECK(RomSpecBegin(DIAG, *(parse.current = &BASE))); }
    tBEGIN romspec_statements tEND { CHECK(RomSpecEnd(DIAG, BASE)); }
  | tPROPERTY { CHECK(PropertyBegin(DIAG, *(parse.current = &BASE))); }
    tBEGIN property_statements tEND { CHECK(PropertyEnd(DIAG, BASE)); }
  | tAPPEND_PROPERTY { CHECK(AppendPropertyBegin(DIAG, *(parse.current = &BASE))); }
    tBEGIN append_statements tEND { CHECK(AppendPropertyEnd(DIAG, parse.models)); }
  | tRATING { CHECK(RatingBegin(DIAG, *(parse.current = &BASE))); }
    tBEGIN rating_statements tEND { CHECK(RatingEnd(DIAG, BASE)); }
  ;

string
  : tSTRING_ID
  | tSTRING_QUATED
  | tSTRING_NOSPACE
  ;

path
  : string
  ;

/* ---- Arm9, Arm7, Arm9Ltd, Arm7Ltd ---- */

arm_statements
  : %empty
  | arm_statements arm_statement
  | arm_statements tELFFILE path { CHECK(ArmElf(DIAG, MODEL, AT, TakePath($3))); }
  ;

arm_ltd_statements
  : %empty
  | arm_ltd_statements arm_statement
  ;

arm_statement
  : tSTATICFILE path   { CHECK(ArmStatic(DIAG, MODEL, AT, TakePath($2))); }
  | tOVERLAYDEFS path  { CHECK(ArmOverlayDefs(DIAG, MODEL, AT, TakePath($2))); }
  | tOVERLAYTABLE path { CHECK(ArmOverlayTable(DIAG, MODEL, AT, TakePath($2))); }
  ;

/* ---- RomSpec ---- */

romspec_statements
  : %empty
  | romspec_statements romspec_statement
  ;

romspec_statement
  : file_statement
  | reject_statement
  | segment_statement
  | tDLLFILE path path path  { CHECK(RomDllFile(DIAG, MODEL, TakePath($2), TakePath($3), TakePath($4))); }
  | tHOSTROOT path           { CHECK(RomHostRoot(MODEL, TakePath($2))); }
  | tROOT path               { CHECK(RomRoot(DIAG, MODEL, AT, TakePath($2))); }
  | tOFFSET tNUMBER          { CHECK(RomOffset(MODEL, $2)); }
  | tOFFSETMIN tNUMBER       { CHECK(RomOffsetMin(MODEL, $2)); }
  | tALIGN tNUMBER           { CHECK(RomAlign(DIAG, MODEL, AT, $2)); }
  | tALIGNALL tNUMBER        { CHECK(RomAlignAll(DIAG, MODEL, AT, $2)); }
  | tPADDING tNUMBER         { CHECK(RomPadding(DIAG, MODEL, AT, $2)); }
  | tFIXED tP_FIX            { CHECK(RomFixed(MODEL, $2)); }
  | tTAGTYPE tP_TAGTYPE      { CHECK(RomTagType(MODEL, $2)); }
  | tPUT tBOOL               { CHECK(RomPut(MODEL, $2)); }
  ;

file_statement
  : tFILE
  | file_statement path { CHECK(RomFile(DIAG, MODEL, TakePath($2))); }
  ;

reject_statement
  : tREJECT { CHECK(RomRejectClear(MODEL)); }
  | reject_statement path { CHECK(RomReject(MODEL, TakePath($2))); }
  ;

segment_statement
  : tSEGMENT
  | segment_statement tP_ALL { CHECK(RomSegmentAll(DIAG, MODEL, BASE, AT)); }
  ;

/* ---- Property ---- */

property_statements
  : %empty
  | property_statements property_statement
  ;

property_statement
  : tROMHEADER path          { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::RomHeader, TakePath($2))); }
  | tROMHEADERTEMPLATE path  { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::RomHeaderTemplate, TakePath($2))); }
  | tROMHEADER_LTD path      { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::RomHeaderLtd, TakePath($2))); }
  | tFILENAME path           { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::FileName, TakePath($2))); }
  | tBANNERFILE path         { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::BannerFile, TakePath($2))); }
  | tTITLENAME string        { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::TitleName, Take($2))); }
  | tGAMECODE string         { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::GameCode, Take($2))); }
  | tMAKERCODE string        { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::MakerCode, Take($2))); }
  | tROMTYPE tNUMBER         { CHECK(PropertyHeaderByte(DIAG, MODEL, AT, &PropertyBlock::RomType, "_RomType", $2)); }
  | tROMSIZE string          { CHECK(PropertyRomSize(DIAG, MODEL, AT, Take($2))); }
  | tROMSPEEDTYPE string     { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::RomSpeedType, Take($2))); }
  | tROMPULLEDOUTTYPE string { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::RomPulledOutType, Take($2))); }
  | tROMVERSION tNUMBER      { CHECK(PropertyHeaderByte(DIAG, MODEL, AT, &PropertyBlock::RomVersion, "RomVersion", $2)); }
  | tROMFOOTERPADDING tBOOL  { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::RomFootPadding, $2)); }
  | tFORCHINA tBOOL          { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::ForChina, $2)); }
  | tFORKOREA tBOOL          { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::ForKorea, $2)); }
  | tPERMIT_LANDING_NORMALJUMP tBOOL { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::PermitLandingNormalJump, $2)); }
  | tPERMIT_LANDING_TMPJUMP tBOOL    { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::PermitLandingTmpJump, $2)); }
  | tLOCKSCFG tBOOL          { CHECK(PropertyLockScfg(MODEL, $2)); }
  | tEXTENDSOUNDDMA tBOOL    { CHECK(PropertySetAccessBit(MODEL, kAccessExtendSoundDma, $2)); }
  | tFIXSOUND tBOOL          { CHECK(PropertySetAccessBit(MODEL, kAccessFixSound, $2)); }
  | tFIXSOUNDDMA tBOOL       { CHECK(PropertySetAccessBit(MODEL, kAccessFixSoundDma, $2)); }
  | tFIXDMA tBOOL            { CHECK(PropertySetAccessBit(MODEL, kAccessFixDma, $2)); }
  | tWRAMMAPPING string      { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::WramMapping, Take($2))); }
  | tWRAMMAPPINGDIRECT string { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::WramMappingDirect, Take($2))); }
  | tCARD_REGION region      { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::CardRegion, $2)); }
  | tCOMMONCLIENTKEY tBOOL   { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::CommonClientKey, $2)); }
  | tCOMMONCLIENTKEY_FOR_DEBUGGER tBOOL { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::CommonClientKeyForDebugger, $2)); }
  | tHWAESSLOTB tBOOL        { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::HwAESSlotB, $2)); }
  | tHWAESSLOTC tBOOL        { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::HwAESSlotC, $2)); }
  | tHWAESSLOTB_SIGNJPEGFORLAUNCHER tBOOL { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::HwAESSlotB_SignJPEGForLauncher, $2)); }
  | tHWAESSLOTB_SIGNJPEGFORUSER tBOOL     { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::HwAESSlotB_SignJPEGForUser, $2)); }
  | tHWAESSLOTA_SSLCLIENTCERT tBOOL       { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::HwAESSlotA_SSLClientCert, $2)); }
  | tNANDACCESS tBOOL        { CHECK(PropertyNandAccess(MODEL, $2)); }
  | tSDCARDACCESS string     { CHECK(PropertySdCardAccess(DIAG, MODEL, AT, Take($2))); }
  | tBACKUPACCESS string     { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::BackupAccess, Take($2))); }
  | tDIGESTPARAM tNUMBER tNUMBER { CHECK(PropertyDigestParam(DIAG, MODEL, AT, $2, $3)); }
  | tCODECMODE string        { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::CodecMode, Take($2))); }
  | tPHOTOACCESS string      { CHECK(PropertySetText(DIAG, MODEL, AT, &PropertyBlock::PhotoAccess, Take($2))); }
  | tROMNORMALAREA tBOOL     { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::RomNormalArea, $2)); }
  | tROMCACHEREAD tBOOL      { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::RomCacheRead, $2)); }
  | tWIFI_CONNECTION_ICON tBOOL { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::WiFiConnectionIcon, $2)); }
  | tMX_WIRELESS_ICON tBOOL  { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::MXWirelessIcon, $2)); }
  | tDISABLEDEBUG tBOOL      { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::DisableDebug, $2)); }
  | tAGREE_EULA_FLAG tBOOL   { CHECK(PropertySetValue(MODEL, AT, &PropertyBlock::AgreeEULAFlag, $2)); }
  | tAGREE_EULA_VERSION tNUMBER { CHECK(PropertyAgreeEulaVersion(DIAG, MODEL, AT, $2)); }
  ;

region
  : tCARD_REGION_JAPAN       { $$ = 0x01; }
  | tCARD_REGION_AMERICA     { $$ = 0x02; }
  | tCARD_REGION_EUROPE      { $$ = 0x04; }
  | tCARD_REGION_AUSTRALIA   { $$ = 0x08; }
  | tCARD_REGION_CHINA       { $$ = 0x10; }
  | tCARD_REGION_KOREA       { $$ = 0x20; }
  | tCARD_REGION_MULTIEUAU   { $$ = 0x0C; }
  | tCARD_REGION_MULTIAMAU   { $$ = 0x0A; }
  | tCARD_REGION_MULTIAMEUAU { $$ = 0x0E; }
  | tCARD_REGION_ALL         { $$ = static_cast<int>(0xFFFFFFFFu); }
  ;

/* ---- AppendProperty ---- */

append_statements
  : %empty
  | append_statements append_statement
  ;

append_statement
  : tPUBLISHER publisher     { CHECK(AppendSetValue(MODEL, &AppendPropertyBlock::Publisher, $2)); }
  | tAPP_TYPE app_type       { CHECK(AppendSetValue(MODEL, &AppendPropertyBlock::AppType, $2)); }
  | tMEDIA media             { CHECK(AppendSetValue(MODEL, &AppendPropertyBlock::Media, $2)); }
  | tLAUNCH tBOOL            { CHECK(AppendSetFlag(MODEL, &AppendPropertyBlock::Launch, &AppendPropertyBlock::launchGiven, $2)); }
  | tDATAONLY tBOOL          { CHECK(AppendSetFlag(MODEL, &AppendPropertyBlock::DataOnly, &AppendPropertyBlock::dataOnlyGiven, $2)); }
  | tGAMECARD_ON tBOOL       { CHECK(AppendSetFlag(MODEL, &AppendPropertyBlock::GameCardOn, &AppendPropertyBlock::gameCardOnGiven, $2)); }
  | tGAMECARD_MIRDAMODE tBOOL { CHECK(AppendSetFlag(MODEL, &AppendPropertyBlock::GameCardMirdaMode, &AppendPropertyBlock::gameCardMirdaModeGiven, $2)); }
  | tSECURE tBOOL            { CHECK(AppendSetFlag(MODEL, &AppendPropertyBlock::Secure, &AppendPropertyBlock::secureGiven, $2)); }
  | tSUB_BANNER_FILE tBOOL   { CHECK(AppendSetFlag(MODEL, &AppendPropertyBlock::SubBannerFile, nullptr, $2)); }
  | tTITLEID_LO string       { CHECK(AppendTitleIdLo(DIAG, MODEL, AT, Take($2))); }
  | tPUB_SAVEDATA_SIZE string { CHECK(AppendSaveDataSize(DIAG, MODEL, true, Take($2))); }
  | tPUB_SAVEDATA_SIZE string string { CHECK(RefuseSizeUnit(DIAG, "PublicSaveDataSize", Take($2), Take($3))); }
  | tPRV_SAVEDATA_SIZE string { CHECK(AppendSaveDataSize(DIAG, MODEL, false, Take($2))); }
  | tPRV_SAVEDATA_SIZE string string { CHECK(RefuseSizeUnit(DIAG, "PrivateSaveDataSize", Take($2), Take($3))); }
  | shared2 string           { CHECK(AppendShared2Size(DIAG, MODEL, $1, Take($2))); }
  | shared2 string string    { CHECK(RefuseSizeUnit(DIAG, "Shared2FileSize", Take($2), Take($3))); }
  ;

publisher
  : tPUBLISHER_QUORVANE { $$ = kPublisherQuorvane; }
  | tPUBLISHER_VELDRUN  { $$ = kPublisherVeldrun; }
  ;

app_type
  : tAPP_TYPE_USER   { $$ = kAppTypeUser; }
  | tAPP_TYPE_SYSTEM { $$ = kAppTypeSystem; }
  ;

media
  : tMEDIA_GAMECARD { $$ = kMediaGameCard; }
  | tMEDIA_NAND     { $$ = kMediaNand; }
  ;

shared2
  : tSHARED2_FILE0_SIZE { $$ = 0; }
  | tSHARED2_FILE1_SIZE { $$ = 1; }
  | tSHARED2_FILE2_SIZE { $$ = 2; }
  | tSHARED2_FILE3_SIZE { $$ = 3; }
  | tSHARED2_FILE4_SIZE { $$ = 4; }
  | tSHARED2_FILE5_SIZE { $$ = 5; }
  ;

/* ---- Rating ---- */

rating_statements
  : %empty
  | rating_statements rating_statement
  ;

rating_statement
  : ogn string { CHECK(RatingOgn(DIAG, MODEL, AT, $1, Take($2))); }
  | tUNNECESSARY_RATING tBOOL { RatingUnnecessary(MODEL, $2); /* never fails */ }
  ;

ogn
  : tOGN0 { $$ = 0; }   | tOGN1 { $$ = 1; }   | tOGN2 { $$ = 2; }   | tOGN3 { $$ = 3; }
  | tOGN4 { $$ = 4; }   | tOGN5 { $$ = 5; }   | tOGN6 { $$ = 6; }   | tOGN7 { $$ = 7; }
  | tOGN8 { $$ = 8; }   | tOGN9 { $$ = 9; }   | tOGN10 { $$ = 10; } | tOGN11 { $$ = 11; }
  | tOGN12 { $$ = 12; } | tOGN13 { $$ = 13; } | tOGN14 { $$ = 14; } | tOGN15 { $$ = 15; }
  ;

%%

const char* SpecTokenName(int token) { return yytname[YYTRANSLATE(token)]; }

bool RunSpecGrammar(SpecScanner& scanner, SpecModels& models) {
  SpecGrammarState parse{scanner, models, &models.base};
  return specparse(parse) == 0;
}
