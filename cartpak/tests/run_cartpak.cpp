// The child-process runner of the end-to-end tests.  Standard input, output
// and error go through temporary files rather than pipes, so a child that
// writes a lot can never block on a full pipe while the test waits for it.
#include "run_cartpak.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
// Seconds the child may run before SIGALRM ends it. The pending alarm survives execv, so it also
// covers the started program.
constexpr unsigned kChildTimeLimitSeconds = 60;
// Status the child reports when it can't enter its directory, redirect a stream or start the
// program.
constexpr int kExecFailed = 127;
constexpr int kSignalBase = 128;
const char* const kClearedVariables[] = {"TARGET_PLATFORM", "POSIXLY_CORRECT", "CERTIFICATE", "CERT_PRIV_KEY"};

// The three standard streams of one child, as files in a private directory.
struct ChildStreams {
  // Must stay the first member: the three paths below are built from it, and members are
  // initialised in declaration order. Its destructor deletes the stream files.
  TempDir dir;
  std::string in = dir.Path("stdin");
  std::string out = dir.Path("stdout");
  std::string err = dir.Path("stderr");
};

// Clears first and then applies the settings in order, so a test can still set one of the cleared
// names. The first '=' splits a setting: "A=b=c" gives A the value "b=c", and "A=" gives it an
// empty one.
void ApplyEnvironment(const std::vector<std::string>& environment) {
  for (const char* name : kClearedVariables) unsetenv(name);
  for (const std::string& setting : environment) {
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos) {
      unsetenv(setting.c_str());
    } else {
      setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
  }
}

bool Redirect(const std::string& file, int flags, int target) {
  const int fd = open(file.c_str(), flags, 0600);
  return fd >= 0 && dup2(fd, target) >= 0 && close(fd) == 0;
}

[[noreturn]] void RunChild(const char* binary, const std::string& dir, const std::vector<std::string>& args,
                           const CartpakOptions& options, const ChildStreams& streams) {
  std::vector<std::string> words{options.firstWord};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of words, which must not be changed or resized before
  // execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ApplyEnvironment(options.environment);
  const int writeFlags = O_WRONLY | O_CREAT | O_TRUNC;
  // The directory changes first, so a relative binary path is resolved against dir.
  if (chdir(dir.c_str()) != 0 || !Redirect(streams.in, O_RDONLY, 0) || !Redirect(streams.out, writeFlags, 1) ||
      !Redirect(streams.err, writeFlags, 2)) {
    _exit(kExecFailed);
  }
  alarm(kChildTimeLimitSeconds);
  execv(binary, argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and buffered output that the fork
  // copied from the test process.
  _exit(kExecFailed);
}

// A file that can't be opened reads as an empty string, for example when the child stopped before
// creating it.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

const char* CartpakBinary() { return CARTPAK_BINARY; }

CartpakResult RunCartpakBinary(const std::string& dir, const std::vector<std::string>& args,
                               const CartpakOptions& options) {
  return RunProgram(CartpakBinary(), dir, args, options);
}

CartpakResult RunProgram(const char* binary, const std::string& dir, const std::vector<std::string>& args,
                         const CartpakOptions& options) {
  ChildStreams streams;
  // The temporary stream is closed at the end of this statement, so the input is complete on disk
  // before the fork.
  std::ofstream(streams.in, std::ios::binary) << options.standardInput;
  CartpakResult result;
  const pid_t child = fork();
  if (child == 0) RunChild(binary, dir, args, options, streams);
  int waitStatus = 0;
  // Without a child to report on, the result keeps status -1 and empty output.
  if (child < 0 || waitpid(child, &waitStatus, 0) != child) return result;
  // An exit status of 2 stays 2; a child ended by the alarm (signal 14 on Linux) gives 128 + 14 =
  // 142.
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : kSignalBase + WTERMSIG(waitStatus);
  result.out = ReadFile(streams.out);
  result.err = ReadFile(streams.err);
  return result;
}
