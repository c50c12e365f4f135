#include "engine/QFSamplerVoiceMPEBackendResampling.h"

#include "engine/QFSamplerSound.h"
#include "engine/QFSoundFileHandle.h"

#include <algorithm>

QFSamplerVoiceMPEBackendResampling::QFSamplerVoiceMPEBackendResampling() = default;

QFSamplerVoiceMPEBackendResampling::~QFSamplerVoiceMPEBackendResampling() = default;

void QFSamplerVoiceMPEBackendResampling::prepareResources (double outputRate)
{
    // The resampler prepares the reader through it: the last note's sound may be gone by now.
    sound = nullptr;
    resampler.setResamplingRatio (1.0);
    resampler.prepareToPlay (resamplerBlockSize, outputRate);
}

void QFSamplerVoiceMPEBackendResampling::prepare (QFSamplerSound* soundToPlay, int entryIndex, int blockSize,
                                                  double outputRate)
{
    sound = soundToPlay;
    sampleIndex = entryIndex;

    const auto* entry = findEntry();
    const double fileRate = entry != nullptr ? entry->handle->getSampleRate() : outputRate;
    baseRatio = outputRate > 0.0 ? fileRate / outputRate : 1.0;
    pitch = 1.0;

    // The resampler was made by prepareResources; here it only forgets the last note.
    resampler.flushBuffers();
    applyRatio();
    prepareToPlay (blockSize, fileRate);
}

void QFSamplerVoiceMPEBackendResampling::setPitch (double ratio)
{
    if (juce::approximatelyEqual (ratio, pitch))
        return;
    pitch = ratio;
    applyRatio();
}

void QFSamplerVoiceMPEBackendResampling::applyRatio()
{
    resampler.setResamplingRatio (std::clamp (baseRatio * pitch, minRatio, maxRatio));
}

void QFSamplerVoiceMPEBackendResampling::renderNextBlock (const juce::AudioSourceChannelInfo& info)
{
    resampler.getNextAudioBlock (info);
}
