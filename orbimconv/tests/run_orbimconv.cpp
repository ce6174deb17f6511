/*
 * Starts the orbimconv binary with fork and exec and collects what a test wants to see. The three
 * entry points build the argument list in the parent, then the child enters `cwd` and becomes
 * orbimconv; they differ in where its output goes and whether the parent waits.
 */
#include "run_orbimconv.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fixtures {
namespace {

// A file that can't be opened reads as an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The entries point into `args` without copying, so `args` must outlive the result. execv needs
// the null at the end.
std::vector<char*> Argv(const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(ORBIMCONV_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// For the child only. A relative ORBIMCONV_BINARY would be looked up from `cwd`, as chdir comes
// first. _exit skips the exit handlers and stdio buffers inherited from the test process; the
// caller sees status 127.
[[noreturn]] void Exec(const std::string& cwd, std::vector<char*>& argv)
{
    if (chdir(cwd.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
}

}  // namespace

// The caller has to reap the returned pid with waitpid.
int StartOrbimconv(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<char*> argv = Argv(args);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        Exec(cwd, argv);
    }
    return child;
}

std::string RunOrbimconvOnTerminal(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<char*> argv = Argv(args);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) Exec(cwd, argv);
    std::string seen;
    char buffer[4096];
    // Reading ends at 0 or an error; Linux reports EIO once the child's side is closed. It must
    // come before waitpid, since a child blocked on a full terminal would never exit.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, size_t(n));
    close(terminal);
    waitpid(child, nullptr, 0);
    return seen;
}

RunResult RunOrbimconv(const std::vector<std::string>& args, const std::string& cwd)
{
    const std::string outPath = cwd + "/.stdout", errPath = cwd + "/.stderr";
    std::vector<char*> argv = Argv(args);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        Exec(cwd, argv);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The files are read only after the child has ended, so they are complete. A child killed by a
    // signal gives -1.
    RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(outPath), Slurp(errPath)};
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

}  // namespace fixtures
