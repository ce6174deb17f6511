#include "batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orbim/threads.h"
#include "report.h"

namespace orbimconv {
namespace {

constexpr const char* kProgram = "orbimconv";
constexpr const char* kEraseLine = "\r\033[K";

std::string WithoutPngExtension(const std::string& path)
{
    constexpr std::string_view kExtension = ".png";
    if (path.size() <= kExtension.size()) return path;
    const std::string tail = path.substr(path.size() - kExtension.size());
    const bool matches =
        std::equal(tail.begin(), tail.end(), kExtension.begin(),
                   [](char a, char b) { return std::tolower((unsigned char)a) == b; });
    return matches ? path.substr(0, path.size() - kExtension.size()) : path;
}

// "-o out/p.tex" names the outputs, not one of them: an extension orbimconv
// itself gives is taken off, so that it does not write out/p.tex.tex.
std::string WithoutOwnExtension(const std::string& name)
{
    for (std::string_view extension : kOutputExtensions)
        if (name.size() > extension.size() && name.ends_with(extension))
            return name.substr(0, name.size() - extension.size());
    return name;
}

std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The pictures' outcomes, filled by the workers in any order.
class Outcomes {
public:
    explicit Outcomes(size_t count) : m_results(count), m_done(count, false) {}
    void Store(size_t i, PictureResult result)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results[i] = std::move(result);
            m_done[i] = true;
            ++m_completed;
        }
        m_changed.notify_one();
    }
    // Waits for picture i, or for a change after `seen` completions, whichever
    // comes first; gives how many are complete.
    size_t WaitFor(size_t i, size_t seen)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done[i] || m_completed != seen; });
        return m_completed;
    }
    bool IsDone(size_t i)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done[i];
    }
    const PictureResult& Result(size_t i) const { return m_results[i]; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PictureResult> m_results;
    std::vector<bool> m_done;
    size_t m_completed = 0;
};

// The progress line, on standard error when it is a terminal.
class Progress {
public:
    Progress(size_t total, bool shown)
        : m_total(total), m_shown(shown), m_start(std::chrono::steady_clock::now())
    {
    }
    void Show(size_t completed)
    {
        if (!m_shown) return;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
        const double rate = elapsed.count() > 0 ? double(completed) / elapsed.count() : 0;
        std::fprintf(stderr, "%s%s: %zu/%zu pictures, %.1f per second", kEraseLine, kProgram,
                     completed, m_total, rate);
        std::fflush(stderr);
        m_visible = true;
    }
    // Clears the line before anything else is printed.
    void Hide()
    {
        if (!m_visible) return;
        std::fputs(kEraseLine, stderr);
        std::fflush(stderr);
        m_visible = false;
    }

private:
    size_t m_total;
    bool m_shown;
    bool m_visible = false;
    std::chrono::steady_clock::time_point m_start;
};

void Print(const std::string& input, const Options& options, const PictureResult& result)
{
    if (!result.warning.empty())
        std::fprintf(stderr, "%s: warning: %s: %s\n", kProgram, input.c_str(), result.warning.c_str());
    if (!result.ok) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, input.c_str(), result.error.c_str());
        return;
    }
    if (options.report) std::fputs(ReportLine(input, options, result.summary).c_str(), stdout);
    if (options.json) std::fputs(JsonLine(input, options, result.summary).c_str(), stdout);
    std::fflush(stdout);
}

// Two pictures with the same output name would overwrite each other's
// files: every one after the first is refused.
void RefuseSharedNames(const Options& options, const std::vector<std::string>& names,
                       Outcomes* outcomes)
{
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto [at, fresh] = first.emplace(names[i], i);
        if (fresh) continue;
        PictureResult result;
        result.error = "its outputs would replace those of " + options.inputs[at->second] +
                       " (both named " + names[i] + ")";
        outcomes->Store(i, result);
    }
}

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned WorkerCount(const Options& options, size_t pictures)
{
    const unsigned wanted = options.jobs ? options.jobs : Cores();
    return unsigned(std::min<size_t>(wanted, pictures));
}

// The library may run parts of one conversion on several threads too: with
// several pictures at once, each gets its share of the cores instead of all
// of them, unless ORBIM_THREADS names the count.  Read once, for the run.
unsigned LibraryThreads(unsigned workers)
{
    if (workers <= 1 || std::getenv(Orbim::kThreadsVariable)) return Orbim::DefaultThreadCount();
    return std::max(1u, Cores() / workers);
}

}  // namespace

std::string OutputName(const std::string& input, const Options& options)
{
    if (options.outputIsDirectory)
        return options.output + "/" + WithoutPngExtension(FileName(input));
    if (!options.output.empty()) return WithoutOwnExtension(options.output);
    return WithoutPngExtension(input);
}

int RunBatch(const RunSettings& run)
{
    const Options& options = *run.options;
    const size_t count = options.inputs.size();
    std::vector<std::string> names;
    for (const std::string& input : options.inputs) names.push_back(OutputName(input, options));
    Outcomes outcomes(count);
    RefuseSharedNames(options, names, &outcomes);

    const unsigned workerCount = WorkerCount(options, count);
    RunSettings settings = run;
    settings.encode.threads = LibraryThreads(workerCount);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < count;) {
            if (outcomes.IsDone(i)) continue;
            outcomes.Store(i, ConvertPicture(options.inputs[i], names[i], settings));
        }
    };
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < workerCount; ++w) workers.emplace_back(work);

    Progress progress(count, count > 1 && !options.quiet && isatty(STDERR_FILENO));
    bool allConverted = true;
    size_t completed = 0;
    for (size_t printed = 0; printed < count;) {
        completed = outcomes.WaitFor(printed, completed);
        for (; printed < count && outcomes.IsDone(printed); ++printed) {
            progress.Hide();
            Print(options.inputs[printed], options, outcomes.Result(printed));
            allConverted = allConverted && outcomes.Result(printed).ok;
        }
        // A picture may finish between the wait and the printing: the
        // printed ones are done too, so the count is never below them.
        progress.Show(std::max(completed, printed));
    }
    for (std::thread& worker : workers) worker.join();
    progress.Hide();
    return allConverted ? 0 : 1;
}

}  // namespace orbimconv
