/*
 * Plays a sample at a pitch by reading it faster or slower, with one resampler turning file
 * samples into output samples. prepare finds the note's entry and base ratio, setPitch scales that
 * ratio, and renderNextBlock has the resampler fetch its input through pull, which reads from the
 * base class. prepareResources comes before the first note, as prepare only flushes the resampler.
 */
#include "engine/QFSamplerVoiceMPEBackendResampling.h"

#include "engine/QFSamplerSound.h"
#include "engine/QFSoundFileHandle.h"

#include <algorithm>

QFSamplerVoiceMPEBackendResampling::QFSamplerVoiceMPEBackendResampling() = default;

QFSamplerVoiceMPEBackendResampling::~QFSamplerVoiceMPEBackendResampling() = default;

void QFSamplerVoiceMPEBackendResampling::prepareResources (double outputRate)
{
    // The last note's sound may be gone by now.
    sound = nullptr;
    resampler.setRatio (1.0);
    resampler.prepare();
    prepareToPlay (resamplerBlockSize, outputRate);
}

void QFSamplerVoiceMPEBackendResampling::prepare (QFSamplerSound* soundToPlay, int entryIndex, int blockSize,
                                                  double outputRate)
{
    sound = soundToPlay;
    sampleIndex = entryIndex;

    const auto* entry = findEntry();
    const double fileRate = entry != nullptr ? entry->handle->getSampleRate() : outputRate;
    // File samples per output sample at pitch 1: a 96000 Hz file at a 48000 Hz output gives 2, and
    // a pitch of 1.5 then makes it 3.
    baseRatio = outputRate > 0.0 ? fileRate / outputRate : 1.0;
    pitch = 1.0;

    // Only the last note is forgotten here: nothing is made on the audio thread.
    resampler.flush();
    applyRatio();
    // The base runs at the file's rate, since pull asks it for file samples.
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
    resampler.setRatio (std::clamp (baseRatio * pitch, minRatio, maxRatio));
}

void QFSamplerVoiceMPEBackendResampling::renderNextBlock (const juce::AudioSourceChannelInfo& info)
{
    resampler.render (info);
}

bool QFSamplerVoiceMPEBackendResampling::isPlaying() const noexcept
{
    return QFSamplerVoiceMPEBackend::isPlaying() || resampler.isPlayingLastInput();
}

bool QFSamplerVoiceMPEBackendResampling::playsOnThrough (int numSamples) const noexcept
{
    // The resampler pulls whole runs, a few samples beyond what it interpolates.
    constexpr int interpolationReach = 4;
    const auto mostPulled = numSamples * resampler.getRatio() + QFResampler::pullLength + interpolationReach;
    return QFSamplerVoiceMPEBackend::isPlaying() && getSamplesBeforeRegionEnd() > mostPulled;
}

int QFSamplerVoiceMPEBackendResampling::pull (juce::AudioBuffer<float>& run)
{
    if (! QFSamplerVoiceMPEBackend::isPlaying())
    {
        run.clear();
        return 0;
    }
    getNextAudioBlock (juce::AudioSourceChannelInfo (&run, 0, run.getNumSamples()));
    // The read above may have ended the sample, and then the full run length no longer holds as
    // the count.
    return QFSamplerVoiceMPEBackend::isPlaying() ? run.getNumSamples() : getSamplesBeforeEnd();
}
