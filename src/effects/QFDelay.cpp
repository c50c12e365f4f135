/*
 * Adds echoes to audio in place through two delay lines that run one after the other. prepare
 * sizes the lines and ramps and has to come before process, which then sets new targets once per
 * buffer and cuts the buffer into blocks. A block's dry signal goes to the mixer before the lines
 * add their echoes to the block. The second line reads what the first has already written, so its
 * input includes the first line's echoes.
 */
#include "effects/QFDelay.h"

#include "core/QFProcessIdentity.h"

#include <cmath>

namespace QFEffects
{
namespace
{
// The older numbering of sync rates: position = older number, entry = note-length index.
constexpr std::array<QFNoteLength, 15> olderSyncRates {
    QFNoteLength::whole,         QFNoteLength::wholeDotted,         QFNoteLength::half,
    QFNoteLength::halfDotted,    QFNoteLength::halfTriplet,         QFNoteLength::quarter,
    QFNoteLength::quarterDotted, QFNoteLength::quarterTriplet,      QFNoteLength::eighth,
    QFNoteLength::eighthTriplet, QFNoteLength::sixteenth,           QFNoteLength::sixteenthTriplet,
    QFNoteLength::thirtySecond,  QFNoteLength::thirtySecondTriplet, QFNoteLength::sixtyFourth,
};
} // namespace

int QFDelay::State::noteLengthOfOlderSyncRate (int olderNumber)
{
    // Numbers below 0 or from 15 up lie outside the table; inside it, 5 gives a quarter and 8 an
    // eighth.
    if (! juce::isPositiveAndBelow (olderNumber, (int) olderSyncRates.size()))
        return defaultRate;
    return (int) olderSyncRates[(size_t) olderNumber];
}

void QFDelay::State::loadFromXml (const juce::XmlElement& xml)
{
    loadFromXml (xml, ! QFProcessIdentity::isStandaloneApplication());
}

void QFDelay::State::loadFromXml (const juce::XmlElement& xml, bool syncAllowed)
{
    // The sync override has to follow the full load, which would otherwise put the document's
    // value back.
    QFTabledEffectState::loadFromXml (xml);
    if (! syncAllowed)
        sync.setStoredTyped (false); // the stand-alone program has no host tempo to follow
}

QFDelay::QFDelay (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

void QFDelay::prepare (double sampleRate, int blockSize)
{
    auto& p = processing;
    p.sampleRate = sampleRate;
    // The rate is cut to a whole number before the multiplication: 44100 Hz gives 220500 samples.
    p.maxDelay = (int) sampleRate * maxDelaySeconds;

    const auto processSpec = p.blocks.prepare (sampleRate, blockSize);
    for (auto* line : { &p.line1, &p.line2 })
    {
        line->reset();
        line->prepare (processSpec);
        // This may allocate memory, so it belongs here and not in the audio callback.
        line->setMaximumDelayInSamples (p.maxDelay);
    }

    // At 48000 Hz a delay time glides over 480 samples and a gain over 24.
    const auto timeSteps = (int) std::floor (sampleRate * timeRampSeconds);
    const auto gainSteps = (int) std::floor (sampleRate * gainRampSeconds);
    for (int channel = 0; channel < 2; ++channel)
    {
        p.time1[(size_t) channel].reset (timeSteps);
        p.time2[(size_t) channel].reset (timeSteps);
        p.feedback[(size_t) channel].reset (gainSteps);
        p.spread[(size_t) channel].reset (gainSteps);
    }

    p.mixer.prepare (processSpec);
    // Runs last, once the ramp lengths and the mixer are set up; the jump keeps playback from
    // gliding in from earlier settings.
    updateTargets (true);
}

// Gives a length in samples. noteLength must be within 0..maxRate, because it indexes the tables
// directly.
float QFDelay::syncedLength (int noteLength) const
{
    if (playhead != nullptr)
        return (float) playhead->noteLengths[(size_t) noteLength];

    // Without a play head, the default tempo.
    const auto wholeNote = 240.0 / QFPlayhead::defaultTempo * processing.sampleRate;
    // A whole note is four beats of 60 / tempo seconds, hence the 240: at 120 beats per minute it
    // lasts 2 seconds, or 88200 samples at 44100 Hz, before the factor scales it.
    return (float) (wholeNote * QFPlayhead::noteLengthFactors[(size_t) noteLength]);
}

void QFDelay::updateTargets (bool snap)
{
    auto& state = getDelayState();
    auto& p = processing;

    float time1 = 0.0f, time2 = 0.0f;
    if (state.sync.getTyped())
    {
        time1 = syncedLength (state.rateLeft.getTyped());
        time2 = syncedLength (state.rateRight.getTyped());
    }
    else
    {
        // Milliseconds to samples: 500 ms at 48000 Hz is 24000.
        time1 = state.timeLeft.getTyped() * 0.001f * (float) p.sampleRate;
        time2 = state.timeRight.getTyped() * 0.001f * (float) p.sampleRate;
    }

    // A document may hold a feedback above 1, which would make the echoes grow without end.
    const auto feedback = juce::jlimit (0.0f, 1.0f, state.feedback.getTyped());
    const auto spread = state.spread.getTyped();

    // Both channels get the same targets but own their smoothers, because runLine finishes one
    // channel before the next and a shared ramp would be used up by the first.
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto c = (size_t) channel;
        const std::array<std::pair<juce::SmoothedValue<float>*, float>, 4> targets {
            { { &p.time1[c], time1 }, { &p.time2[c], time2 }, { &p.feedback[c], feedback }, { &p.spread[c], spread } }
        };
        for (const auto& [smoother, target] : targets)
        {
            if (snap)
                smoother->setCurrentAndTargetValue (target);
            else
                smoother->setTargetValue (target);
        }
    }

    p.mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, state.dryWet.getTyped()));
    if (snap)
        p.mixer.reset(); // the mix jumps to its new proportion
}

void QFDelay::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0 || processing.blocks.getMaxBlockSize() == 0)
        return;

    updateTargets (false);

    // The mixer holds the dry signal of at most one prepared block at a time.
    processing.blocks.forEach (buffer, [this] (juce::dsp::AudioBlock<float> block) { processChunk (block); });
}

void QFDelay::processChunk (juce::dsp::AudioBlock<float> block)
{
    auto& p = processing;
    // The dry copy must be taken first, since the lines overwrite the block.
    p.mixer.pushDrySamples (block);

    runLine (block, p.line1, p.time1, 0);
    if (getDelayState().spread.getTyped() > 0.0f)
        runLine (block, p.line2, p.time2, 1);

    // The block now holds input x plus echoes e, so the mix scales the echoes alone: at 0.1 the
    // result is 0.9x + 0.1(x + e) = x + 0.1e.
    p.mixer.mixWetSamples (block);
}

void QFDelay::runLine (juce::dsp::AudioBlock<float>& block, Line& line, Smoothers& times, int unspreadChannel)
{
    auto& p = processing;
    const auto maxDelay = (float) p.maxDelay;

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);
        auto& time = times[channel];
        auto& feedback = p.feedback[channel];
        auto& spread = p.spread[channel];
        const bool unspread = (int) channel == unspreadChannel;

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = time.getNextValue();
            const auto delay = t < 0.0f ? 0.0f : juce::jmin (maxDelay, t);
            // The echo is read before the write because it is part of what is written; with a
            // feedback of 0.5, successive repeats have 1, 0.5 and 0.25 of the input's level.
            const auto echo = line.popSample ((int) channel, delay);
            line.pushSample ((int) channel, feedback.getNextValue() * echo + samples[i]);

            const auto gain = unspread ? 1.0f : 1.0f - spread.getNextValue();
            samples[i] += gain * echo;
        }
    }
}
} // namespace QFEffects
