#pragma once

#include "core/QFFormantMode.h"
#include "core/QFLargePageObject.h"
#include "core/QFRepitchMode.h"
#include "engine/QFSampleEntry.h"
#include "engine/QFSoundDescription.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <vector>

class QFSoundFilePool;

/** One mapped sound of a layer: one or more alternative recordings (sample entries) played in turn
    or at random, the key, velocity and round-robin layer in which it answers notes, its tuning,
    the region that plays, its loop (optionally on the beat grid of the reference entry), fades,
    reverse, ping-pong, tempo sync, speed and the pitch-shifting mode.

    Setters that take the lock serialise edits among non-audio threads. The audio thread (the
    synthesisers, voices and the sample reader) reads the fields without it, each field being one
    atomic word. The entries change only while the processor's callback lock and entriesLock are
    both held.

    Loop points are fractions of the recording; with loopSync on they are beats / 100 of the
    reference entry (entries[selectedSample]), so 0.04 means beat 4. */
class QFSamplerSound : public QFLargePageObject
{
public:
    /** The stored settings record; earlier versions wrote only the first 75 bytes. */
    static constexpr int recordSize = 87;
    static constexpr int legacyRecordSize = 75;

    static constexpr int thumbnailSamplesPerPoint = 256;
    /** The sound editor adds sample entries up to this number (its sample layer buttons). */
    static constexpr int maxSampleEntries = 8;
    /** Longer recordings cannot use the pitch and time shifter. */
    static constexpr double repitchLimitSeconds = 60.0;
    static constexpr float maxLoopCrossfade = 0.5f;
    static constexpr double minSpeedFactor = 0.25;
    static constexpr double maxSpeedFactor = 4.0;
    /** Each end of the velocity range stays at least this far from the other end. */
    static constexpr int minimumVelocitySpan = 9;
    static constexpr int highestNote = 127;
    static constexpr int highestVelocity = 127;
    /** The sound editor's volume (percent, 100 = unity gain) and tune (semitones) ranges. */
    static constexpr int lowestVolume = 0;
    static constexpr int highestVolume = 100;
    static constexpr int highestTune = 24;
    /** With loopSync on, a loop value is the beat number divided by this. */
    static constexpr float beatsPerLoopUnit = 100.0f;

    /** The sample ranges an entry wants preloaded, in samples. */
    struct PreloadRanges
    {
        int regionStart, regionEnd, loopStart, loopEnd;
        bool operator== (const PreloadRanges&) const = default;
    };

    /** Builds a sound on the opened entries (at least one), mapped to the single key. Entries
        without a tempo get a guessed one. */
    QFSamplerSound (QFSoundFilePool& pool, std::vector<QFSampleEntry> entries, int key,
                    juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& thumbnailCache,
                    juce::uint8 layerIndex, bool withThumbnail);
    /** Detaches the thumbnail and gives every entry's handle back to the pool. */
    ~QFSamplerSound();

    //==============================================================================================
    // Region and loop, each under the lock and (but for the sync switch) ending with updatePositions.
    void setStartSoundPosition (float position);
    void setEndSoundPosition (float position);
    void setStartLoopPosition (float position);
    void setEndLoopPosition (float position);
    void setLoopPositionSync (bool on);

    /** The loop points as fractions of the reference entry, whatever the loop sync. */
    float getStartLoopPositionRel() const;
    float getEndLoopPositionRel() const;
    /** A fraction of the recording in the loop points' stored unit: the fraction itself, or, with
        loop sync on, the nearest whole beat of the reference entry as beats / 100. */
    float loopValueOfFraction (float fraction) const;

    //==============================================================================================
    void setSoundRange (juce::Range<int> range);
    void setMappedVelocity (juce::Range<int> range);
    /** start <= note < end. */
    bool appliesToNote (int note) const noexcept;
    /** velocity (0..1) as int(velocity x 127) within the range, both ends included. */
    bool appliesToVelocity (float velocity) const noexcept;
    /** A MIDI velocity (0..127) within the range, both ends included. */
    bool appliesToMidiVelocity (int velocity) const noexcept;
    /** The synthesisers' choice: the note, the MIDI velocity and the round-robin layer all match. */
    bool answers (int note, int midiVelocity, int roundRobinLayerOfNote) const noexcept;

    /** Limited to 0..0.5 of the loop. */
    void setLoopCrossfade (float fraction);
    /** Limited to 0.25..4. */
    void setSpeedFactor (double factor);
    /** The repitch mode is refused (false, the mode stays) when a recording is longer than
        60 seconds. */
    bool setRepitchMode (QFRepitchMode mode);
    bool hasRecordingLongerThan (double seconds) const;

    /** Applies a description's settings in the order that keeps the region and loop rules intact;
        values outside their ranges are limited, non-finite ones ignored. */
    void applyDescription (const QFSoundDescription& description);

    /** Audio thread, after a voice started on playingSample: picks the entry the next note plays. */
    void selectNextSample();
    /** Makes the random choices of selectNextSample repeatable. Message thread, while nothing
        plays the sound. */
    void seedRandomGenerator (juce::int64 seed) noexcept { random.setSeed (seed); }

    /** Hands each entry's region and loop, in samples, to its handle and asks the pool to preload. */
    void updatePositions();
    PreloadRanges getPreloadRanges (size_t entryIndex) const;

    /** Makes the waveform thumbnail (when the sound has one) show the selected entry, from the next
        getThumbnail on. Reads nothing: a sound whose waveform nobody views costs no decoding. */
    void updateThumbnailSource();
    /** Message thread, for a view that draws the waveform: the thumbnail, which starts building from
        the selected entry (on its cache's thread, not this one) the first time it is asked for after
        the entry changed; null when the sound has none. */
    juce::AudioThumbnail* getThumbnail();

    /** The settings record text (87 bytes). */
    juce::String saveToBlob() const;
    /** Fills a description from a record text; its file list is left alone, and so is everything
        when the text does not decode. A record that ends early keeps the description's values for
        the fields it lacks, but for the five fields added last, which then take their legacy
        values (no repitch, formant A, no tempo sync, speed 1, no loop sync). */
    static void loadFromBlob (const juce::String& text, QFSoundDescription& description);

    //==============================================================================================
    juce::CriticalSection lock;
    const juce::uint8 layerIndex;
    QFSoundFilePool* const pool;
    std::vector<QFSampleEntry> entries;
    /** Shared by a shifted note's start on a start worker, which reads the entries without the
        callback lock; taken whole (callback lock first) while the entries change, so that a change
        waits for the starts reading them. */
    std::shared_mutex entriesLock;
    std::atomic<int> roundRobinLayer { 0 };
    std::atomic<int> selectedSample { 0 };
    std::atomic<int> playingSample;
    std::atomic<int> sampleRoundRobinMode { 0 };
    std::atomic<QFRepitchMode> repitchMode { QFRepitchMode::legacy };
    std::atomic<QFFormantMode> formantMode { QFFormantMode::formantA };
    std::atomic<bool> tempoSync { false };
    std::atomic<double> speedFactor { 1.0 };
    std::atomic<int> rootNote;
    std::atomic<bool> loopOn { false };
    std::atomic<bool> pingPong { false };
    std::atomic<int> lowKey;
    std::atomic<float> start { 0.0f };
    std::atomic<float> end { 1.0f };
    std::atomic<float> loopStart { 0.0f };
    std::atomic<float> loopEnd { 1.0f };
    std::atomic<bool> loopSync { false };
    std::atomic<bool> reverse { false };
    std::atomic<juce::Range<int>> keyRange;
    std::atomic<juce::Range<int>> velocityRange { juce::Range<int> (0, highestVelocity) };
    std::atomic<int> volume { 100 };
    std::atomic<float> pan { 0.0f };
    std::atomic<int> tune { 0 };
    std::atomic<float> fadeIn { 0.0f };
    std::atomic<float> fadeOut { 0.0f };
    std::atomic<float> loopCrossfade { 0.0f };
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    /** The entry the thumbnail shows, or shows once it is asked for (-1: none). */
    int thumbnailSampleIndex = -1;
    const float minimumGap = 0.01f;
    std::atomic<float> zoomLeft { 0.0f };
    std::atomic<float> zoomRight { 1.0f };

private:
    /** The beat terms of the reference entry: its length L in samples and samples per beat
        spb = int(rate x 60 / bpm), both at least 1 so that no division can fail. */
    struct BeatGrid
    {
        juce::int32 length;
        juce::int32 samplesPerBeat;
        double exactSamplesPerBeat;
        float beatOf (float fraction) const noexcept;
    };

    const QFSampleEntry& referenceEntry() const;
    BeatGrid getBeatGrid() const;
    /** A loop point's stored value as a fraction of the reference entry (the inverse of
        loopValueOfFraction, without its rounding to whole beats). */
    float fractionOfLoopValue (float value) const;
    void limitLoopToRegionStart();
    void limitLoopToRegionEnd();
    void fitLoopIntoBeats (int firstBeat, int topBeat);
    /** With the loop on beats: fits it into the region's whole beats, or, when the region holds
        no whole beat, switches loop sync off and limits the loop as fractions. */
    void fitSyncedLoopIntoRegion (void (QFSamplerSound::*limitPlainLoop)());

    /** The entry whose waveform the thumbnail has been given (-1: none yet). */
    int thumbnailSourceIndex = -1;
    /** The random modes' generator, seeded from the clock at construction. */
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE (QFSamplerSound)
};
