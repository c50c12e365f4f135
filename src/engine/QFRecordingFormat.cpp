/*
 * Checks a reader's declared rate, channels and length; a NaN rate fails too.
 */
#include "engine/QFRecordingFormat.h"

bool QFRecordingFormat::isUsable (const juce::AudioFormatReader& reader) noexcept
{
    return reader.sampleRate >= minSampleRate && reader.sampleRate <= maxSampleRate && reader.numChannels > 0
           && reader.lengthInSamples > 0;
}
