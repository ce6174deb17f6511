// What a ROM image depends on, collected for its build system.
//
// The list file names the host files copied into the image (with paths
// relative to the directory it records); the parse of the spec file, run again
// with the same defines, gives what the list file does not record: the files
// the list phase only read (overlay definitions, the header template), the
// key settings, and the directories whose listings the File statements
// expanded, so that a file added to or removed from one of them counts too.
#include "deps/rom_inputs.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/defines.h"
#include "base/file_helpers.h"
#include "base/messages.h"
#include "hostfs/paths.h"
#include "hostfs/wildcards.h"
#include "format/list_file_syntax.h"
#include "security/keys.h"
#include "romspec/spec_model.h"

void RomInputs::AddFile(std::string path) {
  if (seen.insert(path).second) files.push_back(std::move(path));
}

void RomInputs::AddDirectory(std::string path) {
  if (seen.insert(path).second) directories.push_back(std::move(path));
}

namespace {
// The defines naming the certificate and the title key that sign instead of
// the default signing key.
constexpr const char* kCertificateDefines[] = {"CERTIFICATE", "CERT_PRIV_KEY"};

std::string Absolute(const std::string& base, const std::string& path) {
  std::filesystem::path full = path.starts_with('/') ? std::filesystem::path(path) : std::filesystem::path(base) / path;
  return full.lexically_normal().string();
}

void AddFile(RomInputs& inputs, const std::string& base, const std::optional<std::string>& path) {
  if (path && !path->empty()) inputs.AddFile(Absolute(base, *path));
}

// A T line changes the directory later host paths start from; an F line names
// a host file, except the allocation table's place.  False for a line that
// does not scan.
bool ScanHostPath(const std::string& line, std::string& top, RomInputs& inputs) {
  char path[kListFieldMax + 1];
  if (line[0] == 'T') {
    if (std::sscanf(line.c_str(), kListTopScan, path) < 1) return false;
    top = path;
    return true;
  }
  unsigned long start, end, padding, fileId, slot, time, align, fixed;
  char romPath[kListFieldMax + 1];
  if (std::sscanf(line.c_str(), kListFileScan, &start, &end, &padding, &fileId, &slot, path, romPath, &time, &align,
                  &fixed) < 10)
    return false;
  if (std::string(path) != kFileAllocPath) inputs.AddFile(Absolute(top, path));
  return true;
}

void AddSectionFiles(RomInputs& inputs, const std::string& base, const SpecModel& model) {
  for (const ArmSection& section : model.arm) {
    AddFile(inputs, base, section.overlayDefsFile);
    AddFile(inputs, base, section.overlayTableFile);
  }
}
}  // namespace

std::string AbsoluteHostPath(const std::string& cwd, const std::string& path) { return Absolute(cwd, path); }

void AddParsedInputs(Diagnostics& diag, const std::string& cwd, const char* specFile, const SpecModels& models, RomInputs& inputs) {
  AddFile(inputs, cwd, std::string(specFile));
  AddSectionFiles(inputs, cwd, models.base);
  AddSectionFiles(inputs, cwd, models.ltd);
  AddFile(inputs, cwd, models.base.property.RomHeaderTemplate);
  AddFile(inputs, cwd, models.base.property.WramMappingDirect);
  for (KeySetting key : {KeySetting::Digest, KeySetting::Signing, KeySetting::CertificateAuthority})
    AddFile(inputs, cwd, KeyPath(diag, models.base.options.settingsDir, models.base.options.defines, key));
  for (const char* define : kCertificateDefines) AddFile(inputs, cwd, models.base.options.defines.Lookup(define));
  for (const std::string& dir : models.base.listedDirectories) inputs.AddDirectory(Absolute(cwd, dir));
}

bool AddListedFiles(Diagnostics& diag, const std::string& cwd, const char* listPath, RomInputs& inputs) {
  std::vector<std::uint8_t> text;
  if (ReadWholeFile(diag, listPath, text) < 0) return false;
  std::string top = cwd;
  int lineNumber = 0;
  for (const char* cursor = reinterpret_cast<const char*>(text.data()); *cursor != '\0';) {
    const char* newline = std::strchr(cursor, '\n');
    const std::string line(cursor, newline ? std::size_t(newline - cursor) : std::strlen(cursor));
    cursor += line.size() + (newline ? 1 : 0);
    ++lineNumber;
    if (!line.starts_with('T') && !line.starts_with('F')) continue;
    if (!ScanHostPath(line, top, inputs)) return error(diag, kListWrongFormatMessage, listPath, lineNumber);
  }
  return true;
}
