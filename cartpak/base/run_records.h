// The process-wide records of cartpak that are left.  The spec models, the list phase's
// products (file tree, module parameters, layout with its digest region) and
// the block digests of the image phase are values the phase runner
// (driver/phases.cpp) hands from step to step; what follows still lives in a
// record:
//
//   record                   declared in             filled by                        valid from
#pragma once

// Puts every record back to its state at start-up, so a test can run any step
// in-process from a known state.
void ResetRunRecords();

// A record joins ResetRunRecords through an object next to its definition:
//   const RecordReset kProgramReset([] { gProgram = ProgramRecord{}; });
class RecordReset {
 public:
  explicit RecordReset(void (*reset)());
};
