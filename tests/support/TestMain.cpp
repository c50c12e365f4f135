#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The tests run on the process's main thread, which is also the JUCE message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
