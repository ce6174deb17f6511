// Pending outputs by handle: commit order, abandon after a failed rename,
// outputs inside a directory descriptor, and the signal-cleanup registry (a
// signal removes the process's own pending files, never its parent's).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <outputs/pending_output.h>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using outputs::PendingOutput;

// Names come back sorted because directory_iterator gives no fixed order. Pending files are listed
// too, so comparing the whole listing also shows leftovers.
std::vector<std::string> Listing(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The handle returned is still pending: the bytes are written, but the final name gets them only
// on Commit. The checks are EXPECT because an ASSERT cannot be used in a function that returns a
// value.
PendingOutput Written(const std::string& name, const std::string& bytes) {
  PendingOutput output = PendingOutput::Create(name);
  EXPECT_TRUE(output) << name << ": " << std::strerror(output.error());
  EXPECT_EQ(write(output.fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
  return output;
}

// A non-empty directory put where a pending file goes makes its rename fail.
void BlockRename(const TempDir& dir, const std::string& name) { dir.MakeDir(name + "/in_the_way"); }

TEST(PendingOutput, CommitInOrderStopsAtTheFirstFailedRenameLeavingTheRestUntouched) {
  TempDir dir;
  dir.Write("b.bin", "earlier b");
  std::vector<PendingOutput> set;
  set.push_back(Written(dir.Path("a.bin"), "new a"));
  set.push_back(Written(dir.Path("b.bin"), "new b"));
  set.push_back(Written(dir.Path("c.bin"), "new c"));
  // The blocking directory is built under a spare name, since "b.bin" is still a file here, and
  // then swapped in. This comes after all three outputs are created, so the failure falls on the
  // rename and not on the creation.
  BlockRename(dir, "b.bin.blocked");
  fs::remove(dir.Path("b.bin"));
  fs::rename(dir.Path("b.bin.blocked"), dir.Path("b.bin"));
  // a.bin (index 0) is renamed and b.bin (index 1) fails, so the result is 1.
  EXPECT_EQ(outputs::CommitInOrder(set, false), 1u);
  EXPECT_EQ(dir.Read("a.bin"), "new a") << "the one before the failure stays committed";
  EXPECT_TRUE(fs::is_directory(dir.Path("b.bin")));
  EXPECT_FALSE(dir.Exists("c.bin")) << "the one after the failure is not renamed";
  // The handles in set are still alive here, so it was CommitInOrder that removed the pending
  // files of b.bin and c.bin, not their destructors.
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"a.bin", "b.bin"})) << "the rest abandoned";
}

TEST(PendingOutput, AFailedRenameStaysPendingUntilAbandoned) {
  TempDir dir;
  PendingOutput output = Written(dir.Path("out.bin"), "new");
  BlockRename(dir, "out.bin");
  EXPECT_FALSE(output.Commit(false));
  // Renaming a regular file over a directory gives EISDIR.
  EXPECT_EQ(output.error(), EISDIR);
  EXPECT_TRUE(fs::exists(output.pendingPath()));
  output.Abandon();
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out.bin"});
  {
    PendingOutput dropped = Written(dir.Path("dropped.bin"), "never");
  }
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out.bin"}) << "a destroyed handle abandons";
}

// Inside a directory descriptor nothing is followed: a link or a non-file
// under the name is refused, whatever it points to.
TEST(PendingOutput, InsideADirectoryNoNameIsFollowed) {
  TempDir dir;
  dir.MakeDir("inside");
  dir.Write("victim", "kept");
  ASSERT_EQ(symlink("../victim", dir.Path("inside/link").c_str()), 0);
  dir.MakeDir("inside/sub");
  ASSERT_EQ(mkfifo(dir.Path("inside/fifo").c_str(), 0600), 0);
  const int inside = open(dir.Path("inside").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(inside, 0);
  // Three kinds of refusal: a symbolic link gives ELOOP, another non-file already there gives
  // EEXIST, and a name that is not one plain component gives EINVAL.
  struct Case {
    const char* name;
    int error;
  } cases[] = {{"link", ELOOP}, {"sub", EEXIST}, {"fifo", EEXIST}, {"..", EINVAL}, {"a/b", EINVAL}, {"", EINVAL}};
  for (const Case& c : cases) {
    PendingOutput output = PendingOutput::CreateIn(inside, c.name);
    EXPECT_FALSE(output) << c.name;
    EXPECT_EQ(output.error(), c.error) << c.name;
  }
  PendingOutput file = PendingOutput::CreateIn(inside, "file.bin");
  ASSERT_TRUE(file);
  EXPECT_EQ(write(file.fd(), "x", 1), 1);
  EXPECT_TRUE(file.Commit(true));
  close(inside);
  EXPECT_EQ(dir.Read("inside/file.bin"), "x");
  EXPECT_EQ(dir.Read("victim"), "kept");
}

// The child stands for a run stopped by a signal while its files are pending.
int ChildKilledWhilePending(const TempDir& dir, int signal) {
  // The child inherits copies of the parent's registry entries, but their owner is the parent's
  // pid, so RemoveOwnFiles skips them.
  const pid_t child = fork();
  if (child == 0) {
    PendingOutput a = Written(dir.Path("a.bin"), "a");
    PendingOutput b = Written(dir.Path("b.bin"), "b");
    raise(signal);
    // Reached only if the signal did not end the process. _exit runs no exit handlers or
    // destructors, and the helper then returns -1, which matches no signal.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(PendingOutput, AStoppingSignalRemovesThePendingFilesOfItsProcessOnly) {
  // A signal ignored when the test program starts stays ignored in the child, so that round would
  // get -1.
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
    TempDir dir;
    PendingOutput parents = Written(dir.Path("parent.bin"), "parent");
    EXPECT_EQ(ChildKilledWhilePending(dir, signal), signal) << "the signal keeps its default action";
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{fs::path(parents.pendingPath()).filename().string()})
        << strsignal(signal) << ": only the parent's pending file is left";
    EXPECT_TRUE(parents.Commit(false));
    EXPECT_EQ(dir.Read("parent.bin"), "parent");
  }
}

TEST(PendingOutput, AnExitRemovesWhatIsPending) {
  TempDir dir;
  const pid_t child = fork();
  if (child == 0) {
    // Exit destroys the static handle, while the heap one below is never destroyed, so its file
    // depends on OnExit alone.
    static PendingOutput left = Written(dir.Path("left.bin"), "left");
    PendingOutput* leaked = new PendingOutput(Written(dir.Path("leaked.bin"), "leaked"));
    (void)leaked;
    // std::exit does not unwind the stack, so the child's copy of dir is not destroyed and the
    // parent still has the directory to list.
    std::exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
}

}  // namespace
