// The process-wide records of cartpak that are left.  The spec models, the list phase's
// products (file tree, module parameters, layout with its digest region) and
// the block digests of the image phase are values the phase runner
// (driver/phases.cpp) hands from step to step; what follows still lives in a
// record:
//
//   record                   declared in             filled by                        valid from
//   gProgram                 base/run_settings.h     start-up                         start-up
//   define table             base/defines.h          -D, -M, the platform selection   the options read
//   current output file      base/output_file.h      every writer                     OutputOpen to OutputClose
//   pending replacements     base/replaced_output.h  every writer of a phase          until the phase commits
//   file origins             base/file_origins.h     spec scanner, parse              the parse
//   gImageWriter             image/image_writer.h    image writer                     PrepareImageWriter to FinishImage
#pragma once

// Puts every record back to its state at start-up, so a test can run any step
// in-process from a known state.  The pending replacements are left to their
// own phase; everything else above is reset.
void ResetRunRecords();

// A record joins ResetRunRecords through an object next to its definition:
//   const RecordReset kImageWriterReset([] { gImageWriter = ImageWriterRecord{}; });
class RecordReset {
 public:
  explicit RecordReset(void (*reset)());
};
