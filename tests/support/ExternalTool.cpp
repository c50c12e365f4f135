/*
 * Finds command-line tools in the PATH folders and runs them as child processes, returning output
 * and exit code together. An exit code of -1 with a message in the output marks a tool that was
 * not found, did not start or timed out.
 */
#include "support/ExternalTool.h"

#include <unistd.h>

namespace testsupport
{
namespace
{
constexpr int toolTimeoutMs = 30000;
}

juce::String findTool (const juce::String& name)
{
    const auto searchPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    for (const auto& folder : juce::StringArray::fromTokens (searchPath, ":", ""))
    {
        if (folder.isEmpty())
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        // A folder can carry the execute permission too, so the candidate must also be a file.
        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }
    return {};
}

ToolRun runTool (const juce::String& name, const juce::StringArray& arguments)
{
    const auto path = findTool (name);
    if (path.isEmpty())
        return { -1, name + " not found" };

    juce::StringArray command { path };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command))
        return { -1, name + " did not start" };

    ToolRun run;
    // Read before waiting: a tool that prints more than the pipe holds would otherwise block and
    // never exit.
    run.output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (toolTimeoutMs))
    {
        process.kill();
        run.output << "\n(timed out)";
        return run;
    }
    run.exitCode = (int) process.getExitCode();
    return run;
}
} // namespace testsupport
