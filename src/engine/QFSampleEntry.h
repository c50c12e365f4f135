#pragma once

#include "core/qfl/File.h"
#include "engine/QFSoundFileHandle.h"

#include <atomic>
#include <memory>

/** One alternative recording of a sound: its location, its open file in the sound-file pool and
    its tempo. The tempo is written on the message thread and read by the voices, hence atomic. */
struct QFSampleEntry
{
    QFSampleEntry (qfl::File sampleFile, std::unique_ptr<QFSoundFileHandle> fileHandle, int tempo)
        : file (std::move (sampleFile)), handle (std::move (fileHandle)), bpm (tempo)
    {
    }

    QFSampleEntry (QFSampleEntry&& other) noexcept
        : file (std::move (other.file)), handle (std::move (other.handle)), bpm (other.bpm.load())
    {
    }

    QFSampleEntry& operator= (QFSampleEntry&& other) noexcept
    {
        file = std::move (other.file);
        handle = std::move (other.handle);
        bpm = other.bpm.load();
        return *this;
    }

    qfl::File file;
    std::unique_ptr<QFSoundFileHandle> handle;
    std::atomic<int> bpm;
};
