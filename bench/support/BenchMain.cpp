#include "core/QFApplicationDataFolder.h"
#include "core/QFDefaultFolders.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The benchmarks build whole instances, whose library creates and reads folders: they get a data
// folder and a documents folder of their own, so that the user's settings, library and samples
// are never touched. Both go when the run ends.
int main (int argc, char** argv)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("plinkmoor-bench-data", {}, false);
    folder.createDirectory();
    ::setenv (dataFolderEnvironmentVariable, folder.getChildFile ("Data").getFullPathName().toRawUTF8(), 1);
    ::setenv (documentsFolderEnvironmentVariable, folder.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    folder.deleteRecursively();
    return 0;
}
