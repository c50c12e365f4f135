#pragma once

#include "support/ScratchFolder.h"

#include <map>

namespace librarytest
{
/** While it lives, HOME names a scratch folder of canary files (among them the names a hostile
    pack's presets and samples would take there), so that a path that reaches "~" lands in it
    rather than in the real home folder; tells whether anything in it was read into, written,
    moved or deleted since. */
class SandboxHome
{
public:
    SandboxHome();
    ~SandboxHome();

    const juce::File& getFolder() const noexcept { return scratch.getFolder(); }

    /** True while every canary file and folder is as it was made, and nothing was added. */
    bool isUntouched() const;

private:
    testsupport::ScratchFolder scratch;
    juce::String previousHome;
    bool hadHome = false;
    std::map<juce::String, juce::MemoryBlock> original;

    JUCE_DECLARE_NON_COPYABLE (SandboxHome)
};
} // namespace librarytest
