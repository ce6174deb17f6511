/*
 * Gathers one picture's files as pending outputs, then renames them together. Every Add must
 * succeed before Commit is called; a set dropped earlier abandons its files.
 */
#include "output_files.h"

#include <cerrno>
#include <cstring>

namespace orbimconv {
namespace {

std::string Failure(const std::string& path, int reason)
{
    return path + ": " + std::strerror(reason);
}

}  // namespace

bool OutputSet::Add(const std::string& path, const std::vector<unsigned char>& bytes,
                    std::string* error)
{
    outputs::PendingOutput output = outputs::PendingOutput::Create(path);
    if (!output) return *error = Failure(path, output.error()), false;
    if (!outputs::WriteAll(output.fd(), bytes.data(), bytes.size())) return *error = Failure(path, errno), false;
    m_pending.push_back(std::move(output));
    return true;
}

bool OutputSet::Commit(std::string* error)
{
    // The result is the index of the file that failed, or the count when all were renamed. The
    // message must be built before clear() destroys that entry.
    const size_t failed = outputs::CommitInOrder(m_pending, m_durable);
    if (failed < m_pending.size())
        *error = Failure(m_pending[failed].finalName(), m_pending[failed].error());
    const bool committed = failed == m_pending.size();
    m_pending.clear();
    return committed;
}

}  // namespace orbimconv
