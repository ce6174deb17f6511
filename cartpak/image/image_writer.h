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
#include "base/defines.h"
#include "base/diagnostics.h"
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

class OutputFile;

// Where in the list file the writer stands, for its messages, and the title
// directory the relative host paths lie below (the T line's).
struct ListPlace {
  std::string listPath;
  int lineNumber = 0;
  std::string titleDirectory;
};

// The writer of one image: made by the image phase over the ROM file's output,
// fed line by line by the list file reader, finished once after the last line.
class ImageWriter {
 public:
  // A new image written through `rom` from position 0 on, with `threads`
  // worker threads under the run's options, the key files in `settingsDir`
  // unless the run's `defines` (kept by reference) name others; its messages
  // go to `diag`.
  ImageWriter(Diagnostics& diag, OutputFile& rom, const char* listPath, unsigned threads, const RunSettings& settings,
              const std::string& settingsDir, const DefineTable& defines, ImageSpecInputs spec = {});
  // With worker threads the image's bytes are written behind the writer, on a
  // thread of their own: the writer waits for every write handed in before it
  // goes, so `rom` may be closed after it, whatever the steps returned.
  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  Diagnostics& diag() const;
  ListPlace& place();
  std::uint64_t position() const;  // current image position
  unsigned threads() const;
  const ImageSpecInputs& spec() const;

  bool HeaderLoaded() const;
  // The H line: loads the header file and allocates the zeroed allocation table.
  bool LoadHeader(const char* headerFile, unsigned long fileCount);
  // Allocation table entry and header slot of a placed range.
  void RecordPlacement(std::uint64_t start, std::uint64_t end, unsigned long fileId, unsigned long headerSlot);
  // Writes the byte from the current position up to end; result is the ok flag.
  bool FillUpTo(std::uint64_t end, std::uint8_t byte);
  // The "*FILEALLOC" range: remembered for the table, filled with padding.
  bool PlaceAllocationTable(const PlacedItem& item);
  // Copies a host file into [start, end), cut or padded to that size; `opened`
  // is a descriptor of it the read-ahead opened (the copy takes it over), or -1.
  bool CopyHostFile(const PlacedItem& item, int opened = -1);
  // Copies the module parameter record of a static module, when it is found.
  void PickUpModuleParams(ModuleProcessor processor, CheckedFile& module);
  // After the last line: header flags, size rules, CRCs, header and table; with
  // copy-time digests, the block digests made while copying go to `blockDigests`.
  bool Finish(KnownBlockDigests& blockDigests);

  struct State;  // image_writer.cpp

 private:
  std::unique_ptr<State> state_;
};

struct SpecModel;
// The inputs the models of a parsed spec give (empty models give empty ones).
ImageSpecInputs ImageSpecInputsOf(const SpecModel& base, const SpecModel& ltd);
