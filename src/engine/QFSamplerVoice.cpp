#include "engine/QFSamplerVoice.h"

#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "processor/QFSamplerSound.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double semitonesPerOctave = 12.0;
constexpr double centsPerOctave = 1200.0;

double semitonesToRatio (double semitones)
{
    return std::exp2 (semitones / semitonesPerOctave);
}

/** The balance law: the side the sound is panned away from loses gain, the other keeps it. */
float panGain (float pan, int channel)
{
    const bool leftChannel = channel == 0;
    if (leftChannel ? pan <= 0.0f : pan >= 0.0f)
        return 1.0f;
    return 1.0f - std::abs (pan);
}
} // namespace

QFSamplerVoice::QFSamplerVoice()
    : resamplingSource (std::make_unique<QFSamplerVoiceMPEBackendResampling>()),
      repitchingSource (std::make_unique<QFSamplerVoiceMPEBackendRepitching> (false)),
      voiceBuffer (QFSamplerVoiceMPEBackend::numChannels, chunkSize),
      parameters (std::make_unique<QFVoiceParameters>())
{
}

QFSamplerVoice::~QFSamplerVoice() = default;

void QFSamplerVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);
    if (newRate <= 0.0 || newRate == preparedRate)
        return;

    const juce::ScopedLock sl (lock);
    resamplingSource->prepareResources (newRate);
    repitchingSource->prepareResources (newRate);
    envelope.setSampleRate (newRate);
    preparedRate = newRate;
}

void QFSamplerVoice::assign (QFSamplerSound& soundToPlay, int channel, QFVoiceMode mode, double tempo, int wheelRange)
{
    const juce::ScopedLock sl (lock);
    sound = &soundToPlay;
    midiChannel = channel;
    voiceMode = mode;
    hostTempo = tempo;
    pitchWheelRange = wheelRange;
}

//==================================================================================================
void QFSamplerVoice::startNote (int note, float noteVelocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    const juce::ScopedLock sl (lock);
    if (sound == nullptr || sound->entries.empty() || ! sound->appliesToNote (note))
    {
        // Refused: the voice must not stay marked as playing a note it never sounds.
        endVoice();
        return;
    }

    noteNumber = note;
    velocity = noteVelocity;
    source = &chooseSource();
    envelopeLevel = 0.0f;
    playing = true;
    sampleIndex = std::clamp (sound->playingSample.load(), 0, (int) sound->entries.size() - 1);
    legatoOffset = 0;
    pitchWheel = currentPitchWheelPosition;

    source->prepare (sound, sampleIndex, sourceBlockSize, getSampleRate());
    if (sound->tempoSync && hostTempo > 0.0)
        source->setTimeRatio (sound->entries[(size_t) sampleIndex].bpm / hostTempo);
    source->setSpeed (1.0 / sound->speedFactor);

    if (voiceMode == QFVoiceMode::legato)
        startGlide();
    startEnvelope();
}

QFSamplerVoiceMPEBackend& QFSamplerVoice::chooseSource()
{
    if (sound->repitchMode.load() != QFRepitchMode::repitch)
        return *resamplingSource;

    repitchingSource->setFormant (sound->formantMode.load() == QFFormantMode::formantB);
    return *repitchingSource;
}

void QFSamplerVoice::startGlide()
{
    glide.reset ((int) std::floor ((double) parameters->glide.getTyped() * getSampleRate()));
    glide.setCurrentAndTargetValue (computePitchRatio());
}

void QFSamplerVoice::startEnvelope()
{
    const auto& p = *parameters;
    envelope.setSampleRate (getSampleRate());
    envelope.setParameters ({ p.attack.getTyped() * maxAttackSeconds,
                              p.decay.getTyped() * decayRangeSeconds + minDecaySeconds,
                              p.sustain.getTyped(),
                              p.release.getTyped() * releaseRangeSeconds + minReleaseSeconds });
    envelope.reset();
    envelope.noteOn();
}

void QFSamplerVoice::stopNote (float, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);
    if (allowTailOff)
    {
        envelope.noteOff();
        return;
    }

    envelope.reset();
    endVoice();
}

void QFSamplerVoice::endVoice()
{
    if (source != nullptr)
        source->endNote();
    playing = false;
    envelopeLevel = 0.0f;
    clearCurrentNote();
    sound = nullptr;
    parameters->dropConnections();
}

//==================================================================================================
double QFSamplerVoice::computePitchRatio() const
{
    // wheel x fine x 2^(semitones / 12), as one power of two.
    const auto& p = *parameters;
    const double fineSemitones = (double) p.fineTune.getTyped() * semitonesPerOctave / centsPerOctave;
    const double wheelSemitones = pitchWheelRange * (2.0 * pitchWheel / maxPitchWheel - 1.0);
    const int semitones = noteNumber + p.transpose.getTyped() + p.getOctaveSemitones() + legatoOffset
                          + sound->tune.load() - sound->rootNote.load();
    return semitonesToRatio (wheelSemitones + fineSemitones + semitones);
}

double QFSamplerVoice::nextChunkPitch (int chunkLength)
{
    const auto ratio = computePitchRatio();
    if (voiceMode != QFVoiceMode::legato)
        return ratio;

    glide.setTargetValue (ratio);
    const auto gliding = glide.getCurrentValue();
    glide.skip (chunkLength);
    return gliding;
}

void QFSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const juce::ScopedLock sl (lock);
    if (sound == nullptr || source == nullptr)
        return;

    if (sound->tempoSync && hostTempo > 0.0)
        source->setTimeRatio (sound->entries[(size_t) sampleIndex].bpm / hostTempo);

    for (int done = 0; done < numSamples && playing && isVoiceActive();)
    {
        const int length = std::min (chunkSize, numSamples - done);
        source->setPitch (nextChunkPitch (length));
        renderChunk (output, startSample + done, length);
        done += length;

        if (! envelope.isActive() || ! source->isPlaying())
            endVoice();
    }
}

void QFSamplerVoice::renderChunk (juce::AudioBuffer<float>& output, int start, int length)
{
    source->renderNextBlock (juce::AudioSourceChannelInfo (&voiceBuffer, 0, length));
    applyEnvelope (length);

    const float gain = velocity * (float) sound->volume.load() / fullVolume;
    const float pan = sound->pan.load();
    for (int channel = 0; channel < std::min (output.getNumChannels(), QFSamplerVoiceMPEBackend::numChannels); ++channel)
        output.addFrom (channel, start, voiceBuffer, channel, 0, length, gain * panGain (pan, channel));
}

void QFSamplerVoice::applyEnvelope (int length)
{
    auto* left = voiceBuffer.getWritePointer (0);
    auto* right = voiceBuffer.getWritePointer (1);
    for (int i = 0; i < length; ++i)
    {
        envelopeLevel = envelope.getNextSample();
        left[i] *= envelopeLevel;
        right[i] *= envelopeLevel;
    }
}
