/*
 * Runs the sound through three peak filters in series, in place, on at most two channels. The
 * prepare call has to come first: it sets the ramp length, builds the coefficients and gives the
 * filters their channels. Each process call then moves the smoothers towards the current
 * parameters, rebuilds the coefficients of bands whose values changed, and filters the block. Both
 * take a band's parameters from bandParameters, so they agree on which band is which.
 */
#include "effects/QFEqualiser.h"

#include <cmath>

namespace QFEffects
{
namespace
{
// Below half the sample rate the peak filter is defined; above it, its poles leave the unit circle.
constexpr double highestFractionOfSampleRate = 0.49;

// Table positions in stored order: freq1, freq2, freq3, gain1, gain2, gain3.
constexpr std::array<size_t, 6> storedOrder { 1, 3, 5, 0, 2, 4 };
} // namespace

// The entries of storedOrder are positions in table(), where gains and frequencies alternate, so
// moving a table entry means adapting that order as well.
void QFEqualiser::State::saveToXml (juce::XmlElement& xml) const
{
    QFEffectStoredForm::saveInOrder (xml, static_cast<const Parameters&> (*this), table(), storedOrder);
}

QFEqualiser::QFEqualiser (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

std::pair<QFParameterRanged<float>*, QFParameterRanged<float>*> QFEqualiser::bandParameters (size_t band)
{
    auto& state = getEqualiserState();
    switch (band)
    {
        case 0:
            return { &state.gain1, &state.freq1 };
        case 1:
            return { &state.gain2, &state.freq2 };
        default:
            return { &state.gain3, &state.freq3 };
    }
}

void QFEqualiser::prepare (double sampleRate, int blockSize)
{
    auto& p = processing;
    p.sampleRate = sampleRate;
    // The smoothers count in samples: 44100 Hz times 0.0005 s is 22.05, floored to 22 steps.
    const auto steps = (int) std::floor (sampleRate * rampSeconds);

    for (size_t index = 0; index < numBands; ++index)
    {
        auto& band = p.bands[index];
        const auto [gain, frequency] = bandParameters (index);
        band.gain.reset (steps);
        band.gain.setCurrentAndTargetValue (gain->getTyped());
        band.frequency.reset (steps);
        band.frequency.setCurrentAndTargetValue (frequency->getTyped());

        // Coefficients first, so the filters size their state for the peak filter's order.
        updateCoefficients (band, true);
        band.filter.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, blockSize), 2 });
    }
    p.prepared = true;
}

void QFEqualiser::reset()
{
    for (auto& band : processing.bands)
        band.filter.reset();
}

// Without force, unchanged values return early. The forced call from prepare is needed because a
// new sample rate calls for new coefficients even when gain and frequency stayed the same.
void QFEqualiser::updateCoefficients (Band& band, bool force)
{
    const auto gain = band.gain.getCurrentValue();
    const auto frequency = band.frequency.getCurrentValue();
    if (! force && gain == band.appliedGain && frequency == band.appliedFrequency)
        return;

    // Kept as they are before limiting, because the comparison above also uses unlimited values.
    band.appliedGain = gain;
    band.appliedFrequency = frequency;

    // At 32000 Hz the limit is 15680 Hz and pulls a 20000 Hz band down; at 44100 Hz it is 21609
    // Hz, so highestHz decides.
    const auto nyquistLimit = (float) (processing.sampleRate * highestFractionOfSampleRate);
    const auto limitedFrequency = juce::jlimit (lowestHz, juce::jmin (highestHz, nyquistLimit), frequency);
    // The lower bound keeps the gain above zero, since the peak filter's formula divides by a term
    // that is zero at zero gain.
    const auto limitedGain =
        juce::jlimit (1.0f / QFEffectVocabulary::eqGainLimit, QFEffectVocabulary::eqGainLimit, gain);

    // Written into the existing coefficient object: nothing is allocated on the audio thread.
    *band.filter.state =
        juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (processing.sampleRate, limitedFrequency, bandQ,
                                                                  limitedGain);
}

void QFEqualiser::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    for (size_t index = 0; index < numBands; ++index)
    {
        auto& band = processing.bands[index];
        const auto [gain, frequency] = bandParameters (index);
        band.gain.setTargetValue (gain->getTyped());
        band.frequency.setTargetValue (frequency->getTyped());
    }

    // Coefficients change once per block, to the values the ramps reach at its end: with 22 steps,
    // a 16-sample block stops part way and a 64-sample block arrives.
    for (auto& band : processing.bands)
    {
        band.gain.skip (numSamples);
        band.frequency.skip (numSamples);
        updateCoefficients (band, false);
    }

    if (numSamples == 0 || numChannels == 0 || ! processing.prepared)
        return;

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels);
    const juce::dsp::ProcessContextReplacing<float> context (block);
    for (auto& band : processing.bands)
        band.filter.process (context);
}
} // namespace QFEffects
