/*
 * Makes itself the framework's current logger for its lifetime and then puts the former one back,
 * so nested captures must end in reverse order.
 */
#include "support/CapturedLog.h"

namespace testsupport
{
CapturedLog::CapturedLog() : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

CapturedLog::~CapturedLog()
{
    juce::Logger::setCurrentLogger (previous);
}

bool CapturedLog::contains (const juce::String& text) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Joining with a newline lets a text that holds one match across consecutive messages.
    return lines.joinIntoString ("\n").contains (text);
}

juce::StringArray CapturedLog::linesWith (const juce::String& text) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    juce::StringArray found;
    for (const auto& line : lines)
        if (line.contains (text))
            found.add (line);
    return found;
}

void CapturedLog::logMessage (const juce::String& message)
{
    const std::lock_guard<std::mutex> lock (mutex);
    lines.add (message);
}
} // namespace testsupport
