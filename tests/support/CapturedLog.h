#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace testsupport
{
/** Collects what is written to the framework's log (from any thread) while it lives. */
class CapturedLog : public juce::Logger
{
public:
    CapturedLog();
    ~CapturedLog() override;

    bool contains (const juce::String& text) const;
    /** The lines written that hold text. */
    juce::StringArray linesWith (const juce::String& text) const;

private:
    void logMessage (const juce::String& message) override;

    juce::Logger* const previous;
    mutable std::mutex mutex;
    juce::StringArray lines;
};
} // namespace testsupport
