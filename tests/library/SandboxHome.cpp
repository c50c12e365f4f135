/*
 * Fills a scratch folder with small canary files, each holding its own name, and points HOME at
 * that folder until the object dies. The snapshot is taken after the last canary is written, so a
 * later comparison shows only what happened since.
 */
#include "library/SandboxHome.h"

#include "library/LibraryFixture.h"

#include <cstdlib>

namespace librarytest
{
SandboxHome::SandboxHome()
{
    for (const auto* name : { "canary.txt", "One.pmset", "a.wav", "x/keep.txt", "Documents/notes.txt" })
        scratch.writeFile (name, juce::MemoryBlock (name, std::strlen (name)));
    original = snapshotOf (getFolder());

    // The old value is copied into a String before setenv replaces it, because the pointer from
    // getenv may not outlive that call. hadHome keeps an unset HOME apart from an empty one, so
    // the destructor can remove the variable again instead of leaving it empty.
    if (const auto* home = std::getenv ("HOME"))
    {
        previousHome = home;
        hadHome = true;
    }
    ::setenv ("HOME", getFolder().getFullPathName().toRawUTF8(), 1);
}

SandboxHome::~SandboxHome()
{
    if (hadHome)
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");
}

bool SandboxHome::isUntouched() const
{
    return snapshotOf (getFolder()) == original;
}
} // namespace librarytest
