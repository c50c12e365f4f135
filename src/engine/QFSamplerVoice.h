#pragma once

#include "core/QFConstants.h"
#include "core/QFLargePageObject.h"
#include "core/QFVoiceMode.h"
#include "engine/QFPitchRatioCache.h"
#include "engine/QFSamplerVoicePlayback.h"
#include "engine/QFVoiceParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class QFSamplerSound;
class QFSamplerVoiceMPEBackend;

/** One voice of a layer's plain synthesiser: plays one QFSamplerSound through a playback source in
    pieces of 32 samples, with the pitch of the note, the layer's transpose, octave and fine tune,
    the sound's tune and root note, the pitch wheel and a legato offset (gliding in legato mode),
    an ADSR envelope, the note's velocity, the sound's volume and a balance pan.

    The synthesiser assigns the sound and the note's context (assign) before it starts the voice.
    Transpose, octave, fine tune, the wheel and the sound's tune are read for every render call, so their
    changes act on sounding notes; the envelope times and the glide length are taken at the note
    start. The playback (sources, envelope, glide, chunked rendering) is shared with the MPE voice. */
class QFSamplerVoice : public juce::SynthesiserVoice, public QFLargePageObject, private QFSamplerVoicePlayback::Pitch
{
public:
    static constexpr int centrePitchWheel = QFConstants::pitchWheelCentre;
    static constexpr int maxPitchWheel = 16383;
    static constexpr int defaultPitchWheelRange = 2;
    static constexpr float releaseRangeSeconds = QFSamplerVoicePlayback::releaseRangeSeconds;
    static constexpr float minReleaseSeconds = QFSamplerVoicePlayback::minReleaseSeconds;
    /** The sound's volume is a percentage. */
    static constexpr float fullVolume = 100.0f;

    /** chunkBuffer: see QFSamplerVoicePlayback. */
    explicit QFSamplerVoice (QFSamplerVoicePlayback::ChunkBuffer& chunkBuffer);
    ~QFSamplerVoice() override;

    /** Message thread, while the voice is silent: prepares the envelope and both playback sources
        for the rate (the sources allocate here, once per rate). */
    void setCurrentPlaybackSampleRate (double newRate) override;
    /** Message thread: see QFSamplerVoicePlayback::makeSources. */
    void makeSources() { playback.makeSources(); }

    /** Audio thread, before the synthesiser starts the voice: what the note plays and in which
        context. A voice that still sounds (a stolen one) must be stopped first. */
    void assign (QFSamplerSound& soundToPlay, int channel, QFVoiceMode mode, double tempo, int wheelRange);
    /** The play head's tempo, refreshed before every block. */
    void setHostTempo (double tempo) noexcept { playback.setHostTempo (tempo); }
    /** Legato: the sounding note takes the pitch of another key. */
    void retarget (int note) noexcept { legatoOffset = note - noteNumber; }

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*,
                    int currentPitchWheelPosition) override;
    void stopNote (float noteOffVelocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override { pitchWheel = newPitchWheelValue; }
    void controllerMoved (int, int) override {}
    /** Adds the voice's sound into output; the voice ends when its envelope or its sample ends. */
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    /** The same, leaving a shifted note's call to batch: it then reaches output through
        finishDeferred, after the batch has run. */
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                          qfl::RealtimeWorkers::Batch& batch);
    bool isDeferred() const noexcept { return playback.isDeferred(); }
    /** After the batch has run: adds the deferred call into its output; the voice ends when its
        note has. */
    void finishDeferred();

    /** The pitch ratio of the note as it sounds now, before any glide. */
    double computePitchRatio() const override;

    QFSamplerSound* getSound() const noexcept { return sound; }
    int getMidiChannel() const noexcept { return midiChannel; }
    int getNoteNumber() const noexcept { return noteNumber; }
    /** The key the voice answers: its note plus the legato offset. */
    int getSoundingKey() const noexcept { return noteNumber + legatoOffset; }
    float getEnvelopeLevel() const noexcept { return playback.getEnvelopeLevel(); }
    /** The source of the current or last note; null before the first note. */
    const QFSamplerVoiceMPEBackend* getSource() const noexcept { return playback.getSource(); }
    QFVoiceParameters& getParameters() noexcept { return *parameters; }
    /** The voice takes no lock of its own: its owner serialises every call on it. A synthesiser's
        pool voices are called under the synthesiser's lock; the preview voice, which the message
        thread starts and stops while the audio thread renders it, under this one, which its callers
        hold. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples, qfl::RealtimeWorkers::Batch* batch);
    void endVoice();

    QFSamplerVoicePlayback playback;
    QFSamplerSound* sound = nullptr;
    int midiChannel = 0;
    int noteNumber = 60;
    float velocity = 0.0f;
    QFVoiceMode voiceMode = QFVoiceMode::poly;
    int pitchWheelRange = defaultPitchWheelRange;
    int pitchWheel = centrePitchWheel;
    int legatoOffset = 0;
    juce::CriticalSection lock;
    std::unique_ptr<QFVoiceParameters> parameters;
    // Asked at every render call; filled from const computePitchRatio.
    mutable QFPitchRatioCache pitchRatio;

    JUCE_DECLARE_NON_COPYABLE (QFSamplerVoice)
};
