#pragma once

#include "core/QFConstants.h"
#include "core/QFFixedAudioBuffer.h"
#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFSamplerVoiceMPEBackend.h"
#include "engine/QFShiftedStreamBudget.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class QFSamplerSound;
class QFVoiceParameters;
class QFSamplerVoiceMPEBackendResampling;
class QFSamplerVoiceMPEBackendRepitching;

/** What the plain and the MPE sampler voice have in common: the two playback sources (one of each
    kind, made before the voice's first note and re-armed for every note so that a note start
    allocates nothing),
    the amplitude envelope, the legato glide, and the loop that renders a note in chunks of 32
    samples with the pitch the voice computes for each render call (a glide moves on from chunk to
    chunk).

    The voices differ only in where the pitch and the gain come from; everything else a note does
    (which source, how it is armed, the envelope times, the balance pan) follows one rule here.

    A note that plays through a pitch shifter costs several percent of a core per call: given a
    batch, its render call leaves the chunks to the batch (runTask, on whichever thread takes it),
    which renders them into the playback's own lane, and the caller adds the lane into the output
    with finishDeferred once the batch has run. What decides the pitch and the gain (the
    parameters, the modulation) and whether the note may start (the start budget and workers) is
    read on the calling thread before; the task touches only the voice's own source (whose start
    it makes, when the block admitted it), envelope and glide. */
class QFSamplerVoicePlayback : public qfl::RealtimeWorkers::Task
{
public:
    /** Pitch, glide and envelope follow at this granularity. */
    static constexpr int chunkSize = 32;
    /** A call that neither glides nor can reach the sample's end is rendered in pieces this long:
        its pitch is one, the envelope goes sample by sample anyway, and an envelope that ends
        within a piece leaves silence after it, so the output is what chunks would give. */
    static constexpr int longestPiece = QFConstants::maxSubBlockLength;
    static constexpr int sourceBlockSize = 512;
    static constexpr double defaultHostTempo = 120.0;
    // The envelope's times from the layer's normalised values.
    static constexpr float maxAttackSeconds = 4.0f;
    static constexpr float decayRangeSeconds = 0.99f;
    static constexpr float minDecaySeconds = 0.01f;
    static constexpr float releaseRangeSeconds = 19.99f;
    static constexpr float minReleaseSeconds = 0.01f;

    /** The voice's pitch of the note as it sounds now, asked once per render call. */
    class Pitch
    {
    public:
        virtual ~Pitch() = default;
        virtual double computePitchRatio() const = 0;
    };

    /** A call is rendered into a buffer of longestPiece stereo samples before it is added to the
        output. One synthesiser's voices that render on its thread share one, so that it stays in
        the processor's caches (the owner keeps it while they render); a note whose call goes to a
        batch renders into a lane of its own. */
    using ChunkBuffer = QFFixedAudioBuffer<QFSamplerVoiceMPEBackend::numChannels, longestPiece>;
    explicit QFSamplerVoicePlayback (ChunkBuffer& sharedChunkBuffer);
    ~QFSamplerVoicePlayback();

    /** Message thread, while no note plays: both sources and the envelope prepare for the rate
        (the sources allocate here, once per rate). */
    void prepare (double sampleRate);
    /** Message thread, before the first note can reach the voice: makes the two sources, prepared
        for the rate when one was given. They are most of a voice's memory, so the voices of a layer
        that never holds a sound never make them. Does nothing once they are made. */
    void makeSources();
    bool hasSources() const noexcept { return resamplingSource != nullptr; }

    /** Audio thread, at a note start: arms the source the sound's repitch mode asks for on the
        sound's playing sample entry, takes the envelope times from the parameters, and, when
        gliding (legato), sets the glide at once to startPitch. Without sources the note does not
        play. */
    void start (QFSamplerSound& sound, double sampleRate, const QFVoiceParameters& parameters, bool gliding,
                double startPitch);

    /** Adds the note into output[startSample, startSample + numSamples) at gain with the sound's
        pan; false once the note has ended (envelope idle or the sample played out). With a batch, a
        shifted note's call is left to it: render then returns true and isDeferred, and the note's
        sound reaches output only through finishDeferred. */
    bool render (const QFSamplerSound& sound, const Pitch& pitch, float gain, juce::AudioBuffer<float>& output,
                 int startSample, int numSamples, qfl::RealtimeWorkers::Batch* batch = nullptr);
    /** True from a render call that was left to a batch until its finishDeferred. */
    bool isDeferred() const noexcept { return deferred; }
    /** Calling thread, after the batch has run: adds the deferred call into the output it was
        meant for; false once the note has ended. */
    bool finishDeferred();

    /** The envelope enters its release. */
    void release() noexcept;
    /** The note stops at once. */
    void stop() noexcept;

    void setHostTempo (double tempo) noexcept { hostTempo = tempo; }
    double getHostTempo() const noexcept { return hostTempo; }
    bool isPlaying() const noexcept { return playing; }
    int getSampleIndex() const noexcept { return sampleIndex; }
    float getEnvelopeLevel() const noexcept { return envelopeLevel; }
    /** The source of the current or last note; null before the first note. */
    const QFSamplerVoiceMPEBackend* getSource() const noexcept { return source; }

    /** The balance law: the side the sound is panned away from loses gain, the other keeps it. */
    static float panGain (float pan, int channel) noexcept;

private:
    /** What a render call decided before its chunks are rendered. */
    struct Call
    {
        juce::AudioBuffer<float>* output = nullptr;
        int startSample = 0;
        int numSamples = 0;
        int pieceLength = chunkSize;
        double ratio = 1.0;
        float channelGains[QFSamplerVoiceMPEBackend::numChannels] {};
        /** Set by the chunks: false once the note has ended. */
        bool stillPlaying = true;
    };

    /** The batch's part of a deferred call: its chunks, into the lane. */
    void runTask() noexcept override;
    void prepareSources (double sampleRate);
    QFSamplerVoiceMPEBackend& chooseSource (const QFSamplerSound& sound);
    void followHostTempo (const QFSamplerSound& sound);
    /** Counts what a note in repitch mode started on. */
    void noteOutcome (const QFSamplerSound& sound) const noexcept;
    void startEnvelope (double sampleRate, const QFVoiceParameters& parameters);
    double nextChunkPitch (double ratio, int chunkLength);
    /** Renders the call's next length samples into target[0, length) chunk by chunk, shaped by
        the envelope and weighted by the channel gains; silence after the note's end. False once
        the note has ended. */
    bool renderChunks (Call& call, juce::AudioBuffer<float>& target, int length);
    /** renderChunks, timed for the shifter budget when the note is shifted. */
    bool renderTimedChunks (Call& call, juce::AudioBuffer<float>& target, int length);
    void applyEnvelope (juce::AudioBuffer<float>& target, int start, int length);
    /** Adds target[0, length) into the call's output from its sample offset on. */
    static void addInto (const Call& call, const juce::AudioBuffer<float>& target, int offset, int length);

    std::unique_ptr<QFSamplerVoiceMPEBackendResampling> resamplingSource;
    std::unique_ptr<QFSamplerVoiceMPEBackendRepitching> repitchingSource;
    QFSamplerVoiceMPEBackend* source = nullptr;
    juce::AudioBuffer<float>& chunkBuffer;
    /** A deferred call's own buffer: made with the sources. */
    std::unique_ptr<ChunkBuffer> lane;
    Call call;
    bool deferred = false;
    double hostTempo = defaultHostTempo;
    juce::ADSR envelope;
    float envelopeLevel = 0.0f;
    bool playing = false;
    bool gliding = false;
    int sampleIndex = 0;
    juce::SmoothedValue<double> glide { 1.0 };
    double preparedRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (QFSamplerVoicePlayback)
};
