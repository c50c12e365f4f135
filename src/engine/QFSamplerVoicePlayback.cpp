#include "engine/QFSamplerVoicePlayback.h"

#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "engine/QFVoiceParameters.h"

#include <algorithm>
#include <cmath>

QFSamplerVoicePlayback::QFSamplerVoicePlayback (ChunkBuffer& sharedChunkBuffer) : chunkBuffer (sharedChunkBuffer.get())
{
}

QFSamplerVoicePlayback::~QFSamplerVoicePlayback() = default;

void QFSamplerVoicePlayback::prepare (double sampleRate)
{
    if (sampleRate <= 0.0 || sampleRate == preparedRate)
        return;

    if (hasSources())
        prepareSources (sampleRate);
    envelope.setSampleRate (sampleRate);
    preparedRate = sampleRate;
}

void QFSamplerVoicePlayback::makeSources()
{
    if (hasSources())
        return;

    auto resampling = std::make_unique<QFSamplerVoiceMPEBackendResampling>();
    repitchingSource = std::make_unique<QFSamplerVoiceMPEBackendRepitching> (false);
    resamplingSource = std::move (resampling);
    if (preparedRate > 0.0)
        prepareSources (preparedRate);
}

void QFSamplerVoicePlayback::prepareSources (double sampleRate)
{
    resamplingSource->prepareResources (sampleRate);
    repitchingSource->prepareResources (sampleRate);
}

//==================================================================================================
void QFSamplerVoicePlayback::start (QFSamplerSound& sound, double sampleRate, const QFVoiceParameters& parameters,
                                    bool glides, double startPitch)
{
    envelopeLevel = 0.0f;
    playing = hasSources();
    jassert (playing); // a sound reached a voice of a layer whose voices were never readied
    if (! playing)
    {
        source = nullptr;
        return;
    }
    auto& chosen = chooseSource (sound);
    // A note that moves to the other source gives back what the last one held (its shifter).
    if (source != nullptr && source != &chosen)
        source->endNote();
    source = &chosen;
    gliding = glides;
    sampleIndex = std::clamp (sound.playingSample.load(), 0, (int) sound.entries.size() - 1);

    source->prepare (&sound, sampleIndex, sourceBlockSize, sampleRate);
    if (source == repitchingSource.get() && ! repitchingSource->isShifting())
    {
        // No shifter was free (more shifted notes sound than the pool allows): the note plays
        // resampled at its pitch, through the source that costs a quarter as much.
        repitchingSource->endNote();
        source = resamplingSource.get();
        source->prepare (&sound, sampleIndex, sourceBlockSize, sampleRate);
    }
    followHostTempo (sound);
    source->setSpeed (1.0 / sound.speedFactor);

    if (gliding)
    {
        glide.reset ((int) std::floor ((double) parameters.glide.getTyped() * sampleRate));
        glide.setCurrentAndTargetValue (startPitch);
    }
    startEnvelope (sampleRate, parameters);
}

QFSamplerVoiceMPEBackend& QFSamplerVoicePlayback::chooseSource (const QFSamplerSound& sound)
{
    // A worker still ending a stopped note's shifter start keeps the source for the rest of one
    // pull; in real time the new note then plays resampled.
    if (sound.repitchMode.load() != QFRepitchMode::repitch || ! repitchingSource->isFreeFor (sound))
        return *resamplingSource;

    repitchingSource->setFormant (sound.formantMode.load() == QFFormantMode::formantB);
    return *repitchingSource;
}

void QFSamplerVoicePlayback::followHostTempo (const QFSamplerSound& sound)
{
    if (sound.tempoSync && hostTempo > 0.0)
        source->setTimeRatio (sound.entries[(size_t) sampleIndex].bpm / hostTempo);
}

void QFSamplerVoicePlayback::startEnvelope (double sampleRate, const QFVoiceParameters& p)
{
    envelope.setSampleRate (sampleRate);
    envelope.setParameters ({ p.attack.getTyped() * maxAttackSeconds,
                              p.decay.getTyped() * decayRangeSeconds + minDecaySeconds, p.sustain.getTyped(),
                              p.release.getTyped() * releaseRangeSeconds + minReleaseSeconds });
    envelope.reset();
    envelope.noteOn();
}

void QFSamplerVoicePlayback::release() noexcept
{
    envelope.noteOff();
}

void QFSamplerVoicePlayback::stop() noexcept
{
    // Hands a prepared shifter back at once, for the next note of any voice.
    if (source != nullptr)
        source->endNote();
    envelope.reset();
    playing = false;
    envelopeLevel = 0.0f;
}

//==================================================================================================
bool QFSamplerVoicePlayback::render (const QFSamplerSound& sound, const Pitch& pitch, float gain,
                                     juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (source == nullptr || ! playing)
        return false;

    followHostTempo (sound);
    // The tuning, the wheel and the modulation only move between calls (at MIDI events and
    // sub-block ends), so the pitch is the same for every chunk of this call; a glide still moves
    // on from chunk to chunk.
    const double ratio = pitch.computePitchRatio();
    const float pan = sound.pan.load();
    const float channelGains[] = { gain * panGain (pan, 0), gain * panGain (pan, 1) };
    // A shifted note waits, silent and with its envelope held, until its start is ready.
    if (source->awaitsStart (numSamples, gliding ? glide.getCurrentValue() : ratio))
        return true;
    const int pieceLength = ! gliding && source->playsOnThrough (numSamples) ? longestPiece : chunkSize;
    for (int done = 0; done < numSamples;)
    {
        const int length = std::min (pieceLength, numSamples - done);
        source->setPitch (nextChunkPitch (ratio, length));
        renderChunk (channelGains, output, startSample + done, length);
        done += length;

        if (! envelope.isActive() || ! source->isPlaying())
        {
            playing = false;
            return false;
        }
    }
    return true;
}

double QFSamplerVoicePlayback::nextChunkPitch (double ratio, int chunkLength)
{
    if (! gliding)
        return ratio;

    glide.setTargetValue (ratio);
    const auto current = glide.getCurrentValue();
    glide.skip (chunkLength);
    return current;
}

void QFSamplerVoicePlayback::renderChunk (const float* channelGains, juce::AudioBuffer<float>& output, int start,
                                          int length)
{
    source->renderNextBlock (juce::AudioSourceChannelInfo (&chunkBuffer, 0, length));
    applyEnvelope (length);

    for (int channel = 0; channel < std::min (output.getNumChannels(), QFSamplerVoiceMPEBackend::numChannels);
         ++channel)
        output.addFrom (channel, start, chunkBuffer, channel, 0, length, channelGains[channel]);
}

void QFSamplerVoicePlayback::applyEnvelope (int length)
{
    // The framework's pass multiplies a chunk in sustain by the level at once, and otherwise goes
    // sample by sample as a loop here would. The last sample is taken alone, for the level the
    // chunk ends on.
    const int last = length - 1;
    envelope.applyEnvelopeToBuffer (chunkBuffer, 0, last);
    const auto level = envelope.getNextSample();
    chunkBuffer.getWritePointer (0)[last] *= level;
    chunkBuffer.getWritePointer (1)[last] *= level;
    envelopeLevel = level;
}

float QFSamplerVoicePlayback::panGain (float pan, int channel) noexcept
{
    const bool leftChannel = channel == 0;
    if (leftChannel ? pan <= 0.0f : pan >= 0.0f)
        return 1.0f;
    return 1.0f - std::abs (pan);
}
