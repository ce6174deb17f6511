// The outputs of one phase: the handles of its pending files, in the order
// their replacements began, committed together when the phase has succeeded
// and abandoned on any other way out.
#include "phase_outputs.h"

#include <cerrno>
#include <string_view>

#include "messages.h"

namespace {
constexpr const char* kCantWrite = "Can't write '%s'";
constexpr const char* kCantRead = "Can't read '%s'";
constexpr const char* kTraceDelete = "Delete '%s'\n";

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
}  // namespace

// A newer replacement of the same file supersedes the pending one, which is
// removed at once and leaves an empty handle (committed as nothing) in its
// place.  A direct output (no regular file to replace) is kept too: its
// descriptor is the one written through.
outputs::PendingOutput* PhaseOutputs::Keep(outputs::PendingOutput output) {
  if (!output.direct()) {
    for (outputs::PendingOutput& older : pending_) {
      if (!older.direct() && older.target() == output.target()) older.Abandon();
    }
  }
  pending_.push_back(std::move(output));
  return &pending_.back();
}

outputs::PendingOutput* PhaseOutputs::Begin(const char* finalName) {
  outputs::PendingOutput output = outputs::PendingOutput::Create(finalName);
  if (!output) return errno = output.error(), systemError(diag_, kCantWrite, finalName), nullptr;
  return Keep(std::move(output));
}

outputs::PendingOutput* PhaseOutputs::BeginCopy(const char* finalName) {
  outputs::PendingOutput output = outputs::PendingOutput::CreateCopy(finalName);
  if (!output) {
    errno = output.error();
    return systemError(diag_, output.copyFailedReading() ? kCantRead : kCantWrite, finalName), nullptr;
  }
  return Keep(std::move(output));
}

std::string PhaseOutputs::PendingPath(const char* name) const {
  // Only a name of the same last component can stand for a pending file, so
  // the many host files a phase reads are passed through without resolving.
  const std::string_view base = BaseName(name);
  bool candidate = false;
  for (const outputs::PendingOutput& output : pending_) {
    candidate = candidate || (!output.direct() && (BaseName(output.target()) == base ||
                                                   BaseName(output.finalName()) == base));
  }
  if (!candidate) return name;
  const std::string target = outputs::PendingOutput::ResolvedTarget(name);
  for (const outputs::PendingOutput& output : pending_) {
    if (!target.empty() && !output.direct() && output.target() == target) return output.pendingPath();
  }
  return name;
}

bool PhaseOutputs::Commit() {
  const std::size_t failed = outputs::CommitInOrder(pending_, outputs::DurableRequested());
  const bool committed = failed == pending_.size();
  if (!committed) {
    errno = pending_[failed].error();
    systemError(diag_, kCantWrite, pending_[failed].finalName().c_str());
  }
  pending_.clear();
  return committed;
}

void PhaseOutputs::Abandon() {
  for (outputs::PendingOutput& output : pending_) {
    if (!output.direct()) trace(diag_, kTraceDelete, output.pendingPath().c_str());
    output.Abandon();
  }
  pending_.clear();
}
