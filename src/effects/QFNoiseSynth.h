#pragma once

#include "core/QFConstants.h"
#include "effects/QFNoiseSound.h"
#include "effects/QFNoiseVoice.h"

#include <array>

/** The synthesiser of one noise effect instance: one voice and one sound. It reads notes and the
    pedal and all-off controllers itself (handleMessage) instead of through the framework's MIDI
    handling, and keeps a sustain pedal state per MIDI channel. Audio thread, apart from building. */
class QFNoiseSynth : public juce::Synthesiser
{
public:
    static constexpr int numMidiChannels = QFConstants::numMidiChannels;
    static constexpr int sustainController = 64;
    static constexpr int sostenutoController = 66;
    static constexpr int allSoundOffController = 120;
    static constexpr int allNotesOffController = 123;
    static constexpr int pedalDownFrom = 64;

    /** Starts with a sound that shares the given recording. */
    explicit QFNoiseSynth (const QFNoiseSound& firstRecording);
    ~QFNoiseSynth() override;

    /** A note or controller for the voice; other messages are ignored. */
    void handleMessage (const juce::MidiMessage& message);
    /** Adds the voice's output to the range of the buffer. */
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** Silences the voice at once, without tail. */
    void stopVoiceAtOnce();
    void releaseAllPedals() noexcept { sustainPedalDown.fill (false); }

    QFNoiseVoice& getVoice() noexcept { return *voice; }
    const QFNoiseVoice& getVoice() const noexcept { return *voice; }
    QFNoiseSound& getSound() noexcept { return *sound; }

private:
    bool isSustainPedalDown (int midiChannel) const noexcept { return sustainPedalDown[(size_t) midiChannel - 1]; }
    void startNoise (int channel, int noteNumber);
    void keyReleased (int noteNumber, bool playing);
    void controllerChanged (int channel, int number, int value, bool playing);
    void sustainPedalChanged (int channel, bool down, bool playing);
    void sostenutoPedalChanged (bool down, bool playing);
    /** Releases the voice once neither its key nor a pedal holds it. */
    void releaseUnlessHeld();

    // Owned by the base class's voice and sound lists.
    QFNoiseVoice* voice = nullptr;
    QFNoiseSound* sound = nullptr;
    std::array<bool, numMidiChannels> sustainPedalDown {};
};
