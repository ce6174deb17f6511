#include "diagnostics.h"

#include <cstdio>

void Diagnostics::Write(std::string_view text) {
  const std::lock_guard<std::mutex> hold(mutex_);
  if (endStatus_.load() == 0) Emit(text);
}

void Diagnostics::EndRun(int status) {
  int none = 0;
  endStatus_.compare_exchange_strong(none, status);
}

// Standard error is unbuffered: the message is out before the call returns,
// in its place among what the program writes to standard output.
void StderrDiagnostics::Emit(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void CapturedDiagnostics::Emit(std::string_view text) { text_.append(text); }

std::string CapturedDiagnostics::Text() const {
  const std::lock_guard<std::mutex> hold(Lock());
  return text_;
}

std::string CapturedDiagnostics::Take() {
  const std::lock_guard<std::mutex> hold(Lock());
  std::string taken;
  taken.swap(text_);
  return taken;
}
