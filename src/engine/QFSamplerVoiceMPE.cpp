/*
 * Plays MPE notes through the shared playback and feeds their expression to the voice's
 * parameters. The assigned sound and the base class's currentlyPlayingNote are the state the
 * methods share: assign must come before noteStarted, the change callbacks copy single dimensions
 * of the note into the parameters, and rendering asks computePitchRatio for the pitch. Refusals,
 * hard stops and finished playback all meet in endVoice, which clears both the sound and the note.
 */
#include "engine/QFSamplerVoiceMPE.h"

#include "core/QFConstants.h"

#include "engine/QFSamplerSound.h"

namespace
{
constexpr int numMidiChannels = QFConstants::numMidiChannels;
constexpr int numMidiNotes = QFConstants::numMidiNotes;

/** A note the voice may play: on a MIDI channel and a key that exist. */
bool isPlayable (const juce::MPENote& note) noexcept
{
    // The first test lets channel 0 through, which is what a cleared note carries, hence the
    // separate check above zero.
    return juce::isPositiveAndNotGreaterThan (note.midiChannel, numMidiChannels) && note.midiChannel > 0
           && juce::isPositiveAndBelow ((int) note.initialNote, numMidiNotes);
}
} // namespace

QFSamplerVoiceMPE::QFSamplerVoiceMPE (QFSamplerVoicePlayback::ChunkBuffer& chunkBuffer)
    : playback (chunkBuffer), parameters (std::make_unique<QFVoiceParameters>())
{
}

QFSamplerVoiceMPE::~QFSamplerVoiceMPE() = default;

void QFSamplerVoiceMPE::setCurrentSampleRate (double newRate)
{
    juce::MPESynthesiserVoice::setCurrentSampleRate (newRate);
    playback.prepare (newRate);
}

void QFSamplerVoiceMPE::assign (QFSamplerSound& soundToPlay, QFVoiceMode mode, double tempo)
{
    sound = &soundToPlay;
    voiceMode = mode;
    playback.setHostTempo (tempo);
}

//==================================================================================================
void QFSamplerVoiceMPE::noteStarted()
{
    const auto& note = currentlyPlayingNote;
    // note refers to currentlyPlayingNote, which endVoice resets, so nothing may read it after a
    // refusal.
    if (sound == nullptr || sound->entries.empty() || ! sound->appliesToNote (note.initialNote))
    {
        // Refused: the voice must not stay marked as playing a note it never sounds.
        endVoice();
        return;
    }

    noteNumber = note.initialNote;
    // Fixed for the whole note, so a volume change is heard from the next start on; full velocity
    // at volume 50 gives 0.5.
    gain = (float) note.noteOnVelocity.as14BitInt() / max14BitValue * (float) sound->volume.load() / fullVolume;
    playback.start (*sound, getSampleRate(), *parameters, voiceMode == QFVoiceMode::legato, computePitchRatio());

    parameters->strike.setValue (sevenBitOf (note.noteOnVelocity));
    // The parameters outlive single notes, so lift goes back to neutral here and stays there until
    // the key is released.
    parameters->lift.setValue ((float) neutralLift / max7BitValue);
    followExpression();
}

// Legato: playback is not restarted, so the sound, gain and strike of the first note stay, while
// pitch and expression follow the new one.
void QFSamplerVoiceMPE::retarget (const juce::MPENote& newNote)
{
    currentlyPlayingNote = newNote;
    noteNumber = newNote.initialNote;
    followExpression();
}

// Pushes all three dimensions at once, since a started or swapped-in note already holds values for
// which no change callback arrives.
void QFSamplerVoiceMPE::followExpression()
{
    notePressureChanged();
    notePitchbendChanged();
    noteTimbreChanged();
}

void QFSamplerVoiceMPE::notePressureChanged()
{
    parameters->pressure.setValue (sevenBitOf (currentlyPlayingNote.pressure));
}

void QFSamplerVoiceMPE::notePitchbendChanged()
{
    // This is the raw bend position for the parameter; the pitch itself follows
    // totalPitchbendInSemitones in computePitchRatio.
    parameters->bend.setValue ((float) currentlyPlayingNote.pitchbend.as14BitInt() / max14BitValue);
}

void QFSamplerVoiceMPE::noteTimbreChanged()
{
    parameters->timbre.setValue (sevenBitOf (currentlyPlayingNote.timbre));
}

void QFSamplerVoiceMPE::noteKeyStateChanged()
{
    const auto keyState = currentlyPlayingNote.keyState;
    // In both states the key is up (sustained means only the pedal holds the note), so the
    // note-off velocity is known.
    if (keyState == juce::MPENote::off || keyState == juce::MPENote::sustained)
        setLiftFromNoteOff();
}

void QFSamplerVoiceMPE::setLiftFromNoteOff()
{
    parameters->lift.setValue (sevenBitOf (currentlyPlayingNote.noteOffVelocity));
}

void QFSamplerVoiceMPE::noteStopped (bool allowTailOff)
{
    if (! allowTailOff)
    {
        endVoice();
        return;
    }

    playback.release();
    // A voice can be told to stop while its key is still down; it then has no note-off velocity
    // yet, and lift keeps its value.
    if (sound != nullptr && currentlyPlayingNote.keyState == juce::MPENote::off)
        setLiftFromNoteOff();
}

void QFSamplerVoiceMPE::stopNow()
{
    endVoice();
}

void QFSamplerVoiceMPE::endVoice()
{
    playback.stop();
    // The cleared note fails isPlayable, so render does nothing until another note starts.
    clearCurrentNote();
    sound = nullptr;
    parameters->dropConnections();
}

//==================================================================================================
double QFSamplerVoiceMPE::computePitchRatio() const
{
    // No legato offset: a legato note changes the note itself.
    return pitchRatio.ratioFor (
        QFPitchRatioCache::inputsOf (noteNumber + currentlyPlayingNote.totalPitchbendInSemitones, *parameters, *sound));
}

void QFSamplerVoiceMPE::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    render (output, startSample, numSamples, nullptr);
}

void QFSamplerVoiceMPE::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                         qfl::RealtimeWorkers::Batch& batch)
{
    render (output, startSample, numSamples, &batch);
}

void QFSamplerVoiceMPE::render (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                qfl::RealtimeWorkers::Batch* batch)
{
    // computePitchRatio dereferences the sound unchecked, so playback may only be run past this
    // test.
    if (sound == nullptr || ! isPlayable (currentlyPlayingNote))
        return;

    if (! playback.render (*sound, *this, gain, output, startSample, numSamples, batch))
        endVoice();
}

void QFSamplerVoiceMPE::finishDeferred()
{
    if (! playback.finishDeferred())
        endVoice();
}
