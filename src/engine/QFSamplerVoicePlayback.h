#pragma once

#include "core/QFConstants.h"
#include "core/QFFixedAudioBuffer.h"
#include "engine/QFSamplerVoiceMPEBackend.h"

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
    (which source, how it is armed, the envelope times, the balance pan) follows one rule here. */
class QFSamplerVoicePlayback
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

    /** The chunks are rendered into a buffer of longestPiece stereo samples (see ChunkBuffer)
        before they are added to the output. One synthesiser's voices render one after another and
        share it, so that it stays in the processor's caches; the owner keeps it while they render. */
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
        pan; false once the note has ended (envelope idle or the sample played out). */
    bool render (const QFSamplerSound& sound, const Pitch& pitch, float gain, juce::AudioBuffer<float>& output,
                 int startSample, int numSamples);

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
    void prepareSources (double sampleRate);
    QFSamplerVoiceMPEBackend& chooseSource (const QFSamplerSound& sound);
    void followHostTempo (const QFSamplerSound& sound);
    void startEnvelope (double sampleRate, const QFVoiceParameters& parameters);
    double nextChunkPitch (double ratio, int chunkLength);
    /** Renders one chunk into the chunk buffer, shapes it by the envelope and adds it into output with
        each channel's gain. */
    void renderChunk (const float* channelGains, juce::AudioBuffer<float>& output, int start, int length);
    void applyEnvelope (int length);

    std::unique_ptr<QFSamplerVoiceMPEBackendResampling> resamplingSource;
    std::unique_ptr<QFSamplerVoiceMPEBackendRepitching> repitchingSource;
    QFSamplerVoiceMPEBackend* source = nullptr;
    juce::AudioBuffer<float>& chunkBuffer;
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
