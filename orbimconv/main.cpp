// orbimconv: converts PNG pictures into the handheld's texture data with
// Orbim, through its public interface only.
#include <cstdio>
#include <outputs/pending_output.h>

#include "batch.h"
#include "convert.h"
#include "options.h"

int main(int argc, char** argv)
{
    using namespace orbimconv;
    Options options;
    switch (ParseCommandLine(argc, argv, &options)) {
        case CommandLine::kFinished:
            return 0;
        case CommandLine::kBadUsage:
            return 2;
        case CommandLine::kRun:
            break;
    }
    if (!options.fixedPalette.empty()) {
        std::string error;
        // The colours must be in options.encode before RunSettings is built below, because its
        // encode member is a copy; a palette read later would not reach the pictures.
        if (!ReadFixedPalette(options.fixedPalette, options.maxSize, &options.encode.fixedPalette,
                              &error)) {
            std::fprintf(stderr, "orbimconv: %s: %s\n", options.fixedPalette.c_str(),
                         error.c_str());
            return 1;
        }
    }
    const RunSettings settings{&options, options.encode, outputs::DurableRequested()};
    const int status = RunBatch(settings);
    // Output is buffered, so a full disk or closed pipe may show only at this flush. Lost output
    // makes the run fail with 1, even when RunBatch returned 0.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("orbimconv: standard output");
        return 1;
    }
    return status;
}
