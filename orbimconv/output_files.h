// The files of one picture, each a pending output (outputs/pending_output.h)
// beside its final name, renamed into place only once every one of them is
// complete, so a failed or interrupted run never leaves a partial file under a
// final name.  A stopping signal removes the pending files of the whole run.
#pragma once

#include <outputs/pending_output.h>
#include <string>
#include <vector>

namespace orbimconv {

class OutputSet {
public:
    // `durable`: each file is synced before its rename (CARTPAK_FSYNC=1).
    explicit OutputSet(bool durable) : m_durable(durable) {}

    // Writes `bytes` to a pending file that will become `path`.
    bool Add(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error);
    // Renames every file into place in the order added; on failure names the
    // file in `error` and removes the files not yet renamed.
    bool Commit(std::string* error);

private:
    bool m_durable;
    std::vector<outputs::PendingOutput> m_pending;  // abandoned when the set goes
};

}  // namespace orbimconv
