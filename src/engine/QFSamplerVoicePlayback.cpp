#include "engine/QFSamplerVoicePlayback.h"

#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "engine/QFVoiceParameters.h"

#include <algorithm>
#include <chrono>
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
    lane = std::make_unique<ChunkBuffer> (ChunkBuffer::unwritten);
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
        // No shifter the budget allows was free: the note plays resampled at its pitch, through
        // the source that costs a quarter as much.
        repitchingSource->endNote();
        source = resamplingSource.get();
        source->prepare (&sound, sampleIndex, sourceBlockSize, sampleRate);
    }
    noteOutcome (sound);
    followHostTempo (sound);
    source->setSpeed (1.0 / sound.speedFactor);

    if (gliding)
    {
        glide.reset ((int) std::floor ((double) parameters.glide.getTyped() * sampleRate));
        glide.setCurrentAndTargetValue (startPitch);
    }
    startEnvelope (sampleRate, parameters);
}

void QFSamplerVoicePlayback::noteOutcome (const QFSamplerSound& sound) const noexcept
{
    if (sound.repitchMode.load() != QFRepitchMode::repitch)
        return;
    const int quality = source->getShiftQuality();
    QFShiftedStreamBudget::noteStart (quality == ztxQualityFine   ? QFShiftedStreamBudget::Outcome::fine
                                      : quality == ztxQualityFast ? QFShiftedStreamBudget::Outcome::fast
                                                                  : QFShiftedStreamBudget::Outcome::resampled);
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
                                     juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                     qfl::RealtimeWorkers::Batch* batch)
{
    deferred = false;
    if (source == nullptr || ! playing)
        return false;

    followHostTempo (sound);
    // The tuning, the wheel and the modulation only move between calls (at MIDI events and
    // sub-block ends), so the pitch is the same for every chunk of this call; a glide still moves
    // on from chunk to chunk.
    call = {};
    call.ratio = pitch.computePitchRatio();
    const float pan = sound.pan.load();
    for (int channel = 0; channel < QFSamplerVoiceMPEBackend::numChannels; ++channel)
        call.channelGains[channel] = gain * panGain (pan, channel);
    // A shifted note waits, silent and with its envelope held, until its start is ready.
    if (source->awaitsStart (numSamples, gliding ? glide.getCurrentValue() : call.ratio))
        return true;
    call.output = &output;
    call.startSample = startSample;
    call.numSamples = numSamples;
    call.pieceLength = ! gliding && source->playsOnThrough (numSamples) ? longestPiece : chunkSize;

    if (batch != nullptr && source->getShiftQuality() != 0 && numSamples <= longestPiece)
    {
        deferred = true;
        batch->add (*this);
        return true;
    }

    for (int done = 0; done < numSamples && call.stillPlaying;)
    {
        const int length = std::min (longestPiece, numSamples - done);
        renderTimedChunks (call, chunkBuffer, length);
        addInto (call, chunkBuffer, done, length);
        done += length;
    }
    return call.stillPlaying;
}

void QFSamplerVoicePlayback::runTask() noexcept
{
    renderTimedChunks (call, lane->get(), call.numSamples);
}

bool QFSamplerVoicePlayback::finishDeferred()
{
    jassert (deferred);
    deferred = false;
    addInto (call, lane->get(), 0, call.numSamples);
    return call.stillPlaying;
}

bool QFSamplerVoicePlayback::renderTimedChunks (Call& thisCall, juce::AudioBuffer<float>& target, int length)
{
    const int quality = source->getShiftQuality();
    if (quality == 0)
        return renderChunks (thisCall, target, length);

    // A call that makes the note's start is mostly the start's time, which the start budget
    // measures: taken for the stream's, a burst of notes would make every stream look dearer and
    // send the next notes to the fast shifter.
    const bool measured = ! source->makesItsStartInNextRender();
    const auto began = std::chrono::steady_clock::now();
    const bool stillPlaying = renderChunks (thisCall, target, length);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    if (measured)
        QFShiftedStreamBudget::noteRenderTime (quality, took.count(), length, preparedRate);
    return stillPlaying;
}

bool QFSamplerVoicePlayback::renderChunks (Call& thisCall, juce::AudioBuffer<float>& target, int length)
{
    int done = 0;
    while (done < length)
    {
        const int piece = std::min (thisCall.pieceLength, length - done);
        source->setPitch (nextChunkPitch (thisCall.ratio, piece));
        source->renderNextBlock (juce::AudioSourceChannelInfo (&target, done, piece));
        applyEnvelope (target, done, piece);
        done += piece;

        if (! envelope.isActive() || ! source->isPlaying())
        {
            playing = false;
            thisCall.stillPlaying = false;
            break;
        }
    }
    for (int channel = 0; channel < QFSamplerVoiceMPEBackend::numChannels; ++channel)
    {
        auto* samples = target.getWritePointer (channel);
        juce::FloatVectorOperations::multiply (samples, thisCall.channelGains[channel], done);
        std::fill (samples + done, samples + length, 0.0f);
    }
    return thisCall.stillPlaying;
}

void QFSamplerVoicePlayback::addInto (const Call& thisCall, const juce::AudioBuffer<float>& target, int offset,
                                      int length)
{
    auto& output = *thisCall.output;
    for (int channel = 0; channel < std::min (output.getNumChannels(), QFSamplerVoiceMPEBackend::numChannels);
         ++channel)
        // A silent side stays as it was (a cleared buffer keeps its mark).
        if (thisCall.channelGains[channel] != 0.0f)
            output.addFrom (channel, thisCall.startSample + offset, target, channel, 0, length);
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

void QFSamplerVoicePlayback::applyEnvelope (juce::AudioBuffer<float>& target, int start, int length)
{
    // The framework's pass multiplies a chunk in sustain by the level at once, and otherwise goes
    // sample by sample as a loop here would. The last sample is taken alone, for the level the
    // chunk ends on.
    const int last = start + length - 1;
    envelope.applyEnvelopeToBuffer (target, start, length - 1);
    const auto level = envelope.getNextSample();
    target.getWritePointer (0)[last] *= level;
    target.getWritePointer (1)[last] *= level;
    envelopeLevel = level;
}

float QFSamplerVoicePlayback::panGain (float pan, int channel) noexcept
{
    const bool leftChannel = channel == 0;
    if (leftChannel ? pan <= 0.0f : pan >= 0.0f)
        return 1.0f;
    return 1.0f - std::abs (pan);
}
