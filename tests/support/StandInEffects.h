#pragma once

#include "core/QFEffectVocabulary.h"
#include "core/qfl/CheckedMutex.h"
#include "effects/QFEffectBase.h"
#include "effects/QFEffectFactory.h"
#include "effects/QFEffectsStack.h"
#include "parameters/QFParameter.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"

#include <atomic>
#include <memory>
#include <vector>

/** Small effect types that stand in for the real ones in the stack's tests: they are installed
    under real type numbers through the factory's test hook. */
namespace testsupport
{
inline const QFEffectVocabulary::ParameterIdTable gainIds { "gain" };

/** Multiplies by its "gain" and counts what it processed: its count is the DSP state that must
    survive a reorder. Stored as "GAIN" through the State's own writer and reader. */
template <QFEffectType effectType>
class CountingEffect : public QFEffectBase
{
public:
    class State : public QFEffectStateBase
    {
    public:
        State()
        {
            addEntry (gain, gainIds, 0);
            finishEntries();
        }

        juce::String getName() const override { return "Counting"; }
        QFEffectType getType() const override { return effectType; }
        void saveToXml (juce::XmlElement& e) const override { e.setAttribute ("GAIN", gain.getStoredTyped()); }
        void loadFromXml (const juce::XmlElement& e) override
        {
            gain.setStoredTyped ((float) e.getDoubleAttribute ("GAIN", 1.0));
        }

        QFParameterRangedNorm<float> gain { 1.0f };
    };

    explicit CountingEffect (QFPlayhead* playhead) : QFEffectBase (playhead, std::make_unique<State>()) {}

    void prepare (double sampleRate, int) override { preparedRate = sampleRate; }
    void release() override {}
    void reset() override { ++resets; }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        processedSamples += buffer.getNumSamples();
        ++calls;
        buffer.applyGain (static_cast<State&> (getState()).gain.getTyped());
    }

    juce::int64 processedSamples = 0;
    int calls = 0;
    int resets = 0;
    double preparedRate = 0.0;
};

/** A played effect with the noise effect's MIDI and reset behaviour: it records what reaches it,
    sounds from a note-on to a note-off and adds a constant while it sounds. */
class PlayedEffect : public QFEffectBase
{
public:
    static constexpr float level = 0.25f;

    class State : public QFEffectStateBase
    {
    public:
        juce::String getName() const override { return "Played"; }
        QFEffectType getType() const override { return QFEffectType::noise; }
    };

    explicit PlayedEffect (QFPlayhead* playhead) : QFEffectBase (playhead, std::make_unique<State>()) {}

    void prepare (double, int) override {}
    void release() override {}
    void reset() override
    {
        ++resets;
        resetRequested = true;
    }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (resetRequested.exchange (false))
            playing = false;
        ++calls;
        if (playing)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::add (buffer.getWritePointer (c), level, buffer.getNumSamples());
    }
    void handleMidi (const juce::MidiMessage& message) override
    {
        received.push_back (message);
        if (message.isNoteOn())
            playing = true;
        else if (message.isNoteOff())
            playing = false;
    }
    bool isSounding() const override { return playing && ! resetRequested; }

    std::vector<juce::MidiMessage> received;
    std::atomic<bool> resetRequested { false };
    bool playing = false;
    int calls = 0;
    int resets = 0;
};

/** The parameters of the two types whose stored values the stack reads itself, with their real
    classes and ranges; the writers store real units. */
class ReverbLike : public QFEffectBase
{
public:
    class State : public QFEffectStateBase
    {
    public:
        State()
        {
            const auto& ids = QFEffectVocabulary::effectParameterIds (QFEffectType::reverb);
            addEntry (preset, ids, 0);
            addEntry (dryWet, ids, 1);
            finishEntries();
        }
        juce::String getName() const override { return "Reverb"; }
        QFEffectType getType() const override { return QFEffectType::reverb; }
        void saveToXml (juce::XmlElement& e) const override
        {
            e.setAttribute ("PRESET_SELECTED", preset.getStoredTyped());
            e.setAttribute ("DRY_WET", dryWet.getStoredTyped());
        }

        QFParameterEnum<int> preset { { 0, 1, 2, 3 }, 0 };
        QFParameterRangedNorm<float> dryWet { 0.1f };
    };

    explicit ReverbLike (QFPlayhead* playhead) : QFEffectBase (playhead, std::make_unique<State>()) {}
    void prepare (double, int) override {}
    void release() override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

class LoFiLike : public QFEffectBase
{
public:
    class State : public QFEffectStateBase
    {
    public:
        State()
        {
            const auto& ids = QFEffectVocabulary::effectParameterIds (QFEffectType::lofi);
            addEntry (noiseAmount, ids, 0);
            addEntry (bit, ids, 1);
            addEntry (rate, ids, 2);
            addEntry (dryWet, ids, 3);
            finishEntries();
        }
        juce::String getName() const override { return "LoFi"; }
        QFEffectType getType() const override { return QFEffectType::lofi; }
        void saveToXml (juce::XmlElement& e) const override
        {
            e.setAttribute ("NOISE", noiseAmount.getStoredTyped());
            e.setAttribute ("BIT", bit.getStoredTyped());
            e.setAttribute ("DRY_WET", dryWet.getStoredTyped());
        }

        QFParameterRangedNorm<float> noiseAmount { 0.0f };
        QFParameterRanged<int> bit { 31.5f / 33.0f, 1, 33 };
        QFParameterRanged<int> rate { 2.5f / 4.0f, 1, 4 };
        QFParameterRangedNorm<float> dryWet { 0.5f };
    };

    explicit LoFiLike (QFPlayhead* playhead) : QFEffectBase (playhead, std::make_unique<State>()) {}
    void prepare (double, int) override {}
    void release() override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

using DelayLike = CountingEffect<QFEffectType::delay>;
using EqLike = CountingEffect<QFEffectType::eq>;

/** Installs the stand-ins for DELAY, EQ, REVERB, LOFI and NOISE while it lives. */
struct ScopedTestTypes
{
    QFEffectFactory::ScopedBuilderForTesting delay { QFEffectType::delay, QFEffectFactory::builderOf<DelayLike>() };
    QFEffectFactory::ScopedBuilderForTesting eq { QFEffectType::eq, QFEffectFactory::builderOf<EqLike>() };
    QFEffectFactory::ScopedBuilderForTesting reverb { QFEffectType::reverb, QFEffectFactory::builderOf<ReverbLike>() };
    QFEffectFactory::ScopedBuilderForTesting lofi { QFEffectType::lofi, QFEffectFactory::builderOf<LoFiLike>() };
    QFEffectFactory::ScopedBuilderForTesting noise { QFEffectType::noise, QFEffectFactory::builderOf<PlayedEffect>() };
};

//==================================================================================================
/** Stand-ins of any effect type that only need its parameters: a State that carries the real
    parameter ids (and hashes) of its type, and an instance that does nothing. */
struct FakeEffectParameters
{
    // A base before QFEffectStateBase, so the parameters outlive the bindings that point at them.
    std::vector<std::unique_ptr<QFParameter>> parameters;
};

class FakeEffectState : public FakeEffectParameters, public QFEffectStateBase
{
public:
    explicit FakeEffectState (QFEffectType type);

    juce::String getName() const override { return "Fake"; }
    QFEffectType getType() const override { return type; }

private:
    const QFEffectType type;
};

class FakeEffect : public QFEffectBase
{
public:
    explicit FakeEffect (QFEffectType type) : QFEffectBase (nullptr, std::make_unique<FakeEffectState> (type)) {}

    void prepare (double, int) override {}
    void release() override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

/** Sets a slot to a fake effect of the type through the stack's own type change, holding the
    owning state's lock as the stack's callers must. */
void putFakeEffect (qfl::CheckedMutex& stateLock, QFEffectsStack& stack, int slot, QFEffectType type);
} // namespace testsupport
