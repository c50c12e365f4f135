#pragma once

#include "core/QFLargePageObject.h"
#include "core/QFVoiceMode.h"
#include "engine/QFPitchRatioCache.h"
#include "engine/QFSamplerVoicePlayback.h"
#include "engine/QFVoiceParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class QFSamplerSound;
class QFSamplerVoiceMPEBackend;

/** One voice of a layer's MPE synthesiser. It plays like the plain voice (same playback sources,
    envelope, glide, gain and pan), with these differences: the pitch bends by the note's own total
    pitch bend instead of a channel's wheel, the gain comes from the note's 14-bit velocity, there
    is no legato offset (a legato note replaces the voice's note as a whole), and the note's
    expression drives five per-note modulation sources: strike (note-on velocity), lift (note-off
    velocity), bend (the note's pitch bend), pressure and timbre.

    The synthesiser assigns the sound and the note's context (assign) before it starts the voice.
    Everything runs on the audio thread under the synthesiser's voice lock. */
class QFSamplerVoiceMPE : public juce::MPESynthesiserVoice,
                          public QFLargePageObject,
                          private QFSamplerVoicePlayback::Pitch
{
public:
    /** The sound's volume is a percentage. */
    static constexpr float fullVolume = 100.0f;
    static constexpr float max14BitValue = 16383.0f;
    static constexpr float max7BitValue = 127.0f;
    /** lift before the key has been released: a middle note-off velocity. */
    static constexpr int neutralLift = 64;

    /** chunkBuffer: see QFSamplerVoicePlayback. */
    explicit QFSamplerVoiceMPE (QFSamplerVoicePlayback::ChunkBuffer& chunkBuffer);
    ~QFSamplerVoiceMPE() override;

    /** Message thread, while the voice is silent: prepares the playback for the rate. */
    void setCurrentSampleRate (double newRate) override;
    /** Message thread: see QFSamplerVoicePlayback::makeSources. */
    void makeSources() { playback.makeSources(); }

    /** Before the synthesiser starts the voice: what the note plays and in which context. A voice
        that still sounds (a stolen one) must be stopped first. */
    void assign (QFSamplerSound& soundToPlay, QFVoiceMode mode, double tempo);
    /** The play head's tempo, refreshed before every block. */
    void setHostTempo (double tempo) noexcept { playback.setHostTempo (tempo); }
    /** Legato: the sounding voice takes over newNote as a whole (identity, channel, key and every
        dimension); its expression sources follow the new note at once. */
    void retarget (const juce::MPENote& newNote);
    /** Stops the note at once, without a tail. */
    void stopNow();

    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override;
    void notePitchbendChanged() override;
    void noteTimbreChanged() override;
    void noteKeyStateChanged() override;
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    void renderNextBlock (juce::AudioBuffer<double>&, int, int) override {}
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

    const juce::MPENote& getNote() const noexcept { return currentlyPlayingNote; }
    QFSamplerSound* getSound() const noexcept { return sound; }
    float getGain() const noexcept { return gain; }
    float getEnvelopeLevel() const noexcept { return playback.getEnvelopeLevel(); }
    const QFSamplerVoiceMPEBackend* getSource() const noexcept { return playback.getSource(); }
    QFVoiceParameters& getParameters() noexcept { return *parameters; }

private:
    static float sevenBitOf (juce::MPEValue value) noexcept { return (float) value.as7BitInt() / max7BitValue; }
    void followExpression();
    void setLiftFromNoteOff();
    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples, qfl::RealtimeWorkers::Batch* batch);
    void endVoice();

    QFSamplerVoicePlayback playback;
    QFSamplerSound* sound = nullptr;
    int noteNumber = 0;
    float gain = 0.0f;
    QFVoiceMode voiceMode = QFVoiceMode::poly;
    std::unique_ptr<QFVoiceParameters> parameters;
    // Asked at every render call; filled from const computePitchRatio.
    mutable QFPitchRatioCache pitchRatio;

    JUCE_DECLARE_NON_COPYABLE (QFSamplerVoiceMPE)
};
