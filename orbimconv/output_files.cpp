#include "output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orbimconv {
namespace {

// Temporary files in progress, for the signal handler.  A slot holds the path
// of one temporary file (owned by its OutputSet) or null; claiming and
// releasing are lock-free, so the handler can read the slots at any moment.
constexpr int kSlots = 8192;
std::atomic<const char*> gTemporary[kSlots];
std::atomic<unsigned> gTempCounter{0};

int ClaimSlot(const char* path)
{
    for (int i = 0; i < kSlots; ++i) {
        const char* expected = nullptr;
        if (gTemporary[i].compare_exchange_strong(expected, path)) return i;
    }
    return -1;  // all taken: the file is still removed on failure, only not on a signal
}

void ReleaseSlot(int slot)
{
    if (slot >= 0) gTemporary[slot].store(nullptr);
}

extern "C" void RemoveTemporariesAndDie(int signal)
{
    for (auto& slot : gTemporary)
        if (const char* path = slot.load()) unlink(path);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// A name beside `path` that no other run or thread uses.
std::string TemporaryName(const std::string& path)
{
    return path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(gTempCounter++);
}

// Syncing every block to disk before its rename guards against power loss,
// at the price of a disk flush per file that serialises a parallel batch; as
// with compilers, it is asked for rather than done by default.
constexpr const char* kFsyncSetting = "ORBIMCONV_FSYNC";

bool SyncRequested()
{
    static const bool requested = [] {
        const char* value = getenv(kFsyncSetting);
        return value && std::strcmp(value, "1") == 0;
    }();
    return requested;
}

bool WriteAll(int fd, const std::vector<unsigned char>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

void InstallCleanupOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

OutputSet::~OutputSet()
{
    for (Pending& file : m_pending) Discard(file);
}

void OutputSet::Discard(Pending& file)
{
    ReleaseSlot(file.slot);
    if (file.created) unlink(file.tempPath.c_str());
}

bool OutputSet::Add(const std::string& path, const std::vector<unsigned char>& bytes,
                    std::string* error)
{
    Pending& file = m_pending.emplace_back(Pending{path, TemporaryName(path), -1, false});
    const int fd = open(file.tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return *error = path + ": " + std::strerror(errno), false;
    file.created = true;
    file.slot = ClaimSlot(file.tempPath.c_str());
    const bool written = WriteAll(fd, bytes) && (!SyncRequested() || fsync(fd) == 0);
    const int writeErrno = errno;
    if (close(fd) != 0 || !written)
        return *error = path + ": " + std::strerror(written ? errno : writeErrno), false;
    return true;
}

bool OutputSet::Commit(std::string* error)
{
    for (Pending& file : m_pending) {
        if (rename(file.tempPath.c_str(), file.finalPath.c_str()) != 0)
            return *error = file.finalPath + ": " + std::strerror(errno), false;
        ReleaseSlot(file.slot);
        file.slot = -1;
        file.created = false;
    }
    m_pending.clear();
    return true;
}

}  // namespace orbimconv
