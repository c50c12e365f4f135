/*
 * Turns a note's pitch and tuning into a frequency ratio and remembers the latest one. inputsOf
 * gathers the values, and ratioFor recomputes only when they differ from the stored set.
 */
#include "engine/QFPitchRatioCache.h"

#include "engine/QFSamplerSound.h"
#include "engine/QFVoiceParameters.h"

#include <cmath>

namespace
{
constexpr double semitonesPerOctave = 12.0;
constexpr double centsPerSemitone = 100.0;

/** Semitones from the recording's pitch to the note as it sounds. */
double semitonesOf (const QFPitchRatioCache::Inputs& in) noexcept
{
    // For example, note 67 with transpose 5, root 60 and the rest 0 gives 12 semitones, a ratio of
    // 2.
    const double tuning =
        in.transpose + in.octaveSemitones + (double) in.fineTuneCents / centsPerSemitone + in.soundTune - in.rootNote;
    return in.noteSemitones + tuning;
}

double ratioOfSemitones (double semitones) noexcept
{
    return std::exp2 (semitones / semitonesPerOctave);
}
} // namespace

QFPitchRatioCache::Inputs QFPitchRatioCache::inputsOf (double noteSemitones, const QFVoiceParameters& p,
                                                       const QFSamplerSound& sound)
{
    return { noteSemitones,         p.transpose.getTyped(), p.getOctaveSemitones(),
             p.fineTune.getTyped(), sound.tune.load(),      sound.rootNote.load() };
}

double QFPitchRatioCache::ratioFor (const Inputs& inputs) noexcept
{
    // Without the flag, a first call with all-zero inputs would match the initial cachedInputs and
    // return 0 instead of 1.
    if (! holdsRatio || ! (inputs == cachedInputs))
    {
        cachedRatio = ratioOfSemitones (semitonesOf (inputs));
        cachedInputs = inputs;
        holdsRatio = true;
    }
    return cachedRatio;
}
