#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
/** What a command-line tool printed and how it ended. */
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

/** The tool's full path when it is on the PATH; empty otherwise. */
juce::String findTool (const juce::String& name);

/** Runs a tool (found on the PATH) with arguments and waits for it; stdout and stderr together. */
ToolRun runTool (const juce::String& name, const juce::StringArray& arguments);
} // namespace testsupport

/** Fails the test with a clear message when a tool the test needs is missing: CI installs it. */
#define PLINKMOOR_REQUIRE_TOOL(name)                                                                                   \
    ASSERT_FALSE (testsupport::findTool (name).isEmpty())                                                              \
        << name << " is not installed; scripts/install-deps.sh installs it"
