// Where the messages of a run go.
//
// Every step writes its errors, warnings and trace lines to the run's sink
// (base/messages.h formats them).  The program's sink prints them to standard
// error as they come; a test or a library caller keeps them as text.  Worker
// threads may report at the same time: each message is written whole, never
// mixed with another.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "base/file_origins.h"

class Diagnostics {
 public:
  explicit Diagnostics(bool trace = false) : trace_(trace) {}
  virtual ~Diagnostics() = default;
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // One message, written whole.
  void Write(std::string_view text);

  // The trace switch (-d): trace lines are written only while it is on.
  bool TraceOn() const { return trace_.load(std::memory_order_relaxed); }
  void SetTrace(bool on) { trace_.store(on, std::memory_order_relaxed); }

  // The program the messages are from, for the ones that name it
  // ("cartpak: values.txt: No such file or directory"); set before the run.
  const std::string& ProgramName() const { return programName_; }
  void SetProgramName(std::string name) { programName_ = std::move(name); }

  // A failure that ends the run with an exit status of its own (the spec
  // scanner's, memory, an inconsistent tree) rather than the ordinary
  // failure's.  The run stops there: the sink takes no message after it, and
  // the program ends with the first such status.  0 while there was none.
  void EndRun(int status);
  int EndStatus() const { return endStatus_.load(); }

  // Where the run's spec file named each host file: the messages about a
  // host file point at its statement (base/file_origins.h).
  FileOrigins& Origins() { return origins_; }

 protected:
  // Held while a message is emitted.
  std::mutex& Lock() const { return mutex_; }

 private:
  virtual void Emit(std::string_view text) = 0;

  mutable std::mutex mutex_;
  std::atomic<bool> trace_;
  std::atomic<int> endStatus_{0};
  std::string programName_ = "cartpak";
  FileOrigins origins_;
};

// The program's sink: every message to standard error at once, byte for byte.
class StderrDiagnostics final : public Diagnostics {
 public:
  using Diagnostics::Diagnostics;

 private:
  void Emit(std::string_view text) override;
};

// Keeps the messages as text, in the order they came.
class CapturedDiagnostics final : public Diagnostics {
 public:
  using Diagnostics::Diagnostics;

  // Everything written so far.
  std::string Text() const;
  // Everything written so far, forgotten by the sink.
  std::string Take();

 private:
  void Emit(std::string_view text) override;

  std::string text_;
};
