/*
 * Holds one sampler sound: a set of sample entries that share a play region, a loop, key and
 * velocity ranges and playback settings. Region and loop setters take the lock, adjust the
 * neighbouring values so that a minimum gap remains, then pass the result to updatePositions,
 * which tells each entry's pool handle which parts to preload. Loop positions are plain fractions
 * of the recording, or beats / 100 while loop sync is on, and the beat grid of the selected entry
 * converts between the two. Saved settings travel from loadFromBlob into a description, and
 * applyDescription puts them through the limiting setters.
 */
#include "engine/QFSamplerSound.h"

#include "engine/QFShifterStartWorkers.h"

#include "core/qfl/PackedRecord.h"
#include "engine/QFSoundFilePool.h"
#include "engine/QFTempoGuess.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** A float-to-int conversion that cannot overflow (out-of-range values are limited). */
int toIntLimited (double value) noexcept
{
    // The largest int is exact in double, so the cast back cannot overflow. The lower limit is the
    // negative of it, one above the smallest int.
    constexpr double largest = (double) std::numeric_limits<int>::max();
    return (int) std::clamp (value, -largest, largest);
}

/** Nearest integer, halves to even (the default rounding mode). */
int roundHalfEven (double value) noexcept
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return toIntLimited (std::nearbyint (value));
}

// Inverse of loopBeatsOf for whole beats: beat 53 is stored as 0.53f.
float loopValueOfBeat (int beat) noexcept
{
    return (float) beat / QFSamplerSound::beatsPerLoopUnit;
}

/** The beats a synced loop value stands for (value x 100). Stored values are whole beats / 100
    in single precision, which miss the whole beat slightly: 0.53f x 100 is 52.99999952, so a
    truncating or flooring read would move a loop on beat 53 to beat 52. A product within rounding
    error of a whole beat is that beat. */
double loopBeatsOf (float value) noexcept
{
    const double beats = (double) value * QFSamplerSound::beatsPerLoopUnit;
    const double whole = std::nearbyint (beats);
    // The tolerance grows with the beat number, as single-precision error does, and the floor of
    // 1.0 keeps it from vanishing near beat 0. At beat 53 it is 0.000053, so 53.5 stays a
    // fractional beat.
    constexpr double relativeTolerance = 1.0e-6; // several single-precision steps
    return std::abs (beats - whole) <= relativeTolerance * std::max (1.0, std::abs (beats)) ? whole : beats;
}

/** Limits a value; a non-finite one takes the fallback. */
template <typename T>
T limitFinite (T value, T lowest, T highest, T fallback) noexcept
{
    // The finite test has to come first: NaN compares false with both limits, so a clamp alone
    // would let it through.
    return std::isfinite (value) ? std::clamp (value, lowest, highest) : fallback;
}

constexpr float lowestPan = -1.0f;
constexpr float highestPan = 1.0f;
} // namespace

//==================================================================================================
QFSamplerSound::QFSamplerSound (QFSoundFilePool& filePool, std::vector<QFSampleEntry> sampleEntries, int key,
                                juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& thumbnailCache,
                                juce::uint8 owningLayer, bool withThumbnail)
    : layerIndex (owningLayer),
      pool (&filePool),
      entries (std::move (sampleEntries)),
      playingSample ((int) entries.size() - 1),
      rootNote (std::clamp (key, 0, highestNote)),
      lowKey (rootNote.load()),
      keyRange (juce::Range<int> (rootNote, rootNote + 1))
{
    // There must be at least one entry, because referenceEntry and the thumbnail code clamp an
    // index to the entry count minus one. The playing sample starts at the last entry, so in round
    // robin mode 0 the first selectNextSample wraps to entry 0.
    jassert (! entries.empty());

    // A tempo of zero or less counts as unknown. It is filled in before anything asks for the beat
    // grid, which divides by the tempo.
    for (auto& entry : entries)
        if (entry.bpm <= 0)
            entry.bpm = guessTempo (entry.file, *entry.handle);

    // Without a thumbnail the pointer stays null, and the methods that use it test for that.
    if (withThumbnail)
        thumbnail = std::make_unique<juce::AudioThumbnail> (thumbnailSamplesPerPoint, formatManager, thumbnailCache);

    // Comes last because it reads the entries and both region and loop positions.
    updatePositions();
}

QFSamplerSound::~QFSamplerSound()
{
    // Takes the reader away from the thumbnail, which may still be decoding on its cache's thread,
    // before the handles go back to the pool.
    if (thumbnail != nullptr)
        thumbnail->setSource (nullptr);

    // A shifted start withdrawn from a note of this sound can still be ending its last read.
    QFShifterStartWorkers::waitForRunningStarts();

    // Gives up each handle only after the running starts have ended, since one of them may still
    // be reading through it.
    for (auto& entry : entries)
        pool->release (std::move (entry.handle));
}

//==================================================================================================
const QFSampleEntry& QFSamplerSound::referenceEntry() const
{
    // An out-of-range selection falls back to the nearest entry. Beats are measured on this entry,
    // so selecting another one can change where a synced loop lies.
    return entries[(size_t) std::clamp (selectedSample.load(), 0, (int) entries.size() - 1)];
}

// Example: 441000 samples at 22050 samples per beat make 20 beats, so fraction 0.5 is beat 10.
float QFSamplerSound::BeatGrid::beatOf (float fraction) const noexcept
{
    return (float) length * fraction / (float) samplesPerBeat;
}

// Gives the beat length twice: cut to whole samples for beatOf, and exact for placing a loop.
// 44100 Hz at 130 bpm gives 20353 and 20353.846. The lower limits of 1 on tempo, length and beat
// length keep divisions by the grid's values away from zero.
QFSamplerSound::BeatGrid QFSamplerSound::getBeatGrid() const
{
    const auto& reference = referenceEntry();
    const auto rate = reference.handle->getSampleRate();
    const auto exact = rate * 60.0 / (double) std::max (1, reference.bpm.load());
    const auto length =
        std::clamp<juce::int64> (reference.handle->getLengthInSamples(), 1, std::numeric_limits<juce::int32>::max());
    return { (juce::int32) length, std::max (1, toIntLimited (exact)), std::max (1.0, exact) };
}

// Turns a stored loop value into a fraction of the recording. With sync on, 0.08 means beat 8; at
// 22050 samples per beat in 441000 samples that is 0.4. The result may exceed 1 when the beat lies
// past the end, so callers limit it.
float QFSamplerSound::fractionOfLoopValue (float value) const
{
    if (! loopSync)
        return value;
    const auto grid = getBeatGrid();
    return (float) (grid.exactSamplesPerBeat * loopBeatsOf (value) / grid.length);
}

float QFSamplerSound::getStartLoopPositionRel() const
{
    return fractionOfLoopValue (loopStart);
}

float QFSamplerSound::getEndLoopPositionRel() const
{
    return fractionOfLoopValue (loopEnd);
}

// Snaps to the nearest whole beat when synced: in a recording of 20 beats, fraction 0.41 is beat
// 8.2 and becomes 0.08.
float QFSamplerSound::loopValueOfFraction (float fraction) const
{
    if (! loopSync)
        return fraction;
    return std::round (getBeatGrid().beatOf (fraction)) / beatsPerLoopUnit;
}

//==================================================================================================
void QFSamplerSound::limitLoopToRegionStart()
{
    // Works on plain fractions only, so loop sync must be off. The start is moved first, then the
    // end is pushed behind it if the gap has become too small.
    if (start >= loopStart)
        loopStart = start.load();
    if (loopEnd - start <= minimumGap)
        loopEnd = start + minimumGap;
}

void QFSamplerSound::limitLoopToRegionEnd()
{
    // Mirror of limitLoopToRegionStart: the end is pulled in first, then the start is moved ahead
    // of it. It also needs plain fractions.
    if (loopEnd >= end)
        loopEnd = end.load();
    if (loopStart + minimumGap > end)
        loopStart = end - minimumGap;
}

void QFSamplerSound::fitLoopIntoBeats (int firstBeat, int topBeat)
{
    // The end is raised to at least the start, so the loop length below cannot be negative. What
    // overlaps the region is kept: a loop on beats 2 to 6 in a region of 4 to 20 becomes 4 to 6.
    const int ls = toIntLimited (loopBeatsOf (loopStart));
    const int le = std::max (toIntLimited (loopBeatsOf (loopEnd)), ls);
    const int cs = std::max (firstBeat, ls);
    const int ce = std::min (le, topBeat);

    int newStart = cs;
    int newEnd = ce;
    if (cs >= ce)
    {
        // No overlap is left, so the loop is moved instead of trimmed and keeps its length if it
        // fits. In a region of beats 4 to 20, a loop of 22 to 26 moves to 16 to 20, and one of 0
        // to 3 moves to 4 to 7.
        const int loopLength = le - ls;
        if (topBeat - firstBeat <= loopLength)
        {
            // The loop is as long as the region or longer, so it takes all the whole beats there
            // are.
            newStart = firstBeat;
            newEnd = topBeat;
        }
        else
        {
            newStart = ls < firstBeat ? firstBeat : std::min (ls, topBeat - loopLength);
            newEnd = newStart + loopLength;
        }
    }

    loopStart = loopValueOfBeat (newStart);
    loopEnd = loopValueOfBeat (newEnd);
}

void QFSamplerSound::fitSyncedLoopIntoRegion (void (QFSamplerSound::*limitPlainLoop)())
{
    // Called with sync on and the lock held. Beats are rounded inwards, so a region from beat 3.2
    // to 7.9 offers beats 4 to 7. From 3.2 to 3.8 the rounding would cross over (4 and 3), which
    // the max turns into an empty span. Sync must be switched off before the plain limit runs,
    // because that switch converts the loop values to fractions.
    const auto grid = getBeatGrid();
    const int firstBeat = (int) std::ceil (grid.beatOf (start));
    const int topBeat = std::max (firstBeat, (int) std::floor (grid.beatOf (end)));
    if (topBeat - firstBeat >= 1)
    {
        fitLoopIntoBeats (firstBeat, topBeat);
        return;
    }

    // The region no longer holds a whole beat: the loop goes back to plain fractions.
    setLoopPositionSync (false);
    (this->*limitPlainLoop)();
}

void QFSamplerSound::setStartSoundPosition (float x)
{
    // Unusable values are ignored, not limited: a start must leave room for the minimum gap before
    // 1. The lock is re-entrant, so applyDescription can call this while holding it.
    const juce::ScopedLock sl (lock);
    if (! std::isfinite (x) || x == start || x < 0.0f || x >= 1.0f - minimumGap)
        return;

    start = x;
    // The start wins: the end is pushed along to keep the gap. This happens before the loop is
    // fitted, since the fitting reads both region ends.
    if (x >= end - minimumGap)
        end = std::min (1.0f, x + minimumGap);

    // A plain loop is limited every time. A synced one is refitted only when the new start has
    // passed the loop start, so its beats otherwise stay put.
    if (! loopSync)
    {
        limitLoopToRegionStart();
    }
    else if (x > getStartLoopPositionRel())
    {
        fitSyncedLoopIntoRegion (&QFSamplerSound::limitLoopToRegionStart);
    }

    updatePositions();
}

void QFSamplerSound::setEndSoundPosition (float x)
{
    // Mirror of setStartSoundPosition: here the end wins and the start gives way, and values that
    // leave no room for the gap after 0 are ignored.
    const juce::ScopedLock sl (lock);
    if (! std::isfinite (x) || x == end || x > 1.0f || x <= minimumGap)
        return;

    end = x;
    if (start + minimumGap > x)
        start = std::max (0.0f, x - minimumGap);

    if (! loopSync)
    {
        limitLoopToRegionEnd();
    }
    else if (getEndLoopPositionRel() > x)
    {
        fitSyncedLoopIntoRegion (&QFSamplerSound::limitLoopToRegionEnd);
    }

    updatePositions();
}

void QFSamplerSound::setStartLoopPosition (float x)
{
    // The value is in the unit now in force, a fraction or beats / 100, so loop sync must be set
    // before this is called.
    const juce::ScopedLock sl (lock);
    if (! std::isfinite (x) || x == loopStart)
        return;

    float lowest = start;
    float highest = end - minimumGap;
    if (loopSync)
    {
        // Limits in beats, rounded inwards: a region from beat 3.2 to 7.9 allows 0.04 to 0.07.
        const auto grid = getBeatGrid();
        lowest = loopValueOfBeat ((int) std::ceil (grid.beatOf (start)));
        highest = loopValueOfBeat ((int) std::floor (grid.beatOf (end)));
    }
    // Written without std::clamp, which requires ordered limits: in a region without a whole beat
    // the highest value can lie below the lowest.
    loopStart = x < lowest ? lowest : std::min (x, highest);

    // The moved start pushes the end ahead of it, by the minimum gap or by one beat (0.01). Synced
    // values are compared as whole beats, so single-precision error cannot make equal beats look
    // different.
    if (! loopSync && loopStart > loopEnd - minimumGap)
        loopEnd = loopStart + minimumGap;
    else if (loopSync && roundHalfEven (loopBeatsOf (loopStart)) >= roundHalfEven (loopBeatsOf (loopEnd)))
        loopEnd = loopStart + 1.0f / beatsPerLoopUnit;

    updatePositions();
}

void QFSamplerSound::setEndLoopPosition (float x)
{
    const juce::ScopedLock sl (lock);
    if (! std::isfinite (x) || x == loopEnd)
        return;

    float lowest = start + minimumGap;
    float highest = end;
    if (loopSync)
    {
        const auto grid = getBeatGrid();
        // The end needs at least one beat after the first possible start. Its upper limit is one
        // beat past the last whole beat, so the loop can take in a partial last beat: a region
        // ending at beat 7.9 allows 0.08.
        lowest = loopValueOfBeat ((int) std::ceil (grid.beatOf (start)) + 1);
        highest = loopValueOfBeat ((int) std::floor (grid.beatOf (end)) + 1);
    }
    loopEnd = x < lowest ? lowest : std::min (x, highest);

    // The end wins here, and the start is moved back by the gap or by one beat.
    if (! loopSync && loopStart + minimumGap > loopEnd)
        loopStart = loopEnd - minimumGap;
    else if (loopSync && roundHalfEven (loopBeatsOf (loopEnd)) <= roundHalfEven (loopBeatsOf (loopStart)))
        loopStart = loopEnd - 1.0f / beatsPerLoopUnit;

    updatePositions();
}

void QFSamplerSound::setLoopPositionSync (bool on)
{
    const juce::ScopedLock sl (lock);
    if (on == loopSync)
        return;

    // Both directions convert the stored loop values through the same grid, and the flag changes
    // last, so the early return leaves values and mode untouched.
    const auto grid = getBeatGrid();
    if (on)
    {
        const int firstBeat = (int) grid.beatOf (start);
        const int topBeat = std::max (firstBeat, (int) grid.beatOf (end));
        if (topBeat - firstBeat < 1)
            return; // the region holds no whole beat

        // Loop ends go to the nearest beat, and a loop that collapses onto one beat is given a
        // length of one.
        const int ls = roundHalfEven (grid.beatOf (loopStart));
        int le = roundHalfEven (grid.beatOf (loopEnd));
        if (le == ls)
            le = ls + 1;
        const int loopLength = std::max (le, ls) - ls;

        int newStart = firstBeat;
        int newEnd = topBeat;
        // A shorter loop keeps its length and is shifted inside the region; otherwise it takes the
        // whole region. With beats 0 to 20, a loop from 18.4 to 19.6 becomes 18 to 20.
        if (topBeat - firstBeat > loopLength)
        {
            newStart = ls < firstBeat ? firstBeat : std::min (ls, topBeat - loopLength);
            newEnd = newStart + loopLength;
        }

        // Read while the loop end is still a fraction, as the next lines overwrite it with beats.
        // Such a loop gets one more beat: in a recording of 20.5 beats it ends at 0.21, not short
        // of the last half beat.
        const bool loopRanToTheEnd = loopEnd >= 1.0f;
        loopStart = loopValueOfBeat (newStart);
        loopEnd = loopValueOfBeat (loopRanToTheEnd ? newEnd + 1 : newEnd);
    }
    else
    {
        // Inverse of beatOf, with the same whole-sample beat length.
        const auto toFraction = [&grid] (float value)
        { return (float) (loopBeatsOf (value) * grid.samplesPerBeat / grid.length); };

        loopStart = toFraction (loopStart);
        const float e = toFraction (loopEnd);
        // A synced end may lie past the recording, so it is cut to 1, and it is not allowed to
        // fall before the start.
        loopEnd = loopStart > e ? loopStart.load() : std::min (1.0f, e);
    }

    loopSync = on;
}

//==================================================================================================
void QFSamplerSound::setSoundRange (juce::Range<int> range)
{
    const juce::ScopedLock sl (lock);
    // Empty ranges are ignored, which includes a reversed range from a saved record. The length is
    // taken in 64 bits because the difference of two extreme ints would overflow.
    if ((juce::int64) range.getEnd() - (juce::int64) range.getStart() < 1 || range == keyRange.load())
        return;

    const int last = std::clamp (range.getEnd(), 0, highestNote);
    const int first = std::min (std::clamp (range.getStart(), 0, highestNote), last);
    keyRange = juce::Range<int> (first, last);
    lowKey = first;
}

void QFSamplerSound::setMappedVelocity (juce::Range<int> range)
{
    const juce::ScopedLock sl (lock);
    const auto current = velocityRange.load();

    // Each end is limited against the opposite end of the current range, not of the new one: a
    // start of 90 against a current end of 80 becomes 80 minus the minimum span. The outcome
    // therefore depends on the range set before.
    int first = std::max (0, std::min (range.getStart(), current.getEnd() - minimumVelocitySpan));
    const int last = std::min (std::max (range.getEnd(), current.getStart() + minimumVelocitySpan), highestVelocity);
    if (last < first)
        first = last;
    velocityRange = juce::Range<int> (first, last);
}

bool QFSamplerSound::appliesToNote (int note) const noexcept
{
    // The key range excludes its end: 60 to 61 answers note 60 alone. The velocity range below
    // includes both ends.
    return keyRange.load().contains (note);
}

bool QFSamplerSound::appliesToVelocity (float velocity) const noexcept
{
    // The scaled velocity is cut to a whole number, not rounded.
    return appliesToMidiVelocity ((int) (velocity * (float) highestVelocity));
}

bool QFSamplerSound::appliesToMidiVelocity (int velocity) const noexcept
{
    const auto range = velocityRange.load();
    return velocity >= range.getStart() && velocity <= range.getEnd();
}

bool QFSamplerSound::answers (int note, int midiVelocity, int roundRobinLayerOfNote) const noexcept
{
    return appliesToNote (note) && appliesToMidiVelocity (midiVelocity) && roundRobinLayer == roundRobinLayerOfNote;
}

//==================================================================================================
void QFSamplerSound::setLoopCrossfade (float fraction)
{
    const juce::ScopedLock sl (lock);
    // A non-finite value keeps the present crossfade.
    loopCrossfade = limitFinite (fraction, 0.0f, maxLoopCrossfade, loopCrossfade.load());
}

void QFSamplerSound::setSpeedFactor (double factor)
{
    speedFactor = limitFinite (factor, minSpeedFactor, maxSpeedFactor, speedFactor.load());
}

bool QFSamplerSound::hasRecordingLongerThan (double seconds) const
{
    // One long entry is enough. Entries without a valid rate are passed over, which also avoids
    // dividing by zero.
    return std::any_of (entries.begin(), entries.end(),
                        [seconds] (const QFSampleEntry& entry)
                        {
                            const auto rate = entry.handle->getSampleRate();
                            return rate > 0.0 && (double) entry.handle->getLengthInSamples() / rate > seconds;
                        });
}

bool QFSamplerSound::setRepitchMode (QFRepitchMode mode)
{
    // Refusal leaves the mode as it was and is reported by the result. Other modes have no length
    // limit.
    if (mode == QFRepitchMode::repitch && hasRecordingLongerThan (repitchLimitSeconds))
        return false;
    repitchMode = mode;
    return true;
}

void QFSamplerSound::applyDescription (const QFSoundDescription& d)
{
    // The order matters: the region limits the loop, and the sync mode decides how the loop values
    // are read, so both are set before the loop positions. The setters take the same re-entrant
    // lock again.
    const juce::ScopedLock sl (lock);
    setStartSoundPosition (d.start);
    setEndSoundPosition (d.end);
    setLoopPositionSync (d.loopSync);
    setStartLoopPosition (d.loopStart);
    setEndLoopPosition (d.loopEnd);
    fadeIn = limitFinite (d.fadeIn, 0.0f, 1.0f, 0.0f);
    fadeOut = limitFinite (d.fadeOut, 0.0f, 1.0f, 0.0f);
    loopOn = d.loopOn;
    pingPong = d.pingPong;
    setLoopCrossfade (d.loopCrossfade);
    reverse = d.reverse;
    volume = std::clamp (d.volume, lowestVolume, highestVolume);
    pan = limitFinite (d.pan, lowestPan, highestPan, 0.0f);
    tune = std::clamp (d.tune, -highestTune, highestTune);
    rootNote = std::clamp (d.rootNote, 0, highestNote);
    lowKey = std::clamp (d.lowKey, 0, highestNote);
    // An accepted range also overwrites the low key set just above; that value stays only when the
    // range is empty or unchanged.
    setSoundRange (d.keyRange);
    setMappedVelocity (d.velocityRange);
    // A mode value outside the known ones becomes legacy. If a recording is too long for repitch,
    // the present mode stays.
    setRepitchMode (d.repitchMode == QFRepitchMode::repitch ? QFRepitchMode::repitch : QFRepitchMode::legacy);
    formantMode = d.formantMode == QFFormantMode::formantB ? QFFormantMode::formantB : QFFormantMode::formantA;
    tempoSync = d.tempoSync;
    setSpeedFactor (d.speedFactor);
}

//==================================================================================================
void QFSamplerSound::selectNextSample()
{
    const int count = (int) entries.size();
    if (count <= 1)
    {
        playingSample = 0;
        return;
    }

    switch (sampleRoundRobinMode.load())
    {
        case 0:
            playingSample = (playingSample + 1) % count;
            break;
        case 1:
        {
            // Draws from one fewer than the entries and steps over the current one: with 4 entries
            // and entry 1 playing, draws 0, 1 and 2 give entries 0, 2 and 3.
            const int r = random.nextInt (count - 1);
            playingSample = r < playingSample ? r : r + 1; // never the same entry twice in a row
            break;
        }
        case 2:
            playingSample = random.nextInt (count);
            break;
        default:
            break;
    }
}

QFSamplerSound::PreloadRanges QFSamplerSound::getPreloadRanges (size_t entryIndex) const
{
    const auto& entry = entries[entryIndex];
    const auto length = (double) entry.handle->getLengthInSamples();
    // Positions are limited to the recording because a synced loop end can lie past it.
    const auto inRecording = [length] (double position) { return toIntLimited (std::clamp (position, 0.0, length)); };

    PreloadRanges ranges {};
    // Starts round down and ends round up, so partly covered samples are included: in 1001
    // samples, 0.5 gives 500 as a start and 501 as an end.
    ranges.regionStart = inRecording (std::floor (length * start));
    ranges.regionEnd = inRecording (std::ceil (length * end));
    // The rule the sample reader loops by: with loop sync, the beats of the reference entry taken
    // as fractions, which apply to every entry alike.
    ranges.loopStart = inRecording (std::floor (length * (double) getStartLoopPositionRel()));
    ranges.loopEnd = inRecording (std::ceil (length * (double) getEndLoopPositionRel()));
    return ranges;
}

void QFSamplerSound::updatePositions()
{
    // Fractions are shared but recordings differ in length, so positions are worked out per entry.
    // The ranges are set on the handle before the preload is requested.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto ranges = getPreloadRanges (i);
        auto& handle = *entries[i].handle;
        handle.setPreloadRanges (ranges.regionStart, ranges.regionEnd, ranges.loopStart, ranges.loopEnd);
        pool->requestPreload (handle.getFile(), handle.getPathKey());
    }
}

void QFSamplerSound::updateThumbnailSource()
{
    // Only notes the index; the file is opened when getThumbnail is next called.
    if (thumbnail != nullptr)
        thumbnailSampleIndex = std::clamp (selectedSample.load(), 0, (int) entries.size() - 1);
}

juce::AudioThumbnail* QFSamplerSound::getThumbnail()
{
    // The reader is replaced only when the index has changed, so repeated calls do not reopen the
    // file. The thumbnail takes ownership of the reader.
    if (thumbnail != nullptr && thumbnailSampleIndex >= 0 && thumbnailSampleIndex != thumbnailSourceIndex)
    {
        // Opens the file here; the thumbnail reads and decodes it on its cache's thread.
        const auto& entry = entries[(size_t) thumbnailSampleIndex];
        thumbnail->setReader (pool->createThumbnailReader (entry.file, layerIndex), entry.handle->getPathKey());
        thumbnailSourceIndex = thumbnailSampleIndex;
    }
    return thumbnail.get();
}

//==================================================================================================
juce::String QFSamplerSound::saveToBlob() const
{
    // Each range is loaded once, so its two ends belong together even if it is changed meanwhile.
    const auto keys = keyRange.load();
    const auto velocities = velocityRange.load();

    // The record has no field names: the order of the writes is the format, and loadFromBlob must
    // read in the same order. New fields go at the end, with recordSize raised to match, so older
    // records stay readable.
    qfl::PackedRecord record;
    record.writeInt32 (lowKey);
    record.writeInt32 (rootNote);
    record.writeBool (loopOn);
    record.writeBool (pingPong);
    for (const float value : { start.load(), end.load(), loopStart.load(), loopEnd.load(), fadeIn.load(),
                               fadeOut.load(), loopCrossfade.load() })
        record.writeFloat32 (value);
    record.writeInt32 (keys.getStart());
    record.writeInt32 (keys.getEnd());
    record.writeBool (reverse);
    record.writeFloat32 (zoomLeft);
    record.writeFloat32 (zoomRight);
    record.writeInt32 (volume);
    record.writeFloat32 (pan);
    record.writeInt32 (tune);
    record.writeInt32 (velocities.getStart());
    record.writeInt32 (velocities.getEnd());
    // Added later; earlier records end here.
    record.writeUInt8 ((juce::uint8) repitchMode.load());
    record.writeUInt8 ((juce::uint8) formantMode.load());
    record.writeBool (tempoSync);
    record.writeFloat64 (speedFactor);
    record.writeBool (loopSync);
    jassert (record.getSize() == (size_t) recordSize);
    return record.toText();
}

void QFSamplerSound::loadFromBlob (const juce::String& text, QFSoundDescription& d)
{
    // Text that cannot be decoded leaves the description as it was.
    auto decoded = qfl::PackedRecord::fromText (text, (size_t) recordSize);
    if (! decoded.has_value())
        return;

    // Values are taken over unchecked here; applyDescription limits them when they reach a sound.
    auto& record = *decoded;
    auto readRange = [&record] (juce::Range<int>& range)
    {
        auto first = range.getStart();
        auto last = range.getEnd();
        record.readInt32 (first);
        record.readInt32 (last);
        range = juce::Range<int> (first, last); // a reversed range reads as empty and is not applied
    };

    record.readInt32 (d.lowKey);
    record.readInt32 (d.rootNote);
    record.readBool (d.loopOn);
    record.readBool (d.pingPong);
    for (float* value : { &d.start, &d.end, &d.loopStart, &d.loopEnd, &d.fadeIn, &d.fadeOut, &d.loopCrossfade })
        record.readFloat32 (*value);
    readRange (d.keyRange);
    record.readBool (d.reverse);
    record.readFloat32 (d.zoomLeft);
    record.readFloat32 (d.zoomRight);
    record.readInt32 (d.volume);
    record.readFloat32 (d.pan);
    record.readInt32 (d.tune);
    readRange (d.velocityRange);

    // The remaining fields are absent from earlier records. A failed read sets a fixed default,
    // whatever the description held before, and a mode byte of 1 or more selects the second mode.
    juce::uint8 repitch = 0, formant = 0;
    d.repitchMode = record.readUInt8 (repitch) && repitch >= 1 ? QFRepitchMode::repitch : QFRepitchMode::legacy;
    d.formantMode = record.readUInt8 (formant) && formant >= 1 ? QFFormantMode::formantB : QFFormantMode::formantA;
    if (! record.readBool (d.tempoSync))
        d.tempoSync = false;
    if (! record.readFloat64 (d.speedFactor))
        d.speedFactor = 1.0;
    if (! record.readBool (d.loopSync))
        d.loopSync = false;
}
