#include "engine/QFSamplerVoiceMPEBackend.h"

#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFilePool.h"
#include "engine/QFSoundFileUser.h"
#include "processor/QFSamplerSound.h"

#include <algorithm>
#include <limits>

QFSamplerVoiceMPEBackend::QFSamplerVoiceMPEBackend() = default;

QFSamplerVoiceMPEBackend::~QFSamplerVoiceMPEBackend() = default;

const QFSampleEntry* QFSamplerVoiceMPEBackend::findEntry() const noexcept
{
    if (sound == nullptr || ! juce::isPositiveAndBelow (sampleIndex, (int) sound->entries.size()))
        return nullptr;

    const auto& entry = sound->entries[(size_t) sampleIndex];
    return entry.handle != nullptr ? &entry : nullptr;
}

QFSamplerVoiceMPEBackend::Region QFSamplerVoiceMPEBackend::measureRegion (const QFSamplerSound& sound,
                                                                          const QFSampleEntry& entry)
{
    Region region {};
    region.fileLength = (int) std::min<juce::int64> (entry.handle->getLengthInSamples(), std::numeric_limits<int>::max());
    const auto length = region.fileLength;
    region.start = std::clamp ((int) ((float) length * sound.start.load()), 0, length);
    region.end = std::clamp ((int) ((float) length * sound.end.load()), region.start, length);

    const int regionLength = region.end - region.start;
    const int shortestFade = std::min (regionLength / 2, minimumFadeLength);
    region.fadeInLength = std::max (shortestFade, (int) ((float) regionLength * sound.fadeIn.load()));
    region.fadeOutLength = std::max (shortestFade, (int) ((float) regionLength * sound.fadeOut.load()));
    region.forward = ! sound.reverse.load();
    return region;
}

void QFSamplerVoiceMPEBackend::prepareToPlay (int, double)
{
    const auto* entry = findEntry();
    playing = true;
    readPosition = entry != nullptr ? measureRegion (*sound, *entry).start : 0;
    forward = true;
    mainPosition = 0.0f;
    crossfadePosition = 0.0f;
    headSwap = false;
    mainGain = 0.0f;

    if (entry != nullptr)
    {
        entry->handle->getUser().lastReadAheadBlock.store (QFSoundFileUser::noReadAhead);
        mainPosition = (float) readPosition / (float) std::max<juce::int64> (1, entry->handle->getLengthInSamples());
    }
}

void QFSamplerVoiceMPEBackend::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const auto* entry = findEntry();
    if (! playing || entry == nullptr)
    {
        finish (info, 0);
        return;
    }

    const auto region = measureRegion (*sound, *entry);
    for (int done = 0; done < info.numSamples;)
    {
        // A region that has nothing left (an empty one, or one whose end moved behind the head).
        if (readPosition >= region.end)
        {
            finish (info, done);
            return;
        }

        const int length = chunkLength (region, info.numSamples - done);
        const int chunkStart = readPosition;
        readMainHead (*entry, region, info, done, length);
        readPosition += length;
        rampMainGain (info, done, length, regionGain (region, chunkStart, readPosition));
        done += length;
        mainPosition = (float) readPosition / (float) std::max (1, region.fileLength);

        if (readPosition >= region.end)
        {
            finish (info, done);
            return;
        }
    }
}

int QFSamplerVoiceMPEBackend::chunkLength (const Region& region, int wanted) const noexcept
{
    int length = std::min (maxChunkLength, wanted);
    // Each piece lies within one fade zone, so one gain law covers it.
    for (const int boundary : { region.start, region.start + region.fadeInLength, region.end - region.fadeOutLength,
                                region.end })
        if (boundary > readPosition)
            length = std::min (length, boundary - readPosition);
    return length;
}

float QFSamplerVoiceMPEBackend::regionGain (const Region& region, int chunkStart, int chunkEnd) const noexcept
{
    const auto fadeOutStart = region.end - region.fadeOutLength;
    if (region.fadeInLength > 0 && chunkStart >= region.start && chunkStart < region.start + region.fadeInLength)
        return (float) (chunkEnd - region.start) / (float) region.fadeInLength;
    if (region.fadeOutLength > 0 && chunkStart >= fadeOutStart && chunkStart <= region.end)
        return 1.0f - (float) (chunkEnd - fadeOutStart) / (float) region.fadeOutLength;
    return chunkStart >= region.start && chunkStart <= region.end ? 1.0f : 0.0f;
}

void QFSamplerVoiceMPEBackend::readMainHead (const QFSampleEntry& entry, const Region& region,
                                             const juce::AudioSourceChannelInfo& info, int offset,
                                             int numSamples) const
{
    // A view of the output: the pool fills it from its first sample.
    juce::AudioBuffer<float> piece (info.buffer->getArrayOfWritePointers(), info.buffer->getNumChannels(),
                                    info.startSample + offset, numSamples);
    auto& handle = *entry.handle;
    handle.getPool().read (handle.getUser(), piece, numSamples, readPosition, region.forward);
}

void QFSamplerVoiceMPEBackend::rampMainGain (const juce::AudioSourceChannelInfo& info, int offset, int numSamples,
                                             float target)
{
    const float step = (target - mainGain) / (float) numSamples;
    const int first = info.startSample + offset;

    for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
    {
        auto* samples = info.buffer->getWritePointer (channel, first);
        if (step == 0.0f)
        {
            if (mainGain != 1.0f)
                juce::FloatVectorOperations::multiply (samples, mainGain, numSamples);
            continue;
        }
        for (int i = 0; i < numSamples; ++i)
            samples[i] *= mainGain + step * (float) i;
    }

    mainGain += std::clamp (step, -maxGainStepPerSample, maxGainStepPerSample) * (float) numSamples;
}

void QFSamplerVoiceMPEBackend::finish (const juce::AudioSourceChannelInfo& info, int done)
{
    for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        info.buffer->clear (channel, info.startSample + done, info.numSamples - done);
    playing = false;
}
