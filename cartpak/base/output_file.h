// The one current output file through which every generated file is written.
//
// Callers write a whole file without testing each call and test the result of
// OutputClose() (or OutputOk()) once at the end: the first failure prints its
// message, clears the ok flag and closes the file, so later writes are skipped.
// A named file stays pending after it is closed (replaced_output.h): the phase
// that made it renames it into place with CommitReplacements().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// name == nullptr: standard output (binary while it serves as output file).
bool OutputOpen(const char* name);
// For a file written only in large pieces (the ROM image): each write goes
// straight to the system, where a stream buffer would split it in two.
bool OutputOpenUnbuffered(const char* name);
bool OutputClose();
void OutputSeek(std::uint64_t offset);
void OutputWrite(const void* bytes, std::size_t count);
void OutputRead(void* buffer, std::size_t count);
void OutputWriteByte(std::uint8_t value);
void OutputWrite16(std::uint16_t value);
void OutputPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool OutputOk();
// For tests: close without messages and forget everything.
void ResetOutputFile();
