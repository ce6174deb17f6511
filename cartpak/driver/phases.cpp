// The phases of cartpak's modes and the order of their steps.
//
// The list phase turns a ROM spec file into a list file and the side files it
// names; the image phase turns a list file into a ROM image; the finishing
// steps rewrite the finished image.  Each step prints its own message and
// returns failure, and the first failure ends the phase.
//
// Nothing is written under a final name until it is complete: every output is
// a pending file of the phase that writes it (phase_outputs.h).  The list
// phase renames its files into place together once all its steps have
// succeeded, the list file last; the image stays pending through the
// finishing steps, which rewrite it through the descriptor it was written
// with, and its phase renames it after them.  A failure leaves the earlier
// files as they were, and the phase removes whatever it has pending.
#include "phases.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <outputs/pending_output.h>
#include <string>
#include <vector>

#include "base/file_helpers.h"
#include "base/run_context.h"
#include "base/messages.h"
#include "base/output_file.h"
#include "base/phase_outputs.h"
#include "header/fill_header.h"
#include "header/module_params.h"
#include "header/rom_header.h"
#include "image/image_writer.h"
#include "image/list_file_reader.h"
#include "listphase/list_file_writer.h"
#include "image/modify_rom.h"
#include "image/old_image_pages.h"
#include "digest/digest_sizing.h"
#include "romfs/file_tree.h"
#include "romfs/layout.h"
#include "romfs/name_table.h"
#include "romfs/overlay_tables.h"
#include "digest/block_digests.h"
#include "security/digest_step.h"
#include "security/header_signature.h"
#include "security/module_encryption.h"
#include "romspec/parse_driver.h"

namespace {
// What the parse takes of the run.
SpecOptions SpecOptionsOf(const RunContext& run) {
  SpecOptions options;
  options.toolVersion = run.settings.toolVersion;
  options.keepDotFiles = run.settings.keepDotFiles != 0;
  options.sideDir = run.settings.sideDir;
  options.settingsDir = run.program.dir;
  options.defines = run.defines;
  return options;
}

constexpr const char* kTraceMakelist = "makelist(): '%s' -> '%s'\n";
constexpr const char* kTraceImage = "cartpak(): '%s' -> '%s'\n";
constexpr const char* kTraceModify = "modifyrom(): '%s'[\"%s\"] <= '%s'\n";
constexpr const char* kSpecIsList = "specified specFile and listFile is identical '%s'";
constexpr const char* kListIsRom = "specified listFile and romFile is identical '%s'";
constexpr const char* kRomNotRegular = "ROM file '%s' is not a regular file";

// The list file drives the image writer line by line; the writer then
// finishes the header and the allocation table and hands over the block
// digests it made while copying.  The spec models of a list phase of the same
// run add their checks and host file facts.
bool WriteImageFromList(const RunContext& run, const std::vector<std::uint8_t>& listText, const char* listFile,
                        OutputFile& rom, const SpecModels* models, KnownBlockDigests& blockDigests) {
  ImageWriter writer(run.diag, rom, listFile, run.threads, run.settings, run.program.dir, run.defines,
                     models ? ImageSpecInputsOf(models->base, models->ltd) : ImageSpecInputs{});
  return ReadListFile(reinterpret_cast<const char*>(listText.data()), listFile, writer) && writer.Finish(blockDigests);
}

// The list phase in build order, each step taking what the steps before it
// made.  The header is filled before the layout because the layout needs its
// size and fields; it is completed afterwards with the offsets the layout
// found and only then written.  The phase's files are renamed into place
// together at its end.
bool RunListSteps(const RunContext& run, SpecModels& models, const char* listFile, PhaseOutputs& outputs) {
  SpecModel& base = models.base;
  SpecModel& ltd = models.ltd;
  std::optional<FileTreeRecord> tree = BuildFileTree(run.diag, base, ltd);
  if (!tree) return false;
  const std::optional<ModuleParamRecord> moduleParams = GetModuleParam(run.diag, base);
  if (!moduleParams) return false;
  if (!WriteNameTable(run.diag, base, *tree, outputs) || !WriteOverlayTables(base, ltd, outputs)) return false;
  const HeaderRunInputs headerRun{run.platform.code, run.settings.warnSpeedTypeUndefined != 0};
  std::optional<RomHeaderImage> header = FillHeader(run.diag, base, ltd, tree->fileCount, *moduleParams, headerRun);
  if (!header) return false;
  const LayoutInputs layoutInputs{moduleParams->moduleParamOffset, tree->fileCount, std::uint32_t(header->size()),
                                  &outputs};
  const std::optional<LayoutRecord> layout = LayoutRom(run.diag, base, ltd, layoutInputs);
  if (!layout) return false;
  if (!CompleteHeader(run.diag, base, LayoutForHeader(*layout), *header, outputs)) return false;
  if (!WriteListFile(run.diag, base, ltd, tree->fileCount, layout->digestRegion, listFile, outputs)) return false;
  return outputs.Commit();
}

// The finishing steps rewrite the image in place, which a pipe or a device
// under the ROM name (or a link's target) cannot be.
bool RomNameTakesAnImage(Diagnostics& diag, const char* romFile) {
  struct stat status;
  const std::string target = outputs::PendingOutput::ResolvedTarget(romFile);
  if (target.empty() || stat(target.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return true;
  return error(diag, kRomNotRegular, romFile);
}

// The image is a new output of the image phase, written through a stream of
// its own; the output keeps its descriptor for the finishing steps.
bool WriteRomFile(const RunContext& run, const std::vector<std::uint8_t>& listText, const char* listFile,
                  const outputs::PendingOutput& romOutput, const SpecModels* models,
                  KnownBlockDigests& blockDigests) {
  OutputFile rom(run.diag);
  if (!rom.OpenUnbuffered(romOutput)) return false;
  const OldImagePages dropped(romOutput.target().c_str(), run.threads);
  const bool written = WriteImageFromList(run, listText, listFile, rom, models, blockDigests);
  const bool closed = rom.Close();
  return written && closed;
}

// Digests and signature describe the unencrypted modules, so encryption comes
// last.  The steps share the image's one open descriptor and the header in
// memory, written back once after the last step.  The digest step takes over
// the block digests the image writer made while copying.
bool FinishRom(const RunContext& run, const outputs::PendingOutput& romOutput, const KnownBlockDigests& blockDigests) {
  FinishedImage image;
  if (!OpenFinishedImage(run.diag, romOutput, image)) return false;
  if (!DigestStep(run.diag, run.program.dir, run.defines, image, true, run.threads, &blockDigests) ||
      !SignHeader(run.diag, run.program.dir, run.defines, image))
    return false;
  if (run.settings.moduleEncryption && !EncryptModules(run.diag, image)) return false;
  return CloseFinishedImage(run.diag, image);
}

// The image phase in its order: list text -> pending image and the block
// digests made while copying -> finishing steps on the same descriptor ->
// the image renamed into place.  The host files are looked up below the list
// file's title directory; the process's directory stays the one the run
// began in, where the ROM file name points.
bool RunImageSteps(const RunContext& run, const char* listFile, const char* romFile, const SpecModels* models,
                   PhaseOutputs& outputs) {
  std::vector<std::uint8_t> listText;
  const long long size = ReadWholeFile(run.diag, listFile, listText);
  if (size <= 0 || !RomNameTakesAnImage(run.diag, romFile)) return false;
  const outputs::PendingOutput* romOutput = outputs.Begin(romFile);
  KnownBlockDigests blockDigests;
  return romOutput && WriteRomFile(run, listText, listFile, *romOutput, models, blockDigests) &&
         FinishRom(run, *romOutput, blockDigests) && outputs.Commit();
}

// Only the replaced bytes have changed, so the digests are renewed for them
// alone; the modules stay as they are, encrypted or not.  The finishing
// steps go on with the descriptor of the copy the bytes were written to.
// The old image's cached pages are dropped meanwhile, before the commit
// renames the copy over it.
bool FinishModifiedRom(const RunContext& run, const char* romFile, const ModifiedRom& modified) {
  const OldImagePages dropped(romFile, run.threads);
  FinishedImage image;
  if (!OpenFinishedImage(run.diag, *modified.copy, image)) return false;
  return DigestStepAfterRewrite(run.diag, run.program.dir, run.defines, image, run.threads, modified.replaced) &&
         SignHeader(run.diag, run.program.dir, run.defines, image) && CloseFinishedImage(run.diag, image);
}

bool RunModifySteps(const RunContext& run, const char* romFile, const char* romPath, const char* srcFile,
                    PhaseOutputs& outputs) {
  const std::optional<ModifiedRom> modified = ModifyRom(run.diag, outputs, romFile, romPath, srcFile);
  return modified && FinishModifiedRom(run, romFile, *modified) && outputs.Commit();
}
}  // namespace

// The phase's outputs outlive its closing message: what a failure leaves
// pending is removed after it.
std::optional<SpecModels> makelist(const RunContext& run, const char* specFile, const char* listFile) {
  trace(run.diag, kTraceMakelist, NameOrStar(specFile), NameOrStar(listFile));
  if (SameFile(specFile, listFile)) {
    error(run.diag, kSpecIsList, specFile);
    return std::nullopt;
  }
  PhaseOutputs outputs(run.diag);
  std::optional<SpecModels> models = ParseSpecFile(run.diag, SpecOptionsOf(run), specFile);
  if (!models || !RunListSteps(run, *models, listFile, outputs)) {
    stop(run.diag);
    return std::nullopt;
  }
  return models;
}

bool MakeRomImage(const RunContext& run, const char* listFile, const char* romFile, const SpecModels* models) {
  trace(run.diag, kTraceImage, NameOrStar(listFile), NameOrStar(romFile));
  if (SameFile(listFile, romFile)) return error(run.diag, kListIsRom, romFile);
  PhaseOutputs outputs(run.diag);
  return RunImageSteps(run, listFile, romFile, models, outputs);
}

bool modifyrom(const RunContext& run, const char* romFile, const char* romPath, const char* srcFile) {
  trace(run.diag, kTraceModify, NameOrStar(romFile), NameOrStar(romPath), NameOrStar(srcFile));
  PhaseOutputs outputs(run.diag);
  return RunModifySteps(run, romFile, romPath, srcFile, outputs);
}
