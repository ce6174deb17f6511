// An output file: the stream a generated file (header, name table, overlay
// tables, list file, image, dependency file) is written through.
//
// Callers write a whole file without testing each call and test the result of
// Close() (or Ok()) once at the end: the first failure prints its message,
// clears the ok flag and closes the stream, so later writes are skipped.  The
// file itself is a pending output (phase_outputs.h) that the stream writes
// through and leaves pending when it closes: the phase that owns it renames it
// into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <outputs/pending_output.h>
#include <string>

#include "base/diagnostics.h"

class PhaseOutputs;

class OutputFile {
 public:
  // The stream's messages go to `diag`.
  explicit OutputFile(Diagnostics& diag) : diag_(diag) {}
  ~OutputFile();  // closes without messages
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Standard output (binary while it serves as output file).
  bool OpenStandard();
  // A stream over the pending output (the output keeps its own descriptor);
  // false after "Can't write '%s'".
  bool Open(const outputs::PendingOutput& output);
  // For a file written only in large pieces (the ROM image): each write goes
  // straight to the system, where a stream buffer would split it in two.
  bool OpenUnbuffered(const outputs::PendingOutput& output);
  // A new pending output of `outputs` for `name`, and a stream over it.
  bool Open(PhaseOutputs& outputs, const char* name);

  bool Close();
  void Seek(std::uint64_t offset);
  void Write(const void* bytes, std::size_t count);
  void Read(void* buffer, std::size_t count);
  void WriteByte(std::uint8_t value);
  void Write16(std::uint16_t value);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Ok() const { return ok_; }

 private:
  enum class LastAccess { None, Read, Write };  // a stream must be repositioned between read and write

  const char* ShownName() const;
  void DetachStream();
  void Fail(const char* format);
  void SwitchAccess(LastAccess next);

  Diagnostics& diag_;
  std::FILE* stream_ = nullptr;  // none once closed or failed
  std::string name_;             // empty: standard output
  bool ok_ = false;
  LastAccess last_ = LastAccess::None;
};

// Writes a whole file as a new pending output of `outputs`; false after the
// message of the first failure (to the set's sink).
bool WriteWholeFile(PhaseOutputs& outputs, const char* name, const void* bytes, std::size_t size);
