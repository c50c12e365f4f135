/*
 * Plays a looped recording through an ADSR envelope and adds it to the output. startNote rewinds
 * the position and starts the envelope, then renderNextBlock works out the playback step from the
 * sound's tune and rate and lets addSamples do the mixing. The voice is freed by stopNote or,
 * after a release, by the render that finds the envelope ended.
 */
#include "effects/QFNoiseVoice.h"

#include "effects/QFNoiseSound.h"

#include <cmath>

namespace
{
constexpr double semitonesPerOctave = 12.0;

bool differ (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b)
{
    return a.attack != b.attack || a.decay != b.decay || a.sustain != b.sustain || a.release != b.release;
}
} // namespace

QFNoiseVoice::QFNoiseVoice()
{
    envelope.setParameters (envelopeParameters);
}

bool QFNoiseVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<QFNoiseSound*> (sound) != nullptr;
}

// Note number, velocity and wheel are ignored, so pitch and level come from the sound alone.
void QFNoiseVoice::startNote (int, float, juce::SynthesiserSound* sound, int)
{
    if (dynamic_cast<QFNoiseSound*> (sound) == nullptr)
        return;

    if (getSampleRate() > 0.0)
        envelope.setSampleRate (getSampleRate());
    // After the sample rate, because the envelope turns its times into per-sample steps here.
    envelope.setParameters (envelopeParameters);
    position = 0.0;
    envelope.noteOn();
}

void QFNoiseVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        if (envelope.isActive())
            envelope.noteOff();
        // Asked again because noteOff itself ends an envelope that has no release time.
        if (envelope.isActive())
            return; // releasing: the render frees the voice when the envelope ends
    }

    envelope.reset();
    clearCurrentNote();
}

void QFNoiseVoice::setEnvelopeParameters (const juce::ADSR::Parameters& parameters)
{
    if (! differ (parameters, envelopeParameters))
        return;
    envelopeParameters = parameters;
    envelope.setParameters (envelopeParameters);
}

void QFNoiseVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const auto* sound = dynamic_cast<const QFNoiseSound*> (getCurrentlyPlayingSound().get());
    if (sound == nullptr)
        return;

    if (sound->length <= 0 || sound->data == nullptr || sound->data->getNumChannels() == 0 || getSampleRate() <= 0.0)
    {
        // Without a tail, since a release would need the rendering that cannot happen here.
        stopNote (0.0f, false);
        return;
    }

    // Recording samples per output sample: a 44100 Hz recording at an output rate of 48000 Hz
    // gives 0.91875 with tune 0 and 1.8375 with tune 12.
    pitchRatio = std::pow (2.0, sound->tune / semitonesPerOctave) * sound->sampleRate / getSampleRate();
    // The length may have shrunk since the last block: position 900 in a recording now 400 long
    // becomes 100.
    position = std::fmod (position, (double) sound->length);
    addSamples (*sound, output, startSample, numSamples);

    // Checked once per block: after the envelope ends, the block's remaining samples get a gain of
    // 0.
    if (! envelope.isActive())
        clearCurrentNote();
}

void QFNoiseVoice::addSamples (const QFNoiseSound& sound, juce::AudioBuffer<float>& output, int startSample,
                               int numSamples)
{
    const int numOutputChannels = output.getNumChannels();
    if (numOutputChannels == 0)
        return;

    const auto& data = *sound.data;
    const float* left = data.getReadPointer (0);
    // A mono recording feeds both sides from channel 0.
    const float* right = data.getReadPointer (juce::jmin (1, data.getNumChannels() - 1));
    // Taking the write pointers marks the output as holding signal.
    float* out0 = output.getWritePointer (0, startSample);
    float* out1 = numOutputChannels > 1 ? output.getWritePointer (1, startSample) : nullptr;
    const double length = sound.length;

    for (int i = 0; i < numSamples; ++i)
    {
        const int index = (int) position % sound.length;
        // The envelope advances once per sample frame, so both channels share one gain.
        const float gain = sound.volume * outputScale * envelope.getNextSample();
        const float l = left[index] * gain;
        const float r = right[index] * gain;

        if (out1 != nullptr)
        {
            out0[i] += l;
            out1[i] += r;
        }
        else
        {
            // The average keeps a mono recording at its level: l and r are equal then.
            out0[i] += (l + r) * 0.5f;
        }

        // The fraction survives the wrap: with length 100, position 99.5 and ratio 1.5 lead to
        // 1.0. A ratio above the length wraps correctly too.
        position = std::fmod (position + pitchRatio, length);
    }
}
