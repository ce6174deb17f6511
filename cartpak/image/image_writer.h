// The ROM image writer: the list file reader hands it every line's work, and
// after the last line it finishes the header and the file allocation table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/checked_file.h"
#include "base/run_settings.h"
#include "digest/block_digests.h"
#include "format/module_param_record.h"
#include "header/rom_header.h"
#include "hostfs/paths.h"

enum ModuleProcessor : int { kModuleArm9 = 0, kModuleArm7 = 1 };

// What the image writer takes from a ROM spec parsed in the same process.
// Only build mode has one; in image mode the inputs stay empty and the size,
// speed type and footer padding checks do not run.
struct ImageSpecInputs {
  bool romSizeGiven = false;      // the spec named a RomSize
  std::string romSpeedType;       // its RomSpeedType text
  int romSpeedTypeIndex = 0;      // 0 for "1TROM"
  bool romFootPadding = false;
  std::uint8_t paddingByte = 0;   // padding byte in effect at the end of the spec
  // Words 0 (RAM address) and 2 (static module size) of each processor's
  // overlay definitions; without them no module parameters are picked up.
  struct OverlayDefs {
    bool present = false;
    std::uint32_t ramAddress = 0;
    std::uint32_t staticSize = 0;
  } overlayDefs[2];
  // Every host file the list phase of this run looked at, by path: the image
  // phase copies them by these facts instead of asking the file system again.
  // The keys point into the models, which live through the image phase.
  std::unordered_map<std::string_view, HostFileFacts> hostFiles;
};

// One F line of the list file.
struct PlacedItem {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t padding = 0;
  unsigned long fileId = 0xFFFF;
  unsigned long headerSlot = 0xFFFF;
  std::string hostPath;
  unsigned long hostTime = 0;
};

struct PickedModuleParams {
  std::array<std::uint8_t, kModuleParamRecordSize> record{};  // the module parameter record
  std::array<std::uint8_t, 8> footer{};   // the compression footer
};

// The image stream and, with copy-time digests, the worker pool and the block
// hasher behind it.
struct CopyPipeline;

// Lives from PrepareImageWriter() to the end of FinishImage().
struct ImageWriterRecord {
  std::string listPath;                 // for messages
  int lineNumber = 0;                   // line of the list file being handled
  RomHeaderImage header;                // from the H line; at least 0x3B8 bytes
  std::uint32_t headerSize = 0;         // bytes written back at offset 0
  std::vector<std::uint8_t> fat;        // file count x 8 bytes
  unsigned long fileCount = 0;
  std::uint64_t position = 0;           // current image position
  std::uint64_t fatPosition = 0;        // start of "*FILEALLOC", 0 until seen
  PickedModuleParams modules[2];
  std::shared_ptr<CopyPipeline> pipeline;  // what the image's bytes go through
  unsigned threads = 1;                 // worker threads of the copy and the read-ahead
  RunSettings settings;                 // the size rules' options (-F, -A, -S, -s, -V)
  ImageSpecInputs spec;                 // empty unless a spec was parsed
  std::string titleDirectory;           // the T line's: relative host paths lie below it
};

extern ImageWriterRecord gImageWriter;

struct SpecModel;
// The inputs the models of a parsed spec give (empty models give empty ones).
ImageSpecInputs ImageSpecInputsOf(const SpecModel& base, const SpecModel& ltd);
// Starts a new image on `threads` worker threads under the run's options; the
// ROM file is the current output file.
void PrepareImageWriter(const char* listPath, unsigned threads, const RunSettings& settings,
                        ImageSpecInputs spec = {});
// With worker threads the image's bytes are written behind the writer, on a
// thread of their own.  Waits until every write handed in has reached the
// file, so the caller may close it (FinishImage waits itself, whatever it
// returns; a failed list file reader does too).
void WaitForImageWrites();
bool ImageHeaderLoaded();
// The H line: loads the header file and allocates the zeroed allocation table.
bool LoadImageHeader(const char* headerFile, unsigned long fileCount);
// Allocation table entry and header slot of a placed range.
void RecordPlacement(std::uint64_t start, std::uint64_t end, unsigned long fileId,
                     unsigned long headerSlot);
// Writes the byte from the current position up to end; result is the ok flag.
bool FillImageUpTo(std::uint64_t end, std::uint8_t byte);
// The "*FILEALLOC" range: remembered for the table, filled with padding.
bool PlaceAllocationTable(const PlacedItem& item);
// Copies a host file into [start, end), cut or padded to that size; `opened`
// is a descriptor of it the read-ahead opened (the copy takes it over), or -1.
bool CopyHostFile(const PlacedItem& item, int opened = -1);
// Copies the module parameter record of a static module, when it is found.
void PickUpModuleParams(ModuleProcessor processor, CheckedFile& module);
// After the last line: header flags, size rules, CRCs, header and table; with
// copy-time digests, the block digests made while copying go to `blockDigests`.
bool FinishImage(KnownBlockDigests& blockDigests);
