#pragma once

#include "core/qfl/MessageThreadDelivery.h"
#include "engine/QFSamplerVoicePlayback.h"
#include "model/QFSoundingVoices.h"
#include "model/QFVoiceStealing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

class QFPlayhead;
class QFModulationManager;
class QFLayer;
class QFSamplerSound;
class QFSamplerVoice;
class QFEffectsStack;

/** A layer's plain (non-MPE) sampler: 64 voices plus a preview voice.

    It replaces the framework's note handling: the layer's voice mode (mono, legato, poly) decides
    what a note-on does, and the layer's sounds are picked by key, velocity and round-robin layer,
    one voice per matching sound. Each voice renders into the layer effects stack's buffer of its
    MIDI channel; the buffer given to the render call is not written. The framework's sound list
    holds one placeholder that applies to every note and channel.

    Notes reach it on the audio thread inside the layer renderer's block. What a note-on tells the
    editor (the blinks of the round-robin layer and of the sample played, and the sound to select
    when selecting from MIDI) is queued without allocating and delivered on the message thread. */
class QFSynthesiser : public juce::Synthesiser
{
public:
    static constexpr int numVoices = 64;
    static constexpr int previewChannel = 1;
    static constexpr int defaultPitchWheelRange = 2;
    static constexpr int highestMidiVelocity = 127;

    /** The one framework sound: it applies to every note and channel. */
    class Sound : public juce::SynthesiserSound
    {
    public:
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    /** The note-on notices for the editor, queued on the audio thread without allocating and
        delivered in order on the message thread: the blinks of the round-robin layer and of each
        sample played, and the last sound started, which the editor selects when it selects from
        MIDI. When the queue is full, further blinks of that round are dropped. Shared by the plain
        and the MPE synthesiser. */
    class NoteNotices
    {
    public:
        static constexpr int capacity = 256;

        /** Audio thread. */
        void roundRobinLayerChosen (int roundRobinLayer) noexcept { push (Kind::roundRobinLayer, roundRobinLayer); }
        /** Audio thread: a voice started on the sound's playing sample. */
        void soundStarted (QFSamplerSound& sound) noexcept;
        /** Message thread: hands the queued notices to the layer's listeners and the last sound
            started to the layer's sound selection. */
        void deliver (QFLayer& layer);
        /** Message thread, callback lock held: a last started sound among sounds about to be
            destroyed is forgotten. */
        void forget (const std::vector<QFSamplerSound*>& sounds) noexcept;

    private:
        enum class Kind
        {
            roundRobinLayer,
            sample
        };
        struct Notice
        {
            Kind kind;
            int value;
        };

        void push (Kind kind, int value) noexcept;

        juce::SpinLock lock;
        std::array<Notice, capacity> queue {};
        int count = 0;
        std::atomic<QFSamplerSound*> lastTriggeredSound { nullptr };
    };

    /** Whether sound is one of sounds; null never is. */
    static bool isAmong (const std::vector<QFSamplerSound*>& sounds, const QFSamplerSound* sound) noexcept;

    /** The effects-stack buffer a voice on a MIDI channel (1..16) renders into. */
    static juce::AudioBuffer<float>& channelBufferOf (QFEffectsStack& effects, int midiChannel);

    QFSynthesiser (QFPlayhead& playhead, QFModulationManager* modulationManager, QFLayer& layer);
    ~QFSynthesiser() override;

    /** One event at a time, from the layer renderer. */
    using juce::Synthesiser::handleMidiEvent;

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    /** Message thread: the voices and the preview voice prepare for the rate. */
    void setCurrentPlaybackSampleRate (double sampleRate) override;
    /** Message thread, before the layer's first sound can reach the audio thread: the voices and
        the preview voice make their playback sources (see QFSamplerVoicePlayback::makeSources). */
    void makeVoiceSources();

    /** Message thread: plays a sound at its root note on the preview voice, cutting a preview that
        still sounds. */
    void startPreview (QFSamplerSound& sound);
    /** The sound the preview voice plays; null when it is idle. */
    QFSamplerSound* getPreviewSound() const noexcept { return previewSound.load(); }
    QFSamplerVoice& getPreviewVoice() noexcept { return *previewVoice; }
    /** The preview voice with release, when it plays. */
    void releasePreview();

    /** Voice number index (0..63). */
    QFSamplerVoice& getSamplerVoice (int index) const;
    /** The voices that may be sounding; the others need not be looked at. */
    const QFSoundingVoices& getSoundingVoices() const noexcept { return soundingVoices; }

    /** Semitones of the pitch wheel, the global pitch-bend depth as stored; taken by each voice at
        its note start. */
    void setPitchWheelRange (int semitones) noexcept { pitchWheelRange = semitones; }
    int getPitchWheelRange() const noexcept { return pitchWheelRange; }

    /** Audio thread: while a batch is set, the render calls leave the shifted voices' chunks to it,
        and finishDeferredVoices adds them into the channel buffers once it has run (the layer
        renderer runs the shifted voices of every layer together); without one, each render call
        runs them itself. */
    void setShiftedVoicesBatch (qfl::RealtimeWorkers::Batch* batch) noexcept { shiftedBatch = batch; }
    /** Audio thread, after the batch has run: adds the voices whose render was left to it, in the
        order of the voices, and ends those whose note ended. */
    void finishDeferredVoices();

    /** Message thread, callback lock held, before the sounds are destroyed: every voice playing one
        of them stops at once, the preview slot is emptied when it holds one, and a last triggered
        sound among them is forgotten. */
    void stopVoicesOfSounds (const std::vector<QFSamplerSound*>& sounds);

protected:
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    /** The framework's choice, without its allocation. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    void releaseVoicesForMono();
    bool retargetHeldVoice (int midiNoteNumber);
    void startSounds (int midiChannel, int midiNoteNumber, float velocity);
    /** False when no voice could be had. */
    bool startVoiceOn (QFSamplerSound& sound, int midiChannel, int midiNoteNumber, float velocity);
    void renderPreview (int startSample, int numSamples);

    struct StealRules
    {
        using Voice = juce::SynthesiserVoice;
        static bool startedBefore (const Voice& a, const Voice& b) noexcept { return a.wasStartedBefore (b); }
        static int note (const Voice& voice) noexcept { return voice.getCurrentlyPlayingNote(); }
        static bool isReleased (const Voice& voice) noexcept { return voice.isPlayingButReleased(); }
        static bool isKeyDown (const Voice& voice) noexcept { return voice.isKeyDown(); }
    };

    QFPlayhead& playhead;
    QFModulationManager* modulationManager;
    QFLayer& layer;
    std::atomic<int> pitchWheelRange { defaultPitchWheelRange };
    std::atomic<QFSamplerSound*> previewSound { nullptr };
    /** The voices' shared chunk buffer: they render one after another under the lock.
        The base class destroys the voices after it; they hold it but never touch it then. */
    QFSamplerVoicePlayback::ChunkBuffer chunkBuffer;
    /** The process's render helpers, started with the first synthesiser (off the audio thread). */
    qfl::RealtimeWorkers* const renderHelpers = &qfl::RealtimeWorkers::getInstance();
    qfl::RealtimeWorkers::Batch* shiftedBatch = nullptr;
    /** The voices whose last render call was left to a batch. */
    juce::uint64 deferredVoices = 0;
    std::unique_ptr<QFSamplerVoice> previewVoice;
    juce::SynthesiserSound::Ptr placeholder;
    NoteNotices notices;
    qfl::MessageThreadDelivery noticeDelivery { [this] (const std::atomic<bool>&) { notices.deliver (layer); } };
    static_assert (numVoices <= QFSoundingVoices::maxVoices);
    QFSoundingVoices soundingVoices;
    mutable QFVoiceStealing<juce::SynthesiserVoice, StealRules> stealing { numVoices };

    JUCE_DECLARE_NON_COPYABLE (QFSynthesiser)
};
