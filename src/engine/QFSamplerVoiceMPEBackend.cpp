/*
 * Produces a note's audio piece by piece, summing up to two read heads into the output.
 * prepareToPlay resets the heads, gains and loop state, and relies on sound and sampleIndex having
 * been set before it. A getNextAudioBlock call then takes one Geometry from the sound, fades out a
 * head that the geometry no longer contains, and repeats playChunk until the range is full or the
 * region ends. Within a piece, control runs from chunkLength through readHead and the gain ramps
 * to followLoop, which passes the main head's place to the second head at a loop boundary.
 * Positions, directions and gains carry over from one call to the next.
 */
#include "engine/QFSamplerVoiceMPEBackend.h"

#include "engine/QFSamplerSound.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFilePool.h"
#include "engine/QFSoundFileUser.h"

#include <algorithm>
#include <cmath>
#include <limits>

QFSamplerVoiceMPEBackend::QFSamplerVoiceMPEBackend() = default;

QFSamplerVoiceMPEBackend::~QFSamplerVoiceMPEBackend() = default;

const QFSampleEntry* QFSamplerVoiceMPEBackend::findEntry() const noexcept
{
    // Looked up again on each call rather than kept, so an index that no longer fits the entries,
    // or an entry without a handle, gives null here and the callers fall back to silence.
    if (sound == nullptr || ! juce::isPositiveAndBelow (sampleIndex, (int) sound->entries.size()))
        return nullptr;

    const auto& entry = sound->entries[(size_t) sampleIndex];
    return entry.handle != nullptr ? &entry : nullptr;
}

int QFSamplerVoiceMPEBackend::getSamplesBeforeRegionEnd() const noexcept
{
    // A head moving backwards (ping-pong) has further to go: it turns before it heads for the end.
    // Asked at every render call, so it reads only the sound's region, not the entry and handle.
    if (! playing || noteFileLength < 0)
        return 0;
    // Only fileLength, start and end are filled in; the loop and fade fields stay zero and must
    // not be read from this one.
    Geometry g {};
    measureRegion (*sound, noteFileLength, g);
    return std::max (0, g.end - readPosition);
}

//==================================================================================================
QFSamplerVoiceMPEBackend::Geometry QFSamplerVoiceMPEBackend::measure (const QFSamplerSound& sound,
                                                                      const QFSampleEntry& entry)
{
    Geometry g {};
    measureRegion (sound, lengthOf (entry), g);

    const int regionLength = g.end - g.start;
    // The short fade is capped at half the region so that the two ends cannot overlap by it: a
    // region of 40 samples gets 20, one of 10000 gets 32. A fadeIn of 0.25 on the latter wins with
    // 2500.
    const int shortestFade = std::min (regionLength / 2, minimumFadeLength);
    g.fadeInLength = std::max (shortestFade, (int) ((double) regionLength * (double) sound.fadeIn.load()));
    g.fadeOutLength = std::max (shortestFade, (int) ((double) regionLength * (double) sound.fadeOut.load()));
    g.readForward = ! sound.reverse.load();
    g.loopOn = sound.loopOn.load();
    g.pingPong = sound.pingPong.load();
    // Must come after measureRegion, because the loop's end is clamped to g.end.
    measureLoop (sound, entry, g);
    return g;
}

int QFSamplerVoiceMPEBackend::lengthOf (const QFSampleEntry& entry) noexcept
{
    // The limit is applied in 64 bits before the cast, since positions are ints and a longer file
    // would otherwise wrap.
    return (int) std::min<juce::int64> (entry.handle->getLengthInSamples(), std::numeric_limits<int>::max());
}

void QFSamplerVoiceMPEBackend::measureRegion (const QFSamplerSound& sound, int fileLength, Geometry& g)
{
    g.fileLength = fileLength;
    const auto length = (double) g.fileLength;
    // The start is settled first because it is the lower limit for the end. With 10000 samples, a
    // start of 0.25 and an end of 0.1, both become 2500 and the region is empty rather than
    // negative.
    g.start = std::clamp ((int) (length * (double) sound.start.load()), 0, g.fileLength);
    g.end = std::clamp ((int) (length * (double) sound.end.load()), g.start, g.fileLength);
}

void QFSamplerVoiceMPEBackend::measureLoop (const QFSamplerSound& sound, const QFSampleEntry& entry, Geometry& g)
{
    double loopStart = sound.loopStart.load();
    double loopEnd = sound.loopEnd.load();

    // With loop sync the points count beats of the reference entry; the beat position, taken as a
    // fraction of that entry, applies to the entry being played.
    const int reference = sound.selectedSample.load();
    // Without a usable reference entry (bad index, no handle or no bpm) the stored points are
    // taken as plain fractions of the file, as they are with sync off.
    if (sound.loopSync.load() && juce::isPositiveAndBelow (reference, (int) sound.entries.size()))
    {
        const auto& referenceEntry = sound.entries[(size_t) reference];
        const int bpm = referenceEntry.bpm.load();
        if (referenceEntry.handle != nullptr && bpm > 0)
        {
            const double samplesPerBeat = referenceEntry.handle->getSampleRate() * 60.0 / bpm;
            const double referenceLength =
                (double) std::max<juce::int64> (1, referenceEntry.handle->getLengthInSamples());
            // For example, a stored 0.04 is 4 beats; at 120 bpm and 44100 Hz that is 88200
            // samples, which in a reference of 176400 samples becomes the fraction 0.5.
            loopStart = loopStart * beatsPerLoopUnit * samplesPerBeat / referenceLength;
            loopEnd = loopEnd * beatsPerLoopUnit * samplesPerBeat / referenceLength;
        }
    }

    const auto length = (double) entry.handle->getLengthInSamples();
    // The end goes first, as it is the upper limit for the start. Holding it to g.end means that a
    // looping head meets its wrap point no later than the region end.
    g.loopEnd = std::clamp ((int) (loopEnd * length), 0, g.end);
    g.loopStart = std::clamp ((int) (loopStart * length), 0, g.loopEnd);

    const int loopLength = g.loopEnd - g.loopStart;
    // A crossfade setting of 0 means a hard jump with no second head. Any setting above 0 gives at
    // least the short fade: a 40-sample loop at 0.1 gets 20 samples, not 4.
    g.crossfadeLength = sound.loopCrossfade.load() > 0.0f
                            ? std::max (std::min (loopLength / 2, minimumFadeLength),
                                        (int) ((double) loopLength * (double) sound.loopCrossfade.load()))
                            : 0;
}

QFSamplerVoiceMPEBackend::FadedSpan QFSamplerVoiceMPEBackend::regionSpan (const Geometry& g) noexcept
{
    return { g.start, g.fadeInLength, g.end, g.fadeOutLength };
}

QFSamplerVoiceMPEBackend::FadedSpan QFSamplerVoiceMPEBackend::loopSpan (const Geometry& g) noexcept
{
    return { g.loopStart, g.crossfadeLength, g.loopEnd, g.crossfadeLength };
}

// Two positions are taken so that a piece picks its zone by one end and its target gain by the
// other. With low 0 and inLength 100, a piece from 64 to 100 is still in the fade-in and ends at
// 1.
float QFSamplerVoiceMPEBackend::FadedSpan::gain (int zonePosition, int valuePosition) const noexcept
{
    float value = 0.0f;
    const int outStart = high - outLength;
    if (inLength > 0 && zonePosition >= low && zonePosition < low + inLength)
        value = (float) (valuePosition - low) / (float) inLength;
    else if (outLength > 0 && zonePosition >= outStart && zonePosition <= high)
        value = 1.0f - (float) (valuePosition - outStart) / (float) outLength;
    else
        value = zonePosition >= low && zonePosition <= high ? 1.0f : 0.0f;
    // A piece moving backwards from the fade-out's first sample counts as part of the fade-out:
    // from 900 to 836, with outLength 100, the formula gives 1.64, which is held to 1 here.
    return std::clamp (value, 0.0f, 1.0f);
}

//==================================================================================================
void QFSamplerVoiceMPEBackend::prepareToPlay (int, double sampleRate)
{
    const auto* entry = findEntry();
    // Set even when there is no entry; the first getNextAudioBlock then clears its range and ends
    // the note.
    playing = true;
    noteFileLength = entry != nullptr ? lengthOf (*entry) : -1;
    readPosition = entry != nullptr ? measure (*sound, *entry).start : 0;
    forward = true;
    inLoop = false;
    crossfadePosition = 0.0f;
    headSwap = false;
    // Starting from 0 makes the first piece ramp up from silence.
    mainGain = 0.0f;
    crossfadeGain = 0.0f;
    crossfadeReadPosition = 0;
    crossfadeForward = true;
    // The length is in file samples: 4410 at 44100 Hz. reset keeps the previous target, which may
    // be 0 if the last note ended during a fade, so the value 1 has to be set after it.
    declickGain.reset (std::max (0, (int) std::floor (sampleRate * declickSeconds)));
    declickGain.setCurrentAndTargetValue (1.0f);
    mainPosition = 0.0f;

    // A new note: both heads ask for their read-ahead afresh.
    mainCursor.restart();
    crossfadeCursor.restart();
    if (entry != nullptr)
    {
        mainPosition = (float) readPosition / (float) std::max<juce::int64> (1, entry->handle->getLengthInSamples());
    }
}

void QFSamplerVoiceMPEBackend::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const auto* entry = findEntry();
    // A call after the end lands here too and sets samplesBeforeEnd to 0, so a derived source has
    // to read that count straight after the call in which playing ended.
    if (! playing || entry == nullptr)
    {
        finish (info, 0);
        return;
    }

    // Measured once per call, so all pieces of a call share the same boundaries; an edit made
    // meanwhile counts from the next call.
    const auto g = measure (*sound, *entry);
    checkValidity (g);
    int done = fadeOutInvalidPosition (*entry, g, info, 0);
    restartWhenFadedOut (g);

    while (done < info.numSamples)
        if (! playChunk (*entry, g, info, done))
            return;
}

//==================================================================================================
void QFSamplerVoiceMPEBackend::checkValidity (const Geometry& g)
{
    // Both ends are inclusive, so a head resting exactly on a boundary is valid. Once the target
    // is 0 the fade goes on even if the points move back; repeating the same target does not start
    // it afresh.
    const bool outsideRegion = readPosition < g.start || readPosition > g.end;
    const bool outsideLoop = inLoop && (readPosition < g.loopStart || readPosition > g.loopEnd);
    if (outsideRegion || outsideLoop)
        declickGain.setTargetValue (0.0f);
}

int QFSamplerVoiceMPEBackend::fadeOutInvalidPosition (const QFSampleEntry& entry, const Geometry& g,
                                                      const juce::AudioSourceChannelInfo& info, int done)
{
    // The fade may span several calls. Region and loop gains are not worked out here: they are 0
    // outside their spans and would cut the sound at once, so both heads keep the gains they last
    // had.
    while (declickGain.isSmoothing() && done < info.numSamples)
    {
        // The file's limits apply instead of the region's, because the head is already outside the
        // region or loop.
        const int toFileEnd = forward ? g.fileLength - readPosition : readPosition;
        const int n = std::min ({ maxChunkLength, info.numSamples - done, std::max (toFileEnd, 0) });
        if (n <= 0)
        {
            // Nothing of the file lies ahead: the rest of the fade is silence.
            const int silent = std::min (maxChunkLength, info.numSamples - done);
            auto piece = viewOf (info, done, silent);
            piece.clear();
            // The fade has to advance through silence as well, or a head at the file's edge would
            // never reach the restart.
            declickGain.skip (silent);
            done += silent;
            continue;
        }

        auto piece = viewOf (info, done, n);
        readHead (entry, g, mainCursor, piece, readPosition, n, forward);
        piece.applyGain (mainGain);
        if (inLoop && crossfadeGain != 0.0f)
        {
            juce::AudioBuffer<float> second (crossfadeBuffer.getArrayOfWritePointers(), numChannels, 0, n);
            readHead (entry, g, crossfadeCursor, second, crossfadeReadPosition, n, crossfadeForward);
            for (int channel = 0; channel < std::min (numChannels, piece.getNumChannels()); ++channel)
                piece.addFrom (channel, 0, second, channel, 0, n, crossfadeGain);
            crossfadeReadPosition += crossfadeForward ? n : -n;
        }
        // Applied to the sum of both heads, since each call moves the fade on by numSamples.
        applyDeclick (piece, n);
        readPosition += forward ? n : -n;
        publishPosition (g);
        done += n;
    }
    return done;
}

void QFSamplerVoiceMPEBackend::restartWhenFadedOut (const Geometry& g)
{
    // In normal play the gain is 1 and nothing happens. At 44100 Hz with 512-sample calls the gain
    // is about 0.19 after seven calls and 0.07 after eight, so the restart comes then, without
    // waiting for zero.
    if (declickGain.getCurrentValue() >= declickRestartGain)
        return;

    // The loop start, kept inside the region so that the restart is itself a valid position.
    readPosition = std::clamp (g.loopStart, g.start, g.end);
    forward = true;
    // With both gains at 0, the next piece fades in from the new position.
    mainGain = 0.0f;
    crossfadeGain = 0.0f;
    crossfadePosition = 0.0f;
    declickGain.setCurrentAndTargetValue (1.0f);
}

//==================================================================================================
bool QFSamplerVoiceMPEBackend::playChunk (const QFSampleEntry& entry, const Geometry& g,
                                          const juce::AudioSourceChannelInfo& info, int& done)
{
    // At least 1, because the callers ask for a positive count and chunkLength ignores distances
    // of 0; this keeps the loop in getNextAudioBlock moving.
    const int n = chunkLength (g, info.numSamples - done);
    const int chunkStart = readPosition;
    auto piece = viewOf (info, done, n);
    readHead (entry, g, mainCursor, piece, chunkStart, n, forward);
    const int chunkEnd = forward ? chunkStart + n : chunkStart - n;

    // The loop's fades count only once the head is in the loop, so the first pass over the loop
    // start is heard without a dip.
    const float loopGain = inLoop ? loopSpan (g).gain (chunkStart, chunkEnd) : 1.0f;
    rampGain (piece, n, mainGain, regionSpan (g).gain (chunkStart, chunkEnd) * loopGain);

    const bool inCrossfadeZone =
        chunkStart < g.loopStart + g.crossfadeLength || chunkStart >= g.loopEnd - g.crossfadeLength;
    if (inLoop && g.crossfadeLength > 0 && inCrossfadeZone)
        playSecondHead (entry, g, info, done, chunkStart, n);
    else
    {
        crossfadeGain = 0.0f;
        crossfadePosition = 0.0f;
    }

    done += n;
    readPosition = chunkEnd;

    // Being in the loop starts when the head first reaches the wrap point, not the loop start, and
    // is settled before followLoop so that the first wrap happens in this same piece. When looping
    // is switched off, a head moving backwards stays in the loop: in ping-pong followLoop can then
    // still turn it forward, towards the region end.
    if (! inLoop && g.loopOn && chunkEnd >= g.loopEnd - g.crossfadeLength)
        inLoop = true;
    else if (inLoop && ! g.loopOn && forward)
        inLoop = false;

    const bool wrapped = inLoop && followLoop (g, chunkEnd);
    // A wrap takes precedence over the end, as the loop end may coincide with the region end.
    if (! wrapped && chunkEnd >= g.end)
    {
        publishPosition (g);
        finish (info, done);
        return false;
    }

    publishPosition (g);
    return true;
}

int QFSamplerVoiceMPEBackend::chunkLength (const Geometry& g, int wanted) const noexcept
{
    int length = std::min (maxChunkLength, wanted);
    const auto cutAt = [&] (int boundary)
    {
        // For example, moving forward at 90 with a fade-in ending at 100, the piece is cut to 10
        // samples. Boundaries already passed, or stood upon, give no positive distance and do not
        // cut.
        const int distance = forward ? boundary - readPosition : readPosition - boundary;
        if (distance > 0)
            length = std::min (length, distance);
    };

    // Each piece lies within one fade zone, so one gain law covers it.
    for (const int boundary : { g.start, g.start + g.fadeInLength, g.end - g.fadeOutLength, g.end })
        cutAt (boundary);
    if (g.loopOn)
        for (const int boundary :
             { g.loopStart, g.loopStart + g.crossfadeLength, g.loopEnd - g.crossfadeLength, g.loopEnd })
            cutAt (boundary);
    return length;
}

void QFSamplerVoiceMPEBackend::playSecondHead (const QFSampleEntry& entry, const Geometry& g,
                                               const juce::AudioSourceChannelInfo& info, int offset, int chunkStart,
                                               int numSamples)
{
    // The other side of the crossfade: the audio beyond the wrap or turn that the main head left.
    int start = chunkStart - g.loopStart + (g.loopEnd - g.crossfadeLength);
    bool movingForward = true;
    if (g.pingPong && forward)
    {
        start = 2 * g.loopStart + g.crossfadeLength - chunkStart;
        movingForward = false;
    }
    else if (g.pingPong)
        start = 2 * g.loopEnd - g.crossfadeLength - chunkStart;

    const int end = movingForward ? start + numSamples : start - numSamples;
    juce::AudioBuffer<float> second (crossfadeBuffer.getArrayOfWritePointers(), numChannels, 0, numSamples);
    readHead (entry, g, crossfadeCursor, second, start, numSamples, movingForward);
    // The loop zone is picked by the piece's end, because a head moving down starts exactly on the
    // fade's edge, where the gain would be 1. In the loop above, going from 1200 to 1136 gives
    // 0.68, which with the main head's 0.32 adds up to 1.
    rampGain (second, numSamples, crossfadeGain, regionSpan (g).gain (start, end) * loopSpan (g).gain (end, end));

    auto piece = viewOf (info, offset, numSamples);
    for (int channel = 0; channel < std::min (numChannels, piece.getNumChannels()); ++channel)
        piece.addFrom (channel, 0, second, channel, 0, numSamples);

    // Kept so that fadeOutInvalidPosition can continue this head from where it stopped.
    crossfadeReadPosition = end;
    crossfadeForward = movingForward;
    crossfadePosition = (float) start / (float) std::max (1, g.fileLength);
}

bool QFSamplerVoiceMPEBackend::followLoop (const Geometry& g, int position)
{
    bool turned = false;
    // The main head leaves a crossfade's length early and the second head plays that last stretch.
    // A loop from 1000 to 2000 with a crossfade of 200 therefore wraps at 1800 and repeats every
    // 800 samples.
    if (! g.pingPong && position >= g.loopEnd - g.crossfadeLength)
    {
        readPosition = g.loopStart;
        turned = true;
    }
    else if (g.pingPong && forward && position >= g.loopEnd - g.crossfadeLength)
    {
        // Jumps to the very end and comes back through the stretch that the second head is
        // finishing forward.
        readPosition = g.loopEnd;
        forward = false;
        turned = true;
    }
    else if (g.pingPong && ! forward && position <= g.loopStart + g.crossfadeLength)
    {
        readPosition = g.loopStart;
        forward = true;
        turned = true;
    }

    if (! turned)
        return false;

    if (g.crossfadeLength > 0)
    {
        // The second head finishes what the main head was playing, at the gain it had.
        crossfadeGain = mainGain;
        mainGain = 0.0f;
        headSwap = ! headSwap;
    }
    else
        headSwap = false;
    return true;
}

//==================================================================================================
void QFSamplerVoiceMPEBackend::readHead (const QFSampleEntry& entry, const Geometry& g, QFStreamCursor& cursor,
                                         juce::AudioBuffer<float>& target, int position, int numSamples,
                                         bool movingForward)
{
    auto& handle = *entry.handle;
    // Moving backwards, the piece covers the samples just below position: 64 samples from 1000 are
    // 936 to 999, read in ascending order and then reversed so that 999 comes first.
    const int first = movingForward ? position : position - numSamples;
    // Moving forward in playback order moves up the file, unless the sound plays reversed.
    handle.getPool().read (cursor, handle.getUser(), target, numSamples, first, g.readForward,
                           movingForward == g.readForward);
    if (! movingForward)
        for (int channel = 0; channel < target.getNumChannels(); ++channel)
        {
            auto* samples = target.getWritePointer (channel);
            std::reverse (samples, samples + numSamples);
        }
}

juce::AudioBuffer<float> QFSamplerVoiceMPEBackend::viewOf (const juce::AudioSourceChannelInfo& info, int offset,
                                                           int numSamples)
{
    // Refers to the output's own memory; a buffer of few channels keeps its pointers inside.
    return juce::AudioBuffer<float> (info.buffer->getArrayOfWritePointers(), info.buffer->getNumChannels(),
                                     info.startSample + offset, numSamples);
}

void QFSamplerVoiceMPEBackend::rampGain (juce::AudioBuffer<float>& piece, int numSamples, float& gain, float target)
{
    // numSamples must not be 0.
    const float step = (target - gain) / (float) numSamples;
    for (int channel = 0; channel < piece.getNumChannels(); ++channel)
    {
        auto* samples = piece.getWritePointer (channel);
        if (step == 0.0f)
        {
            // A steady gain of 1 leaves the samples untouched.
            if (gain != 1.0f)
                juce::FloatVectorOperations::multiply (samples, gain, numSamples);
            continue;
        }
        for (int i = 0; i < numSamples; ++i)
            samples[i] *= gain + step * (float) i;
    }

    // Updated after the channel loop, so that all channels get the same ramp.
    gain += std::clamp (step, -maxGainStepPerSample, maxGainStepPerSample) * (float) numSamples;
}

void QFSamplerVoiceMPEBackend::applyDeclick (juce::AudioBuffer<float>& piece, int numSamples)
{
    // Samples form the outer loop because getNextValue advances the fade: one step per sample,
    // shared by the channels. With the loops swapped, a stereo piece would fade twice as fast.
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = declickGain.getNextValue();
        for (int channel = 0; channel < piece.getNumChannels(); ++channel)
            piece.getWritePointer (channel)[i] *= gain;
    }
}

void QFSamplerVoiceMPEBackend::publishPosition (const Geometry& g) noexcept
{
    mainPosition = (float) readPosition / (float) std::max (1, g.fileLength);
}

void QFSamplerVoiceMPEBackend::finish (const juce::AudioSourceChannelInfo& info, int done)
{
    // done is how much of the range already holds audio: if the end comes after 200 of 512
    // samples, the other 312 are cleared and samplesBeforeEnd becomes 200.
    for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        info.buffer->clear (channel, info.startSample + done, info.numSamples - done);
    playing = false;
    samplesBeforeEnd = done;
}
