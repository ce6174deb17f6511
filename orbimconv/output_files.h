// The files of one picture, written under temporary names beside their final
// names and renamed into place only once every one of them is complete, so a
// failed or interrupted run never leaves a partial file under a final name.
// A signal that ends the program removes the temporary files still open.
#pragma once

#include <list>
#include <string>
#include <vector>

namespace orbimconv {

// Removes the temporary files of every OutputSet still in progress when
// SIGINT, SIGTERM or SIGHUP ends the program.  Call once, before any thread.
void InstallCleanupOnSignals();

class OutputSet {
public:
    OutputSet() = default;
    ~OutputSet();  // removes whatever was not committed
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Writes `bytes` to a temporary file that will become `path`.
    bool Add(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error);
    // Renames every file into place; on failure names the file in `error`.
    bool Commit(std::string* error);

private:
    struct Pending {
        std::string finalPath;
        std::string tempPath;
        int slot;  // in the signal handler's table, -1 for none
        bool created;
    };
    void Discard(Pending& file);
    // A list, so that the paths the signal handler sees never move.
    std::list<Pending> m_pending;
};

}  // namespace orbimconv
