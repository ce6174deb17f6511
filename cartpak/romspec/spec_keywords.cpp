// The word tables of the spec scanner.
//
// A word is accepted in three forms (as listed, in capitals, in small
// letters) unless its row lists the exact forms; rows may add aliases.  The
// scanner asks for the longest word the text begins with, so the tables are
// indexed by form and searched from the longest possible length down.
#include "romspec/spec_keywords.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spec_grammar.hpp"

namespace {

// A row: the word, its token and value, the mode that follows, and how its
// forms are made.
enum FormRule { kThreeForms, kExactForms };

constexpr std::size_t kMaxWordsPerRow = 6;

struct WordRow {
  SpecMode mode;  // the mode in which the word is recognised
  int token;
  int value;
  SpecMode next;
  FormRule rule;
  // Three-forms words, or the exact forms; unused places stay null.
  std::array<const char*, kMaxWordsPerRow> words;
};

constexpr SpecMode C = SpecMode::Command;

const std::vector<WordRow>& Rows() {
  using M = SpecMode;
  static const std::vector<WordRow> rows = {
      // Section and block keywords keep the line in Command so "{" may follow.
      {C, tARM, 0, C, kThreeForms, {"Arm9"}},
      {C, tARM, 1, C, kThreeForms, {"Arm7"}},
      {C, tROMSPEC, 0, C, kThreeForms, {"RomSpec"}},
      {C, tPROPERTY, 0, C, kThreeForms, {"Property", "Properties"}},
      {C, tAPPEND_PROPERTY, 0, C, kThreeForms, {"AppendProperty"}},
      {C, tRATING, 0, C, kThreeForms, {"Rating"}},
      // String arguments.
      {C, tSTATICFILE, 0, M::Strings, kThreeForms, {"Static"}},
      {C, tOVERLAYDEFS, 0, M::Strings, kThreeForms, {"OverlayDefs"}},
      {C, tOVERLAYTABLE, 0, M::Strings, kThreeForms, {"OverlayTable"}},
      {C, tELFFILE, 0, M::Strings, kThreeForms, {"Elf", "Nef"}},
      {C, tHOSTROOT, 0, M::Strings, kThreeForms, {"HostRoot"}},
      {C, tROOT, 0, M::Strings, kThreeForms, {"Root"}},
      {C, tFILE, 0, M::Strings, kThreeForms, {"File"}},
      {C, tDLLFILE, 0, M::Strings, kThreeForms, {"DllFile"}},
      {C, tREJECT, 0, M::Strings, kThreeForms, {"Reject"}},
      {C, tFILENAME, 0, M::Strings, kThreeForms, {"FileName"}},
      {C, tROMHEADER, 0, M::Strings, kThreeForms, {"RomHeader"}},
      {C, tROMHEADERTEMPLATE, 0, M::Strings, kThreeForms, {"RomHeaderTemplate"}},
      {C, tROMHEADER_LTD, 0, M::Strings, kExactForms, {"ROMHEADERLTD", "RomHeaderLtd", "romheaderLTD"}},
      {C, tBANNERFILE, 0, M::Strings, kThreeForms, {"BannerFile"}},
      {C, tTITLENAME, 0, M::Strings, kThreeForms, {"TitleName"}},
      {C, tGAMECODE, 0, M::Strings, kThreeForms, {"_GameCode"}},
      {C, tMAKERCODE, 0, M::Strings, kThreeForms, {"MakerCode"}},
      {C, tROMSIZE, 0, M::Strings, kThreeForms, {"RomSize"}},
      {C, tROMSPEEDTYPE, 0, M::Strings, kThreeForms, {"RomSpeedType"}},
      {C, tROMPULLEDOUTTYPE, 0, M::Strings, kThreeForms, {"RomPulledOutType"}},
      {C, tWRAMMAPPING, 0, M::Strings, kThreeForms, {"WramMapping"}},
      {C, tWRAMMAPPINGDIRECT, 0, M::Strings, kThreeForms, {"WramMappingDirect"}},
      {C, tSDCARDACCESS, 0, M::Strings, kThreeForms, {"SDCardAccess"}},
      {C, tBACKUPACCESS, 0, M::Strings, kThreeForms, {"BackupAccess"}},
      {C, tCODECMODE, 0, M::Strings, kThreeForms, {"CodecMode"}},
      {C, tPHOTOACCESS, 0, M::Strings, kThreeForms, {"PhotoAccess"}},
      {C, tTITLEID_LO, 0, M::Strings, kThreeForms, {"GameCode"}},
      {C, tTITLEID_LO, 0, M::Strings, kExactForms, {"InitialCode"}},
      {C, tPUB_SAVEDATA_SIZE, 0, M::Strings, kThreeForms, {"PublicSaveDataSize"}},
      {C, tPRV_SAVEDATA_SIZE, 0, M::Strings, kThreeForms, {"PrivateSaveDataSize"}},
      {C, tSHARED2_FILE0_SIZE, 0, M::Strings, kThreeForms, {"Shared2File0Size"}},
      {C, tSHARED2_FILE1_SIZE, 0, M::Strings, kThreeForms, {"Shared2File1Size"}},
      {C, tSHARED2_FILE2_SIZE, 0, M::Strings, kThreeForms, {"Shared2File2Size"}},
      {C, tSHARED2_FILE3_SIZE, 0, M::Strings, kThreeForms, {"Shared2File3Size"}},
      {C, tSHARED2_FILE4_SIZE, 0, M::Strings, kThreeForms, {"Shared2File4Size"}},
      {C, tSHARED2_FILE5_SIZE, 0, M::Strings, kThreeForms, {"Shared2File5Size"}},
      {C, tOGN0, 0, M::Strings, kThreeForms, {"Ogn0"}},
      {C, tOGN1, 0, M::Strings, kThreeForms, {"Ogn1"}},
      {C, tOGN2, 0, M::Strings, kThreeForms, {"Ogn2"}},
      {C, tOGN3, 0, M::Strings, kThreeForms, {"Ogn3"}},
      {C, tOGN4, 0, M::Strings, kThreeForms, {"Ogn4"}},
      {C, tOGN5, 0, M::Strings, kThreeForms, {"Ogn5"}},
      {C, tOGN6, 0, M::Strings, kThreeForms, {"Ogn6"}},
      {C, tOGN7, 0, M::Strings, kThreeForms, {"Ogn7"}},
      {C, tOGN8, 0, M::Strings, kThreeForms, {"Ogn8"}},
      {C, tOGN9, 0, M::Strings, kThreeForms, {"Ogn9"}},
      {C, tOGN10, 0, M::Strings, kThreeForms, {"Ogn10"}},
      {C, tOGN11, 0, M::Strings, kThreeForms, {"Ogn11"}},
      {C, tOGN12, 0, M::Strings, kThreeForms, {"Ogn12"}},
      {C, tOGN13, 0, M::Strings, kThreeForms, {"Ogn13"}},
      {C, tOGN14, 0, M::Strings, kThreeForms, {"Ogn14"}},
      {C, tOGN15, 0, M::Strings, kThreeForms, {"Ogn15"}},
      // Rating organisations by their own names (exactly these forms).
      {C, tOGN0, 0, M::Strings, kExactForms, {"CERO"}},
      {C, tOGN1, 0, M::Strings, kExactForms, {"ESRB"}},
      {C, tOGN2, 0, M::Strings, kExactForms, {"BBFC"}},
      {C, tOGN3, 0, M::Strings, kExactForms, {"USK"}},
      {C, tOGN4, 0, M::Strings, kExactForms, {"PEGI_GEN"}},
      {C, tOGN5, 0, M::Strings, kExactForms, {"PEGI_FINLAND"}},
      {C, tOGN6, 0, M::Strings, kExactForms, {"PEGI_PRT"}},
      {C, tOGN7, 0, M::Strings, kExactForms, {"PEGI_BBFC"}},
      {C, tOGN8, 0, M::Strings, kExactForms, {"AGCB"}},
      {C, tOGN9, 0, M::Strings, kExactForms, {"GRB"}},
      // Numeric arguments.
      {C, tOFFSET, 0, M::Number, kThreeForms, {"Offset"}},
      {C, tOFFSETMIN, 0, M::Number, kThreeForms, {"OffsetMin"}},
      {C, tALIGN, 0, M::Number, kThreeForms, {"Align"}},
      {C, tALIGNALL, 0, M::Number, kThreeForms, {"AlignAll"}},
      {C, tPADDING, 0, M::Number, kThreeForms, {"Padding"}},
      {C, tROMTYPE, 0, M::Number, kThreeForms, {"_RomType"}},
      {C, tROMVERSION, 0, M::Number, kThreeForms, {"RomVersion", "RemasterVersion"}},
      {C, tDIGESTPARAM, 0, M::Number, kThreeForms, {"DigestParam"}},
      {C, tAGREE_EULA_VERSION, 0, M::Number, kThreeForms, {"AgreeEULAVersion"}},
      // Boolean arguments.
      {C, tROMFOOTERPADDING, 0, M::Bool, kThreeForms, {"RomFootPadding"}},
      {C, tFORCHINA, 0, M::Bool, kThreeForms, {"ForChina"}},
      {C, tFORKOREA, 0, M::Bool, kThreeForms, {"ForKorea"}},
      {C, tPERMIT_LANDING_NORMALJUMP, 0, M::Bool, kThreeForms, {"PermitLandingNormalJump"}},
      {C, tPERMIT_LANDING_TMPJUMP, 0, M::Bool, kThreeForms, {"PermitLandingTmpJump", "PermitLandingTempJump"}},
      {C, tLOCKSCFG, 0, M::Bool, kThreeForms, {"LockSCFG"}},
      {C, tEXTENDSOUNDDMA, 0, M::Bool, kThreeForms, {"ExtendSoundDMA"}},
      {C, tFIXSOUND, 0, M::Bool, kThreeForms, {"FixSound"}},
      {C, tFIXSOUNDDMA, 0, M::Bool, kThreeForms, {"FixSoundDMA"}},
      {C, tFIXDMA, 0, M::Bool, kThreeForms, {"FixDMA"}},
      {C, tCOMMONCLIENTKEY, 0, M::Bool, kThreeForms, {"CommonClientKey"}},
      {C, tCOMMONCLIENTKEY_FOR_DEBUGGER, 0, M::Bool, kThreeForms, {"CommonClientKeyForDebugger"}},
      {C, tHWAESSLOTB, 0, M::Bool, kThreeForms, {"HwAESSlotB"}},
      {C, tHWAESSLOTC, 0, M::Bool, kThreeForms, {"HwAESSlotC"}},
      {C, tHWAESSLOTB_SIGNJPEGFORLAUNCHER, 0, M::Bool, kThreeForms, {"HwAESSlotB_SignJPEGForLauncher"}},
      {C, tHWAESSLOTB_SIGNJPEGFORUSER, 0, M::Bool, kThreeForms, {"HwAESSlotB_SignJPEGForUser"}},
      {C, tHWAESSLOTB_SIGNJPEGFORUSER, 0, M::Bool, kExactForms, {"JpegSign"}},
      {C, tHWAESSLOTA_SSLCLIENTCERT, 0, M::Bool, kThreeForms, {"HwAESSlotA_SSLClientCert"}},
      {C, tNANDACCESS, 0, M::Bool, kThreeForms, {"NANDAccess"}},
      {C, tWIFI_CONNECTION_ICON, 0, M::Bool, kThreeForms, {"WiFiConnectionIcon"}},
      {C, tMX_WIRELESS_ICON, 0, M::Bool, kThreeForms, {"MXWirelessIcon"}},
      {C, tDISABLEDEBUG, 0, M::Bool, kThreeForms, {"DisableDebug"}},
      {C, tAGREE_EULA_FLAG, 0, M::Bool, kThreeForms, {"AgreeEULA"}},
      {C, tLAUNCH, 0, M::Bool, kThreeForms, {"Launch"}},
      {C, tDATAONLY, 0, M::Bool, kThreeForms, {"DataOnly"}},
      {C, tGAMECARD_ON, 0, M::Bool, kThreeForms, {"GameCardOn"}},
      {C, tGAMECARD_MIRDAMODE, 0, M::Bool, kThreeForms, {"GameCardMirdaMode"}},
      {C, tSECURE, 0, M::Bool, kThreeForms, {"Secure"}},
      {C, tSUB_BANNER_FILE, 0, M::Bool, kThreeForms, {"SubBannerFile"}},
      {C, tUNNECESSARY_RATING, 0, M::Bool, kThreeForms, {"Unnecessary"}},
      // Keywords with a mode of their own.
      {C, tROMNORMALAREA, 0, M::Enable, kExactForms,
       {"ROMNORMALAREA", "ROMNormalArea", "RomNormalArea", "romnormalarea"}},
      {C, tROMCACHEREAD, 0, M::Enable, kExactForms, {"ROMCacheRead", "RomCacheRead", "romcacheread"}},
      {C, tSEGMENT, 0, M::SegmentArg, kThreeForms, {"Segment"}},
      {C, tFIXED, 0, M::Fix, kThreeForms, {"Fixed"}},
      {C, tTAGTYPE, 0, M::TagType, kThreeForms, {"TagType"}},
      {C, tPUT, 0, M::PutTarget, kThreeForms, {"Put"}},
      {C, tMEDIA, 0, M::Media, kThreeForms, {"Media"}},
      {C, tCARD_REGION, 0, M::CardRegion, kThreeForms, {"CardRegion"}},
      {C, tAPP_TYPE, 0, M::AppType, kThreeForms, {"AppType"}},
      {C, tPUBLISHER, 0, M::Publisher, kThreeForms, {"Publisher"}},
      // Value words.
      {M::SegmentArg, tP_ALL, 0, M::SegmentArg, kThreeForms, {"All"}},
      {M::Bool, tBOOL, 1, M::Bool, kExactForms, {"TRUE", "True", "true", "YES", "Yes", "yes"}},
      {M::Bool, tBOOL, 0, M::Bool, kExactForms, {"FALSE", "False", "false", "NO", "No", "no"}},
      {M::Enable, tBOOL, 1, M::Enable, kThreeForms, {"Enable"}},
      {M::Enable, tBOOL, 0, M::Enable, kThreeForms, {"Disable"}},
      {M::Fix, tP_FIX, 1, M::Fix, kExactForms, {"TRUE", "True", "true", "YES", "Yes", "yes"}},
      {M::Fix, tP_FIX, 0, M::Fix, kExactForms, {"FALSE", "False", "false", "NO", "No", "no"}},
      {M::Fix, tP_FIX, 2, M::Fix, kThreeForms, {"Default"}},
      {M::TagType, tP_TAGTYPE, 0, M::TagType, kThreeForms, {"Default"}},
      {M::TagType, tP_TAGTYPE, 1, M::TagType, kThreeForms, {"Name"}},
      {M::TagType, tP_TAGTYPE, 2, M::TagType, kThreeForms, {"Id"}},
      {M::TagType, tP_TAGTYPE, 3, M::TagType, kThreeForms, {"None"}},
      {M::PutTarget, tBOOL, 1, M::PutTarget, kExactForms, {"ZEBROM", "ZEBRom", "ZebRom", "zebrom"}},
      {M::PutTarget, tBOOL, 0, M::PutTarget, kExactForms, {"MIRDAROM", "MIRDARom", "MirdaRom", "mirdarom"}},
      {M::Media, tMEDIA_GAMECARD, 0, M::Media, kThreeForms, {"GameCard"}},
      {M::Media, tMEDIA_GAMECARD, 0, M::Media, kExactForms, {"GAME_CARD", "Game_Card", "game_card"}},
      {M::Media, tMEDIA_NAND, 0, M::Media, kThreeForms, {"Nand"}},
      {M::CardRegion, tCARD_REGION_JAPAN, 0, M::CardRegion, kThreeForms, {"Japan"}},
      {M::CardRegion, tCARD_REGION_AMERICA, 0, M::CardRegion, kThreeForms, {"America"}},
      {M::CardRegion, tCARD_REGION_EUROPE, 0, M::CardRegion, kThreeForms, {"Europe"}},
      {M::CardRegion, tCARD_REGION_AUSTRALIA, 0, M::CardRegion, kThreeForms, {"Australia"}},
      {M::CardRegion, tCARD_REGION_CHINA, 0, M::CardRegion, kThreeForms, {"China"}},
      {M::CardRegion, tCARD_REGION_KOREA, 0, M::CardRegion, kThreeForms, {"Korea"}},
      {M::CardRegion, tCARD_REGION_MULTIEUAU, 0, M::CardRegion, kThreeForms, {"EuropeAndAustralia"}},
      {M::CardRegion, tCARD_REGION_MULTIAMAU, 0, M::CardRegion, kThreeForms, {"AmericaAndAustralia"}},
      {M::CardRegion, tCARD_REGION_MULTIAMEUAU, 0, M::CardRegion, kThreeForms,
       {"AmericaAndEuropeAndAustralia"}},
      {M::CardRegion, tCARD_REGION_ALL, 0, M::CardRegion, kThreeForms, {"All"}},
      {M::AppType, tAPP_TYPE_USER, 0, M::AppType, kThreeForms, {"User"}},
      {M::AppType, tAPP_TYPE_SYSTEM, 0, M::AppType, kThreeForms, {"System"}},
      {M::Publisher, tPUBLISHER_QUORVANE, 0, M::Publisher, kThreeForms, {"Quorvane"}},
      {M::Publisher, tPUBLISHER_VELDRUN, 0, M::Publisher, kExactForms,
       {"VELDRUN", "Veldrun", "VeldRun", "veldRun", "veldrun"}},
  };
  return rows;
}

// The statements each section takes, by token, as the grammar has them: a
// misspelt keyword is compared with those of the section it stands in.
struct SectionStatements {
  int section;  // the token of the section's keyword; 0 outside every section
  std::vector<int> tokens;
};

const std::vector<SectionStatements>& Sections() {
  static const std::vector<SectionStatements> sections = {
      {0, {tARM, tARMLTD, tROMSPEC, tPROPERTY, tAPPEND_PROPERTY, tRATING}},
      {tARM, {tSTATICFILE, tOVERLAYDEFS, tOVERLAYTABLE, tELFFILE}},
      {tARMLTD, {tSTATICFILE, tOVERLAYDEFS, tOVERLAYTABLE}},
      {tROMSPEC,
       {tFILE, tREJECT, tSEGMENT, tDLLFILE, tHOSTROOT, tROOT, tOFFSET, tOFFSETMIN, tALIGN, tALIGNALL, tPADDING,
        tFIXED, tTAGTYPE, tPUT}},
      {tPROPERTY,
       {tROMHEADER, tROMHEADERTEMPLATE, tROMHEADER_LTD, tFILENAME, tBANNERFILE, tTITLENAME, tGAMECODE, tMAKERCODE,
        tROMTYPE, tROMSIZE, tROMSPEEDTYPE, tROMPULLEDOUTTYPE, tROMVERSION, tROMFOOTERPADDING, tFORCHINA, tFORKOREA,
        tPERMIT_LANDING_NORMALJUMP, tPERMIT_LANDING_TMPJUMP, tLOCKSCFG, tEXTENDSOUNDDMA, tFIXSOUND, tFIXSOUNDDMA,
        tFIXDMA, tWRAMMAPPING, tWRAMMAPPINGDIRECT, tCARD_REGION, tCOMMONCLIENTKEY, tCOMMONCLIENTKEY_FOR_DEBUGGER,
        tHWAESSLOTB, tHWAESSLOTC, tHWAESSLOTB_SIGNJPEGFORLAUNCHER, tHWAESSLOTB_SIGNJPEGFORUSER,
        tHWAESSLOTA_SSLCLIENTCERT, tNANDACCESS, tSDCARDACCESS, tBACKUPACCESS, tDIGESTPARAM, tCODECMODE,
        tPHOTOACCESS, tROMNORMALAREA, tROMCACHEREAD, tWIFI_CONNECTION_ICON, tMX_WIRELESS_ICON, tDISABLEDEBUG,
        tAGREE_EULA_FLAG, tAGREE_EULA_VERSION}},
      {tAPPEND_PROPERTY,
       {tPUBLISHER, tAPP_TYPE, tMEDIA, tLAUNCH, tDATAONLY, tGAMECARD_ON, tGAMECARD_MIRDAMODE, tSECURE,
        tSUB_BANNER_FILE, tTITLEID_LO, tPUB_SAVEDATA_SIZE, tPRV_SAVEDATA_SIZE, tSHARED2_FILE0_SIZE,
        tSHARED2_FILE1_SIZE, tSHARED2_FILE2_SIZE, tSHARED2_FILE3_SIZE, tSHARED2_FILE4_SIZE, tSHARED2_FILE5_SIZE}},
      {tRATING,
       {tOGN0, tOGN1, tOGN2, tOGN3, tOGN4, tOGN5, tOGN6, tOGN7, tOGN8, tOGN9, tOGN10, tOGN11, tOGN12, tOGN13,
        tOGN14, tOGN15, tUNNECESSARY_RATING}},
  };
  return sections;
}

// The processor LTD sections are the processor names followed by this word.
constexpr const char* kLtdArms[] = {"Arm9", "Arm7"};
constexpr const char* kLtd = "Ltd";

void AddOnce(std::vector<std::string>& words, const std::string& word) {
  if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The processor LTD sections: "Arm9" in its three forms, an optional point,
// and "Ltd" in exactly three forms.
void AddLtdForms(std::vector<std::pair<std::string, WordRow>>& forms) {
  for (int arm = 0; arm < 2; ++arm) {
    WordRow row{C, tARMLTD, arm, C, kExactForms, {}};
    for (const std::string& head : {std::string(kLtdArms[arm]), Upper(kLtdArms[arm]), Lower(kLtdArms[arm])})
      for (const char* dot : {"", "."})
        for (const std::string& ltd : {Upper(kLtd), std::string(kLtd), Lower(kLtd)})
          forms.push_back({head + dot + ltd, row});
  }
}

std::vector<std::pair<std::string, WordRow>> AllForms() {
  std::vector<std::pair<std::string, WordRow>> forms;
  for (const WordRow& row : Rows()) {
    for (const char* word : row.words) {
      if (!word) break;
      if (row.rule == kExactForms) {
        forms.push_back({word, row});
        continue;
      }
      // A word already in capitals gives the same form twice; the table keeps one.
      for (const std::string& form : {std::string(word), Upper(word), Lower(word)})
        forms.push_back({form, row});
    }
  }
  AddLtdForms(forms);
  return forms;
}

struct ModeTable {
  std::unordered_map<std::string, KeywordHit> words;
  std::size_t longest = 0;
};

const ModeTable& TableOf(SpecMode mode) {
  static const std::vector<ModeTable> tables = [] {
    std::vector<ModeTable> built(static_cast<std::size_t>(SpecMode::Publisher) + 1);
    for (const auto& [form, row] : AllForms()) {
      ModeTable& table = built[static_cast<std::size_t>(row.mode)];
      table.words.emplace(form, KeywordHit{row.token, row.value, row.next, form.size()});
      table.longest = std::max(table.longest, form.size());
    }
    return built;
  }();
  return tables[static_cast<std::size_t>(mode)];
}

}  // namespace

namespace {
// Edits between two words, letter case aside: insertions, deletions,
// changes and swaps of neighbours (the optimal string alignment distance).
std::size_t Distance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); };
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

constexpr std::size_t kMisspellingShare = 3;  // a misspelling changes at most a third of a word
constexpr std::size_t kWordLimit = 64;        // longer runs are no misspelt word
constexpr std::size_t kMostSuggestions = 3;
}  // namespace

namespace {
std::vector<std::string> Nearest(const std::vector<std::string>& candidates, std::string_view word) {
  std::vector<std::string> nearest;
  if (word.size() > kWordLimit) return nearest;
  std::size_t best = std::max<std::size_t>(1, word.size() / kMisspellingShare);
  for (const std::string& candidate : candidates) {
    const std::size_t distance = Distance(word, candidate);
    if (distance > best) continue;
    if (distance < best) nearest.clear();
    best = distance;
    nearest.push_back(candidate);
  }
  if (nearest.size() > kMostSuggestions) nearest.resize(kMostSuggestions);
  return nearest;
}
}  // namespace

std::vector<std::string> ModeWords(SpecMode mode) {
  std::vector<std::string> words;
  for (const WordRow& row : Rows())
    if (row.mode == mode && row.words[0]) AddOnce(words, row.words[0]);
  return words;
}

std::vector<std::string> NearestWords(SpecMode mode, std::string_view word) { return Nearest(ModeWords(mode), word); }

std::vector<std::string> SectionKeywords(int sectionToken) {
  std::vector<std::string> words;
  for (const SectionStatements& section : Sections()) {
    if (section.section != sectionToken) continue;
    auto takes = [&](int token) {
      return std::find(section.tokens.begin(), section.tokens.end(), token) != section.tokens.end();
    };
    for (const WordRow& row : Rows())
      if (row.mode == C && takes(row.token)) AddOnce(words, row.words[0]);
    if (takes(tARMLTD))
      for (const char* arm : kLtdArms) AddOnce(words, std::string(arm) + kLtd);
  }
  return words;
}

std::vector<std::string> NearestKeywords(int sectionToken, std::string_view word) {
  return Nearest(SectionKeywords(sectionToken), word);
}

bool MatchKeyword(SpecMode mode, const char* text, std::size_t length, KeywordHit& hit) {
  const ModeTable& table = TableOf(mode);
  for (std::size_t n = std::min(length, table.longest); n > 0; --n) {
    auto found = table.words.find(std::string(text, n));
    if (found != table.words.end()) {
      hit = found->second;
      return true;
    }
  }
  return false;
}
