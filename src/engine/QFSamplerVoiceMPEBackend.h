#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class QFSamplerSound;
struct QFSampleEntry;

/** The sample reader behind every voice's playback source: it plays one sample entry of a sound at
    the file's own rate through its region (start to end), fading in at the region start and out
    at the region end over at least 32 samples (half the region when it is shorter than 64).

    Positions count in playback coordinates: a reversed sound reads the file backwards, so the
    region and the fades are measured on the reversed sample. Everything the sound sets is read
    again at every call, so edits act on sounding notes. Samples come from the sound-file pool
    (preloaded blocks, cached blocks, then the file).

    The playback sources derive from it: they put the reader behind a resampler (or a pitch and time
    shifter) and never change its own pitch. A source is made once per voice and re-armed for every
    note, so that starting a note allocates nothing: prepareResources does the allocating, off the
    audio thread. */
class QFSamplerVoiceMPEBackend : public juce::AudioSource
{
public:
    static constexpr int numChannels = 2;
    /** The longest piece read at once; pieces are also cut at every fade boundary. */
    static constexpr int maxChunkLength = 256;
    /** Region ends fade over at least this many samples (or half the region when shorter). */
    static constexpr int minimumFadeLength = 32;
    /** The fade gain moves by at most this much per sample from one piece to the next. */
    static constexpr float maxGainStepPerSample = 1.0f / 32.0f;

    QFSamplerVoiceMPEBackend();
    ~QFSamplerVoiceMPEBackend() override;

    /** Re-arms the reader at the region start; the rate is the file's own. The pool is asked for
        read-ahead again on the next read. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    /** Fills info's range at the file's rate; past the region end it is silent and playing ends. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Message thread, while no note plays through the source: allocates what a note needs at
        this output rate. */
    virtual void prepareResources (double outputRate) = 0;
    /** Audio thread, at a note start: plays entry sampleIndex of sound from its region start. */
    virtual void prepare (QFSamplerSound* sound, int sampleIndex, int blockSize, double outputRate) = 0;
    virtual void setPitch (double ratio) = 0;
    virtual void setTimeRatio (double ratio) = 0;
    virtual void setSpeed (double value) = 0;
    /** Renders info's range at the output rate. */
    virtual void renderNextBlock (const juce::AudioSourceChannelInfo& info) = 0;

    /** False once the region end has been reached. */
    bool isPlaying() const noexcept { return playing; }
    QFSamplerSound* getSound() const noexcept { return sound; }
    /** The read heads as fractions of the file's length, for the voice snapshot. */
    float getMainPosition() const noexcept { return mainPosition; }
    float getCrossfadePosition() const noexcept { return crossfadePosition; }
    bool isHeadSwapped() const noexcept { return headSwap; }

protected:
    /** The entry being played, or null when the sound no longer has it. */
    const QFSampleEntry* findEntry() const noexcept;

    QFSamplerSound* sound = nullptr;
    int sampleIndex = 0;

private:
    /** The sound's region as the reader plays it, measured afresh for every call. */
    struct Region
    {
        int fileLength, start, end, fadeInLength, fadeOutLength;
        bool forward;
    };

    static Region measureRegion (const QFSamplerSound& sound, const QFSampleEntry& entry);
    int chunkLength (const Region& region, int wanted) const noexcept;
    float regionGain (const Region& region, int chunkStart, int chunkEnd) const noexcept;
    void readMainHead (const QFSampleEntry& entry, const Region& region, const juce::AudioSourceChannelInfo& info,
                       int offset, int numSamples) const;
    void rampMainGain (const juce::AudioSourceChannelInfo& info, int offset, int numSamples, float target);
    void finish (const juce::AudioSourceChannelInfo& info, int done);

    bool playing = false;
    /** The main read head, in playback coordinates. */
    int readPosition = 0;
    /** The main head's direction in playback coordinates. */
    bool forward = true;
    float mainPosition = 0.0f;
    float crossfadePosition = 0.0f;
    bool headSwap = false;
    /** The fade gain of the main head at the end of the last piece. */
    float mainGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (QFSamplerVoiceMPEBackend)
};
