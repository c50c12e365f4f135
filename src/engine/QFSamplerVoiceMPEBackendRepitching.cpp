#include "engine/QFSamplerVoiceMPEBackendRepitching.h"

#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "engine/QFSoundFileHandle.h"

#include <algorithm>
#include <cmath>

QFSamplerVoiceMPEBackendRepitching::QFSamplerVoiceMPEBackendRepitching (bool formantCompensation)
    : shifter (std::make_unique<Shifter> (toWorkRate)),
      toOutputRate (std::make_unique<juce::ResamplingAudioSource> (shifter.get(), false, numChannels)),
      formant (formantCompensation)
{
}

QFSamplerVoiceMPEBackendRepitching::~QFSamplerVoiceMPEBackendRepitching()
{
    // The second resampler reads the shifter, the shifter the first resampler: undo in that order.
    toOutputRate.reset();
    shifter.reset();
}

void QFSamplerVoiceMPEBackendRepitching::prepareResources (double rate)
{
    // The resamplers prepare the reader through them: the last note's sound may be gone by now.
    endNote();
    sound = nullptr;
    outputRate = rate;

    // Sized for the highest ratios a note can ask, so that playing never grows their buffers.
    toWorkRate.setResamplingRatio (QFSamplerVoiceMPEBackendResampling::maxRatio);
    toOutputRate->setResamplingRatio (1.0);
    // Through the chain this reserves the shifter's instance at the highest work rate.
    toOutputRate->prepareToPlay (shifterBlockSize, std::min (rate, maxWorkRate));
    toWorkRate.setResamplingRatio (1.0);
}

void QFSamplerVoiceMPEBackendRepitching::prepare (QFSamplerSound* soundToPlay, int entryIndex, int blockSize,
                                                  double rate)
{
    endNote();
    sound = soundToPlay;
    sampleIndex = entryIndex;
    outputRate = rate;

    const auto* entry = findEntry();
    fileRate = entry != nullptr ? entry->handle->getSampleRate() : rate;
    if (! std::isfinite (fileRate) || fileRate <= 0.0)
        fileRate = rate;
    workRate = std::min ({ fileRate, rate, maxWorkRate });
    timeRatio = 1.0;
    speed = 1.0;
    pitch = 1.0;
    tailLeft = -1;

    // The resamplers were made by prepareResources; here they only forget the last note.
    toWorkRate.flushBuffers();
    toWorkRate.setResamplingRatio (limitRatio (fileRate / workRate));
    toOutputRate->flushBuffers();
    toOutputRate->setResamplingRatio (limitRatio (workRate / rate));

    if (shifter->start (workRate))
        shifter->setProperty (ztxPropertyBlockSize, (double) shifterBlockSize);
    prepareToPlay (blockSize, fileRate);
}

bool QFSamplerVoiceMPEBackendRepitching::isShifting() const noexcept
{
    return shifter->isRunning();
}

//==================================================================================================
void QFSamplerVoiceMPEBackendRepitching::setPitch (double ratio)
{
    pitch = ratio;
    if (! shifter->isRunning())
    {
        applyUnshiftedPitch();
        return;
    }

    shifter->setProperty (ztxPropertyPitch, ratio);
    if (formant)
        shifter->setProperty (ztxPropertyFormantRatio, 1.0 / ratio);
}

void QFSamplerVoiceMPEBackendRepitching::applyUnshiftedPitch()
{
    toWorkRate.setResamplingRatio (limitRatio (fileRate / workRate * pitch));
}

double QFSamplerVoiceMPEBackendRepitching::limitRatio (double ratio) noexcept
{
    // A file rate far from the output rate (or a broken one) would have the resampler read
    // millions of samples per piece.
    return std::clamp (ratio, QFSamplerVoiceMPEBackendResampling::minRatio,
                       QFSamplerVoiceMPEBackendResampling::maxRatio);
}

void QFSamplerVoiceMPEBackendRepitching::setTimeRatio (double ratio)
{
    if (juce::approximatelyEqual (ratio, timeRatio))
        return;
    timeRatio = ratio;
    sendStretch();
}

void QFSamplerVoiceMPEBackendRepitching::setSpeed (double value)
{
    if (juce::approximatelyEqual (value, speed))
        return;
    speed = value;
    sendStretch();
}

void QFSamplerVoiceMPEBackendRepitching::sendStretch()
{
    if (shifter->isRunning())
        shifter->setProperty (ztxPropertyTimeRatio, timeRatio * speed);
}

//==================================================================================================
void QFSamplerVoiceMPEBackendRepitching::renderNextBlock (const juce::AudioSourceChannelInfo& info)
{
    toOutputRate->getNextAudioBlock (info);
    if (! QFSamplerVoiceMPEBackend::isPlaying())
        followTail (info);
}

void QFSamplerVoiceMPEBackendRepitching::followTail (const juce::AudioSourceChannelInfo& info)
{
    if (! shifter->isRunning())
    {
        tailLeft = 0;
        return;
    }

    if (tailLeft < 0)
        tailLeft = (int) (maxTailSeconds * outputRate);
    tailLeft = std::max (0, tailLeft - info.numSamples);

    float level = 0.0f;
    for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        level = std::max (level, info.buffer->getMagnitude (channel, info.startSample, info.numSamples));
    if (level < silenceLevel)
        tailLeft = 0;
}

bool QFSamplerVoiceMPEBackendRepitching::isPlaying() const noexcept
{
    return (QFSamplerVoiceMPEBackend::isPlaying() || tailLeft != 0) && ! shifter->hasStalled();
}

void QFSamplerVoiceMPEBackendRepitching::endNote()
{
    shifter->stop();
}

//==================================================================================================
QFSamplerVoiceMPEBackendRepitching::Shifter::Shifter (juce::AudioSource& source) : input (source) {}

QFSamplerVoiceMPEBackendRepitching::Shifter::~Shifter()
{
    stop();
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    ztxReserve (numChannels, (float) sampleRate);
    input.prepareToPlay (std::min (samplesPerBlockExpected, pullPieceSize), sampleRate);
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::releaseResources()
{
    stop();
    input.releaseResources();
}

bool QFSamplerVoiceMPEBackendRepitching::Shifter::start (double workRate)
{
    stop();
    stalled = false;
    handle = ztxCreate (ztxModeStreaming, ztxQualityFine, numChannels, (float) workRate, &Shifter::pull, this);
    return handle != nullptr;
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::stop()
{
    if (handle == nullptr)
        return;
    ztxDestroy (handle);
    handle = nullptr;
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::setProperty (int property, double value)
{
    if (handle != nullptr)
        ztxSetProperty (handle, property, value);
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (handle == nullptr)
    {
        readInput (info);
        return;
    }

    float* outputs[numChannels];
    for (int channel = 0; channel < numChannels; ++channel)
        outputs[channel] =
            info.buffer->getWritePointer (std::min (channel, info.buffer->getNumChannels() - 1), info.startSample);
    if (ztxProcess (outputs, info.numSamples, handle, this) == ztxStalled)
        stalled = true;
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::readInput (const juce::AudioSourceChannelInfo& info)
{
    for (int done = 0; done < info.numSamples;)
    {
        const int piece = std::min (pullPieceSize, info.numSamples - done);
        input.getNextAudioBlock (juce::AudioSourceChannelInfo (info.buffer, info.startSample + done, piece));
        done += piece;
    }
}

int QFSamplerVoiceMPEBackendRepitching::Shifter::pull (float* const* channels, int numSamples, void* user)
{
    auto& self = *static_cast<Shifter*> (user);
    juce::AudioBuffer<float> view (channels, numChannels, numSamples);
    self.readInput (juce::AudioSourceChannelInfo (&view, 0, numSamples));
    return numSamples;
}
