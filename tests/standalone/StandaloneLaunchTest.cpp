#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
bool windowNamedExists (const juce::String& title)
{
    juce::ChildProcess query;
    if (! query.start (juce::StringArray { "xwininfo", "-root", "-tree" }))
        return false;
    return query.readAllProcessOutput().contains ("\"" + title + "\"");
}
} // namespace

TEST (StandaloneProgram, StartsAndShowsItsWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::String (PLINKMOOR_STANDALONE_PATH), 0));

    bool shown = false;
    for (int attempt = 0; attempt < 100 && ! shown && program.isRunning(); ++attempt)
    {
        juce::Thread::sleep (100);
        shown = windowNamedExists ("Plinkmoor");
    }

    EXPECT_TRUE (program.isRunning()) << "the program ended early";
    EXPECT_TRUE (shown) << "no window named Plinkmoor appeared";
    program.kill();
}
