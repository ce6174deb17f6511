// Replaced outputs: the handles of the run's pending files, in the order their
// replacements began, committed together when the step that makes them has
// succeeded and abandoned on any other way out (the end of the run, an exit).
#include "replaced_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <outputs/pending_output.h>
#include <string_view>
#include <vector>

#include "messages.h"

namespace {
constexpr const char* kCantWrite = "Can't write '%s'";
constexpr const char* kCantRead = "Can't read '%s'";
constexpr const char* kTraceDelete = "Delete '%s'\n";

std::vector<outputs::PendingOutput> gPending;  // in the order the replacements began

void OnExit() { AbandonReplacements(); }

void AbandonAtExit() {
  static const bool registered = std::atexit(OnExit) == 0;
  (void)registered;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A newer replacement of the same file supersedes the pending one.
void Register(outputs::PendingOutput output) {
  for (auto entry = gPending.begin(); entry != gPending.end(); ++entry) {
    if (entry->target() == output.target()) {
      gPending.erase(entry);
      break;
    }
  }
  gPending.push_back(std::move(output));
}

int Pend(outputs::PendingOutput output) {
  const int fd = output.ReleaseDescriptor();
  if (!output.direct()) Register(std::move(output));
  return fd;
}
}  // namespace

int BeginReplacement(const char* finalName) {
  AbandonAtExit();
  outputs::PendingOutput output = outputs::PendingOutput::Create(finalName);
  if (!output) return errno = output.error(), systemError(kCantWrite, finalName), -1;
  return Pend(std::move(output));
}

bool BeginCopyReplacement(const char* finalName) {
  AbandonAtExit();
  outputs::PendingOutput output = outputs::PendingOutput::CreateCopy(finalName);
  if (!output) return errno = output.error(), systemError(output.copyFailedReading() ? kCantRead : kCantWrite, finalName);
  const int fd = Pend(std::move(output));
  return close(fd) == 0 || systemError(kCantWrite, finalName);
}

std::string PendingPath(const char* name) {
  // Only a name of the same last component can stand for a pending file, so
  // the many host files a run reads are passed through without resolving.
  const std::string_view base = BaseName(name);
  bool candidate = false;
  for (const outputs::PendingOutput& output : gPending) {
    candidate = candidate || BaseName(output.target()) == base || BaseName(output.finalName()) == base;
  }
  if (!candidate) return name;
  const std::string target = outputs::PendingOutput::ResolvedTarget(name);
  for (const outputs::PendingOutput& output : gPending) {
    if (!target.empty() && output.target() == target) return output.pendingPath();
  }
  return name;
}

bool CommitReplacements() {
  const std::size_t failed = outputs::CommitInOrder(gPending, outputs::DurableRequested());
  const bool committed = failed == gPending.size();
  if (!committed) {
    errno = gPending[failed].error();
    systemError(kCantWrite, gPending[failed].finalName().c_str());
  }
  gPending.clear();
  return committed;
}

void AbandonReplacements() {
  for (outputs::PendingOutput& output : gPending) {
    trace(kTraceDelete, output.pendingPath().c_str());
    output.Abandon();
  }
  gPending.clear();
}
