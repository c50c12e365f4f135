#pragma once

#include "plugin/clap/QFClapAbi.h"

#include <juce_core/juce_core.h>

/** Moves the state chunk through the host's streams, which may take or give fewer bytes per call
    than asked. */
class QFClapStateStreams
{
public:
    /** Writes all of data; false when the host's stream fails or stops taking bytes. */
    static bool writeAll (const qfclap::OutputStream& stream, const juce::MemoryBlock& data);

    /** Reads the stream to its end into data; false when it fails or holds more than the
        processor can take in one chunk. */
    static bool readAll (const qfclap::InputStream& stream, juce::MemoryBlock& data);
};
