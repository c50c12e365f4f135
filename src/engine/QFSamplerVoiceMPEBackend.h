#pragma once

#include "core/QFFixedAudioBuffer.h"
#include "core/QFLargePageObject.h"
#include "engine/QFStreamCursor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class QFSamplerSound;
struct QFSampleEntry;

/** The sample reader behind every voice's playback source: it plays one sample entry of a sound at
    the file's own rate through its region (start to end) and its loop (plain or ping-pong), with
    fades at the region's ends, a loop crossfade made with a second read head, and a declick fade
    when the read head falls outside the region or loop because the points moved under it.

    Positions count in playback coordinates: a reversed sound reads the file backwards, so the
    region, the loop and the fades are measured on the reversed sample. Everything the sound sets is
    read again at every call, so edits act on sounding notes. Samples come from the sound-file pool
    (preloaded blocks, cached blocks, then the file).

    The playback sources derive from it: they put the reader behind a resampler (or a pitch and time
    shifter) and never change its own pitch. A source is made once per voice and re-armed for every
    note, so that starting a note allocates nothing: prepareResources does the allocating, off the
    audio thread. */
class QFSamplerVoiceMPEBackend : public juce::AudioSource, public QFLargePageObject
{
public:
    static constexpr int numChannels = 2;
    /** The longest piece read at once; pieces are also cut at every fade and loop boundary. */
    static constexpr int maxChunkLength = 256;
    /** Region ends and loop crossfades last at least this many samples (or half their span when
        it is shorter). */
    static constexpr int minimumFadeLength = 32;
    /** The fade gain moves by at most this much per sample from one piece to the next. */
    static constexpr float maxGainStepPerSample = 1.0f / 32.0f;
    /** A read head that falls outside its region or loop fades out over this long. */
    static constexpr double declickSeconds = 0.1;
    /** Below this declick gain the fade-out counts as finished and the sound restarts. */
    static constexpr float declickRestartGain = 0.1f;
    /** With loop sync, stored loop points count beats divided by this. */
    static constexpr double beatsPerLoopUnit = 100.0;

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
    /** Audio thread, when the voice has ended the note: gives back what only a sounding note
        needs (the pitch shifter's instance). The next prepare re-arms the source. */
    virtual void endNote() {}
    /** Audio thread, before rendering numSamples at pitch ratio: true while the note waits
        (silent) for its start; the voice then renders nothing and its envelope waits too. */
    virtual bool awaitsStart (int /*numSamples*/, double /*ratio*/) noexcept { return false; }

    /** The quality of the pitch shifter the note plays through (the shifter kit's), 0 when the note
        is not shifted. */
    virtual int getShiftQuality() const noexcept { return 0; }
    /** True when the next render call makes the note's start (primes its shifter) before its
        samples: the call then takes the start's time besides the stream's. */
    virtual bool makesItsStartInNextRender() const noexcept { return false; }
    /** False once the region end has been reached (and what the source still held was given out). */
    virtual bool isPlaying() const noexcept { return playing; }
    /** True when the source cannot reach its end within the next numSamples output samples, so
        that rendering them at once gives what rendering them chunk by chunk would. */
    virtual bool playsOnThrough (int) const noexcept { return false; }
    QFSamplerSound* getSound() const noexcept { return sound; }
    /** The read heads as fractions of the file's length, for the voice snapshot. */
    float getMainPosition() const noexcept { return mainPosition.load (std::memory_order_relaxed); }
    float getCrossfadePosition() const noexcept { return crossfadePosition.load (std::memory_order_relaxed); }
    bool isHeadSwapped() const noexcept { return headSwap.load (std::memory_order_relaxed); }
    /** True once the main head has entered the loop. */
    bool isInLoop() const noexcept { return inLoop; }

protected:
    /** The entry being played, or null when the sound no longer has it. */
    const QFSampleEntry* findEntry() const noexcept;
    /** How many samples the main head reads at least before the region end: 0 once it has ended. */
    int getSamplesBeforeRegionEnd() const noexcept;
    /** Once playing has ended: how many samples the last getNextAudioBlock gave before the end. */
    int getSamplesBeforeEnd() const noexcept { return samplesBeforeEnd; }

    QFSamplerSound* sound = nullptr;
    int sampleIndex = 0;

private:
    /** The sound's region and loop as the reader plays them, measured afresh for every call. */
    struct Geometry
    {
        int fileLength, start, end, fadeInLength, fadeOutLength;
        int loopStart, loopEnd, crossfadeLength;
        bool readForward, loopOn, pingPong;
    };

    /** The span [low, high] with fades of inLength after low and outLength before high. */
    struct FadedSpan
    {
        int low, inLength, high, outLength;
        /** The gain of the zone in which zonePosition lies, valued at valuePosition. */
        float gain (int zonePosition, int valuePosition) const noexcept;
    };

    static Geometry measure (const QFSamplerSound& sound, const QFSampleEntry& entry);
    /** The entry's length in samples, at most the largest int. */
    static int lengthOf (const QFSampleEntry& entry) noexcept;
    /** The file length and the region's start and end: all that the distance to the end needs. */
    static void measureRegion (const QFSamplerSound& sound, int fileLength, Geometry& geometry);
    static void measureLoop (const QFSamplerSound& sound, const QFSampleEntry& entry, Geometry& geometry);
    static FadedSpan regionSpan (const Geometry& g) noexcept;
    static FadedSpan loopSpan (const Geometry& g) noexcept;

    void checkValidity (const Geometry& g);
    int fadeOutInvalidPosition (const QFSampleEntry& entry, const Geometry& g, const juce::AudioSourceChannelInfo& info,
                                int done);
    void restartWhenFadedOut (const Geometry& g);
    /** Plays one piece; false when the region end was reached (the rest is then cleared). */
    bool playChunk (const QFSampleEntry& entry, const Geometry& g, const juce::AudioSourceChannelInfo& info, int& done);
    int chunkLength (const Geometry& g, int wanted) const noexcept;
    void playSecondHead (const QFSampleEntry& entry, const Geometry& g, const juce::AudioSourceChannelInfo& info,
                         int offset, int chunkStart, int numSamples);
    /** Wraps or turns the main head at the loop's crossfade boundaries; true when it did. */
    bool followLoop (const Geometry& g, int position);

    /** Reads numSamples from position in direction movingForward into target (from its sample 0);
        the head's cursor asks for the blocks ahead of it. */
    static void readHead (const QFSampleEntry& entry, const Geometry& g, QFStreamCursor& cursor,
                          juce::AudioBuffer<float>& target, int position, int numSamples, bool movingForward);
    static juce::AudioBuffer<float> viewOf (const juce::AudioSourceChannelInfo& info, int offset, int numSamples);
    /** Multiplies the piece by a linear ramp from gain towards target, then moves gain on by at
        most maxGainStepPerSample per sample. */
    static void rampGain (juce::AudioBuffer<float>& piece, int numSamples, float& gain, float target);
    void applyDeclick (juce::AudioBuffer<float>& piece, int numSamples);
    void publishPosition (const Geometry& g) noexcept;
    void finish (const juce::AudioSourceChannelInfo& info, int done);

    /** Scratch for the second head's piece, read into it before it is mixed. */
    QFFixedAudioBuffer<numChannels, maxChunkLength> crossfadeStorage { decltype (crossfadeStorage)::unwritten };
    juce::AudioBuffer<float>& crossfadeBuffer = crossfadeStorage.get();
    /** The played entry's length, taken at the note start (-1: no entry). A note's entry keeps its
        handle, and so its length, while it sounds: an entry is removed only after its sound's
        voices have stopped. */
    int noteFileLength = -1;
    bool playing = false;
    int samplesBeforeEnd = 0;
    /** The main read head, in playback coordinates. */
    int readPosition = 0;
    /** The main head's direction in playback coordinates. */
    bool forward = true;
    bool inLoop = false;
    // Atomic: a shifter's start may read the first samples on a start worker while the snapshot
    // reads the positions.
    std::atomic<float> mainPosition { 0.0f };
    std::atomic<float> crossfadePosition { 0.0f };
    std::atomic<bool> headSwap { false };
    /** The fade gains of the two heads at the end of the last piece. */
    float mainGain = 0.0f;
    float crossfadeGain = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> declickGain { 1.0f };
    int crossfadeReadPosition = 0;
    bool crossfadeForward = true;
    QFStreamCursor mainCursor;
    QFStreamCursor crossfadeCursor;

    JUCE_DECLARE_NON_COPYABLE (QFSamplerVoiceMPEBackend)
};
