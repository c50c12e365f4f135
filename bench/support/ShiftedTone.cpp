/*
 * Drives a pull-based shifter: the kit gets pullTone as its source at creation and this object as
 * the user pointer, and each pull continues the sine or the looped recording where the last one
 * ended.
 */
#include "ShiftedTone.h"

#include <algorithm>
#include <cmath>

// An empty recording counts as none, so the sine plays and readRecording never divides by a zero
// length. At 48 kHz the phase step is about 0.0576 radians a sample.
ShiftedTone::ShiftedTone (const void* owner, double sampleRate, double pitch, int quality,
                          const juce::AudioBuffer<float>* recordingToPlay)
    : phaseStep (2.0 * M_PI * 440.0 / sampleRate),
      recording (recordingToPlay != nullptr && recordingToPlay->getNumSamples() > 0 ? recordingToPlay : nullptr),
      stream (ztxCreate (owner, ztxModeStreaming, quality, numChannels, (float) sampleRate, &pullTone, this))
{
    if (stream == nullptr)
        return;
    ztxSetProperty (stream, ztxPropertyPitch, pitch);
    ztxStartAhead (stream, this);
}

ShiftedTone::~ShiftedTone()
{
    ztxDestroy (stream);
}

void ShiftedTone::process (float* const* outputs, int numSamples)
{
    ztxProcess (outputs, numSamples, stream, this);
}

int ShiftedTone::pullTone (float* const* channels, int numSamples, void* user)
{
    auto& tone = *static_cast<ShiftedTone*> (user);
    if (tone.recording != nullptr)
    {
        tone.readRecording (channels, numSamples);
        return numSamples;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = (float) (0.5 * std::sin (tone.phase));
        tone.phase += tone.phaseStep;
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] = value;
    }
    return numSamples;
}

void ShiftedTone::readRecording (float* const* channels, int numSamples)
{
    const int length = recording->getNumSamples();
    for (int done = 0; done < numSamples;)
    {
        // Copies up to the recording's end at most, then wraps. With 1000 samples, position 900
        // and 256 wanted, it copies 100, then 156 from the start.
        const int n = std::min (numSamples - done, length - position);
        // A mono recording feeds both outputs, as the channel index is held to its last channel.
        for (int channel = 0; channel < numChannels; ++channel)
            std::copy_n (recording->getReadPointer (std::min (channel, recording->getNumChannels() - 1), position), n,
                         channels[channel] + done);
        done += n;
        position = (position + n) % length;
    }
}
