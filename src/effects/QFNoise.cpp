#include "effects/QFNoise.h"

#include "effects/QFNoiseEngine.h"

#include <cmath>

namespace QFEffects
{
namespace
{
const auto& ids = QFEffectVocabulary::noiseParameterIds;

/** A stored integer, limited to the parameter's range so that its normalised value stays in 0..1
    whatever a document holds. */
void loadInteger (QFParameterRanged<int>& parameter, double stored)
{
    const double limited = std::isfinite (stored) ? std::trunc (stored) : 0.0;
    parameter.setStoredTyped ((int) std::clamp (limited, (double) parameter.getMin(), (double) parameter.getMax()));
}

/** A stored real value. Values below the range are kept down to 0 (decay and release are stored
    as 0 by default, just below their ranges); nothing plays a negative time or level, and nothing
    beyond the range's top: such a value from a damaged or hostile document is limited. */
void loadReal (QFParameterRanged<float>& parameter, const juce::XmlElement& slotElement, const char* attribute,
               float missing)
{
    const double stored = slotElement.getDoubleAttribute (attribute, missing);
    const double value = std::isfinite (stored) ? stored : missing;
    const double lowest = std::min (0.0f, parameter.getMin());
    parameter.setStoredTyped ((float) std::clamp (value, lowest, (double) parameter.getMax()));
}
} // namespace

QFNoise::State::State()
{
    addEntry (type, ids, 0);
    addEntry (tune, ids, 1);
    addEntry (volume, ids, 2);
    addEntry (attack, ids, 3);
    addEntry (decay, ids, 4);
    addEntry (sustain, ids, 5);
    addEntry (release, ids, 6);
    finishEntries();
}

void QFNoise::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("NOISE", type.getStoredTyped());
    slotElement.setAttribute ("TUNE", tune.getStoredTyped());
    slotElement.setAttribute ("VOLUME", volume.getStoredTyped());
    slotElement.setAttribute ("ATTACK", attack.getStoredTyped());
    slotElement.setAttribute ("DECAY", decay.getStoredTyped());
    slotElement.setAttribute ("SUSTAIN", sustain.getStoredTyped());
    slotElement.setAttribute ("RELEASE", release.getStoredTyped());
}

void QFNoise::State::loadFromXml (const juce::XmlElement& slotElement)
{
    loadInteger (type, slotElement.getIntAttribute ("NOISE", 0));
    loadInteger (tune, slotElement.getDoubleAttribute ("TUNE", 0.0));
    loadReal (volume, slotElement, "VOLUME", 0.5f);
    loadReal (attack, slotElement, "ATTACK", 0.0f);
    loadReal (decay, slotElement, "DECAY", 0.0f);
    loadReal (sustain, slotElement, "SUSTAIN", 1.0f);
    loadReal (release, slotElement, "RELEASE", 0.0f);
}

QFNoise::QFNoise (QFPlayhead* playheadRecord)
    : QFEffectBase (playheadRecord, std::make_unique<State>()), engine (std::make_unique<QFNoiseEngine>())
{
}

QFNoise::~QFNoise() = default;

void QFNoise::prepare (double sampleRate, int)
{
    engine->prepare (sampleRate);
    engine->syncParameters (getNoiseState());
}

void QFNoise::release()
{
    engine->requestReset();
}

void QFNoise::reset()
{
    engine->requestReset();
}

void QFNoise::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    engine->syncParameters (getNoiseState());
    auto& synth = engine->getSynth();

    // Each event takes effect at its own position; only channel messages of up to 3 bytes count.
    constexpr int longestChannelMessage = 3;
    int start = 0;
    for (const auto event : midi)
    {
        const int position = event.samplePosition;
        if (position >= numSamples)
            break;
        if (event.numBytes > longestChannelMessage)
            continue;
        if (position > start)
            synth.render (buffer, start, position - start);
        synth.handleMessage (event.getMessage());
        start = std::max (start, position);
    }

    synth.render (buffer, start, numSamples - start);
}

void QFNoise::handleMidi (const juce::MidiMessage& message)
{
    engine->syncParameters (getNoiseState());
    engine->getSynth().handleMessage (message);
}

bool QFNoise::isSounding() const
{
    return ! engine->isResetPending() && engine->getSynth().getVoice().isVoiceActive();
}
} // namespace QFEffects
