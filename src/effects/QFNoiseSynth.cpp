/*
 * Plays one voice from MIDI messages and tracks what holds it: its key, the sustain pedal and the
 * sostenuto pedal. handleMessage first settles whether the voice sounds on the message's channel,
 * which keeps releases and pedals of other channels away from it. Key and pedal changes end in
 * releaseUnlessHeld, which starts the release when nothing holds the note.
 */
#include "effects/QFNoiseSynth.h"

namespace
{
constexpr float fullVelocity = 1.0f;
constexpr juce::uint8 firstSystemStatus = 0xf0;
} // namespace

QFNoiseSynth::QFNoiseSynth (const QFNoiseSound& firstRecording)
{
    voice = static_cast<QFNoiseVoice*> (addVoice (new QFNoiseVoice()));
    // A sound of its own, so that setting volume and tune leaves the shared recording untouched.
    auto* first = new QFNoiseSound();
    first->shareRecordingOf (firstRecording);
    sound = static_cast<QFNoiseSound*> (addSound (first));
}

QFNoiseSynth::~QFNoiseSynth() = default;

void QFNoiseSynth::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    renderVoices (buffer, startSample, numSamples);
}

void QFNoiseSynth::stopVoiceAtOnce()
{
    if (voice->isVoiceActive())
        stopVoice (voice, 0.0f, false);
}

void QFNoiseSynth::handleMessage (const juce::MidiMessage& message)
{
    // System messages carry no channel, so they are dropped before the channel is read.
    if (message.getRawDataSize() < 1 || message.getRawData()[0] >= firstSystemStatus)
        return;

    const int channel = message.getChannel();
    if (channel < 1 || channel > numMidiChannels)
        return;

    const bool playing = voice->isVoiceActive() && voice->isPlayingChannel (channel);
    if (message.isNoteOn())
        startNoise (channel, message.getNoteNumber());
    else if (message.isNoteOff())
        keyReleased (message.getNoteNumber(), playing);
    else if (message.isController())
        controllerChanged (channel, message.getControllerNumber(), message.getControllerValue(), playing);
}

void QFNoiseSynth::startNoise (int channel, int noteNumber)
{
    // The framework's start: a sounding voice stops without tail and starts again from the top.
    startVoice (voice, sound, channel, noteNumber, fullVelocity);
    // The framework's own pedal record is not fed by handleMessage. This must follow the start, so
    // that a pedal pressed before the note holds it.
    voice->setSustainPedalDown (isSustainPedalDown (channel));
}

void QFNoiseSynth::keyReleased (int noteNumber, bool playing)
{
    // After note 60 is replaced by 64, the late note-off of 60 must not release 64.
    if (! playing || voice->getCurrentlyPlayingNote() != noteNumber)
        return;
    voice->setKeyDown (false);
    releaseUnlessHeld();
}

void QFNoiseSynth::controllerChanged (int channel, int number, int value, bool playing)
{
    // 63 counts as up, 64 as down.
    const bool down = value >= pedalDownFrom;
    switch (number)
    {
        case allNotesOffController:
        case allSoundOffController:
            // Cleared even while nothing sounds; otherwise the next note on this channel would
            // still be held. Controller 123 then lets the release play, 120 cuts the voice at
            // once.
            sustainPedalDown[(size_t) channel - 1] = false;
            if (playing)
                stopVoice (voice, 0.0f, number == allNotesOffController);
            break;
        case sustainController:
            sustainPedalChanged (channel, down, playing);
            break;
        case sostenutoController:
            sostenutoPedalChanged (down, playing);
            break;
        default:
            break;
    }
}

void QFNoiseSynth::sustainPedalChanged (int channel, bool down, bool playing)
{
    // Stored before the check, so a later note on this channel finds the pedal's state.
    sustainPedalDown[(size_t) channel - 1] = down;
    if (! playing)
        return;
    voice->setSustainPedalDown (down);
    releaseUnlessHeld();
}

void QFNoiseSynth::sostenutoPedalChanged (bool down, bool playing)
{
    // Nothing is kept for later notes: this pedal's state lives in the voice alone.
    if (! playing)
        return;
    // Sostenuto catches only a key that is down when the pedal goes down.
    if (! down || voice->isKeyDown())
        voice->setSostenutoPedalDown (down);
    releaseUnlessHeld();
}

void QFNoiseSynth::releaseUnlessHeld()
{
    if (! voice->isKeyDown() && ! voice->isSustainPedalDown() && ! voice->isSostenutoPedalDown())
        stopVoice (voice, 0.0f, true);
}
