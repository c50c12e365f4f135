#pragma once

#include "core/qfl/RegularFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** One open file shared by several streams: each read through it seeks and reads under the mutex,
    so that no reader sees another's file position. */
struct LockedFileStream
{
    /** Opens the file; stream stays null when that fails or the path is not a regular file (a
        FIFO would block the open, a folder fails every read, a device never ends). */
    explicit LockedFileStream (const juce::File& file)
    {
        if (! qfl::isRegularFile (file))
            return;

        auto opened = std::make_unique<juce::FileInputStream> (file);
        if (opened->openedOk())
            stream = std::move (opened);
    }

    bool isOpen() const noexcept { return stream != nullptr; }

    std::mutex mutex;
    std::unique_ptr<juce::FileInputStream> stream;
};
