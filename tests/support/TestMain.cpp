#include "core/QFApplicationDataFolder.h"
#include "core/QFDefaultFolders.h"

#include "support/ChildScenario.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
/** Points the per-user data folder and the documents folder (where the sample library lies by
    default) at a fresh temporary folder for the run, so that no test reads or writes the real
    settings, library files or samples; the folder goes when the run ends. */
class TemporaryDataFolder
{
public:
    TemporaryDataFolder() : folder (testsupport::makeUniqueTemporaryFolder ("plinkmoor-tests-data"))
    {
        ::setenv (dataFolderEnvironmentVariable, folder.getFullPathName().toRawUTF8(), 1);
        ::setenv (documentsFolderEnvironmentVariable, folder.getChildFile ("Documents").getFullPathName().toRawUTF8(),
                  1);
    }

    ~TemporaryDataFolder() { folder.deleteRecursively(); }

private:
    juce::File folder;
};
} // namespace

// The tests run on the process's main thread, which is also the JUCE message thread. Started on a
// child scenario, the program runs that instead of the tests.
int main (int argc, char** argv)
{
    const TemporaryDataFolder dataFolder;
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (const auto status = testsupport::ChildScenario::runIfAsked (argc, argv))
        return *status;
    return RUN_ALL_TESTS();
}
