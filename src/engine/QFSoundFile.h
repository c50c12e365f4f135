#pragma once

#include "core/qfl/File.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** One open sample file, shared by every handle on its path.

    Least form: the location, its path key and one reader through which the sound reads the
    recording's length, rate and channel count. The pool's own issue adds the resource, the four
    per-thread readers and the preloaded blocks. */
class QFSoundFile
{
public:
    QFSoundFile (const qfl::File& location, juce::int64 pathKey, std::unique_ptr<juce::AudioFormatReader> reader);

    const qfl::File location;
    const juce::int64 pathKey;
    const std::unique_ptr<juce::AudioFormatReader> sharedReader;
};
