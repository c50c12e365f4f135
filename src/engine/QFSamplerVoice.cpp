/*
 * Turns the synthesiser's note and render calls into calls on the shared playback. A note runs
 * through assign, startNote and the render calls to endVoice, which is reached from a refused
 * start, a stop without tail or a playback that reports its end. startNote ignores its own sound
 * argument and plays what assign stored; endVoice clears that pointer, so each note needs a fresh
 * assign.
 */
#include "engine/QFSamplerVoice.h"

#include "engine/QFSamplerSound.h"

QFSamplerVoice::QFSamplerVoice (QFSamplerVoicePlayback::ChunkBuffer& chunkBuffer)
    : playback (chunkBuffer), parameters (std::make_unique<QFVoiceParameters>())
{
}

QFSamplerVoice::~QFSamplerVoice() = default;

void QFSamplerVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);
    playback.prepare (newRate);
}

void QFSamplerVoice::assign (QFSamplerSound& soundToPlay, int channel, QFVoiceMode mode, double tempo, int wheelRange)
{
    sound = &soundToPlay;
    midiChannel = channel;
    voiceMode = mode;
    playback.setHostTempo (tempo);
    pitchWheelRange = wheelRange;
}

//==================================================================================================
void QFSamplerVoice::startNote (int note, float noteVelocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    if (sound == nullptr || sound->entries.empty() || ! sound->appliesToNote (note))
    {
        // Refused: the voice must not stay marked as playing a note it never sounds.
        endVoice();
        return;
    }

    // The pitch fields must be set before playback.start, because computePitchRatio reads them for
    // the starting pitch; an offset left from an earlier legato note would transpose this one.
    noteNumber = note;
    velocity = noteVelocity;
    legatoOffset = 0;
    pitchWheel = currentPitchWheelPosition;
    playback.start (*sound, getSampleRate(), *parameters, voiceMode == QFVoiceMode::legato, computePitchRatio());
}

void QFSamplerVoice::stopNote (float, bool allowTailOff)
{
    // A release keeps the sound assigned, so rendering goes on until playback reports the end.
    if (allowTailOff)
        playback.release();
    else
        endVoice();
}

void QFSamplerVoice::endVoice()
{
    playback.stop();
    clearCurrentNote();
    sound = nullptr;
    parameters->dropConnections();
}

//==================================================================================================
double QFSamplerVoice::computePitchRatio() const
{
    // Maps the wheel's 0..16383 to -1..1 times the range: with a range of 2, 0 gives -2 semitones,
    // 12288 about +1 and 16383 +2.
    const double wheelSemitones = pitchWheelRange * (2.0 * pitchWheel / maxPitchWheel - 1.0);
    return pitchRatio.ratioFor (
        QFPitchRatioCache::inputsOf (noteNumber + legatoOffset + wheelSemitones, *parameters, *sound));
}

void QFSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    render (output, startSample, numSamples, nullptr);
}

void QFSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                      qfl::RealtimeWorkers::Batch& batch)
{
    render (output, startSample, numSamples, &batch);
}

void QFSamplerVoice::render (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                             qfl::RealtimeWorkers::Batch* batch)
{
    if (sound == nullptr || ! isVoiceActive())
        return;

    // The volume is read at each call, so its changes reach sounding notes: velocity 0.8 at volume
    // 50 gives 0.4.
    const float gain = velocity * (float) sound->volume.load() / fullVolume;
    if (! playback.render (*sound, *this, gain, output, startSample, numSamples, batch))
        endVoice();
}

void QFSamplerVoice::finishDeferred()
{
    if (! playback.finishDeferred())
        endVoice();
}
