/*
 * Checks that saving an effect's State to XML, loading that into a new State and saving again
 * gives the same text, for each effect type but the empty one. Each type is tried as new, with
 * every parameter moved by a formula, and, where the table supplies them, with typed values.
 * States come from the factory as base objects, and the typed edits reach the members of the
 * concrete State through a cast. Comparing text means a value may be rounded by the first save, as
 * long as it then stays put.
 */
#include "effects/QFDelay.h"
#include "effects/QFDistortion.h"
#include "effects/QFEffectFactory.h"
#include "effects/QFEqualiser.h"
#include "effects/QFFilter.h"
#include "effects/QFNoise.h"
#include "effects/QFReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace QFEffects;

namespace
{
using Edit = std::function<void (QFEffectStateBase&)>;

/** Edits through the typed members of the effect's own State. */
template <typename Effect>
Edit typedEdit (std::function<void (typename Effect::State&)> edit)
{
    // The cast is unchecked, so the state must really belong to Effect; the table ensures this by
    // pairing each type with its own class. The edit is captured by value because the returned
    // function outlives this call.
    return [edit] (QFEffectStateBase& state) { edit (static_cast<typename Effect::State&> (state)); };
}

/** Moves every parameter away from its default, each to a value of its own inside the range. */
void editEveryParameter (QFEffectStateBase& state)
{
    // Index 0 gives 0.15 and index 1 gives 0.32; index 6 reaches 1.17, which wraps to 0.17. Steps
    // of 0.17 repeat only after 100 parameters, so two parameters whose values are exchanged on
    // loading don't go unnoticed by being equal.
    for (int i = 0; i < state.getParameterCount(); ++i)
        state.getEntries()[(size_t) i].parameter->setStoredValue (std::fmod (0.15f + 0.17f * (float) i, 1.0f));
}

struct RoundTripCase
{
    QFEffectType type;
    /** Values a user sets through the controls, beyond editEveryParameter; none for some types. */
    Edit typedValues;
};

// Needs one row for each effect type except the empty one. An empty Edit tests as false, and the
// test then skips the typed pass.
const RoundTripCase roundTripCases[] = {
    { QFEffectType::reverb, typedEdit<QFReverb> (
                                [] (QFReverb::State& reverb)
                                {
                                    reverb.preset.setStoredTyped (2);
                                    reverb.dryWet.setStoredTyped (0.37f);
                                }) },
    { QFEffectType::delay, typedEdit<QFDelay> (
                               [] (QFDelay::State& delay)
                               {
                                   // 123.4 and the 0.1 below have no exact binary form and also
                                   // pass through the normalised store, so they test whether the
                                   // written decimals settle after one save.
                                   delay.timeLeft.setStoredTyped (123.4f);
                                   delay.rateLeft.setStoredTyped (13);
                                   delay.timeRight.setStoredTyped (0.1f);
                                   delay.rateRight.setStoredTyped (20);
                                   delay.feedback.setStoredTyped (0.8f);
                                   delay.spread.setStoredTyped (0.25f);
                                   delay.sync.setStoredTyped (false);
                                   delay.dryWet.setStoredTyped (0.6f);
                               }) },
    { QFEffectType::eq, typedEdit<QFEqualiser> (
                            [] (QFEqualiser::State& eq)
                            {
                                // Band 1 is the high one, so the frequencies fall from freq1 to
                                // freq3.
                                eq.freq1.setStoredTyped (15000.0f);
                                eq.freq2.setStoredTyped (3000.0f);
                                eq.freq3.setStoredTyped (100.0f);
                                eq.gain1.setStoredTyped (0.5f);
                                eq.gain3.setStoredTyped (1.9f);
                            }) },
    { QFEffectType::filter, typedEdit<QFFilter> (
                                [] (QFFilter::State& filter)
                                {
                                    filter.frequency.setStoredTyped (440.0f);
                                    filter.resonance.setStoredTyped (7.5f);
                                    filter.type.setStoredTyped (QFFilter::Type::highpass);
                                }) },
    { QFEffectType::distortion, typedEdit<QFDistortion> (
                                    [] (QFDistortion::State& distortion)
                                    {
                                        distortion.drive.setStoredTyped (0.33f);
                                        distortion.dryWet.setStoredTyped (0.9f);
                                    }) },
    { QFEffectType::chorus, {} },
    { QFEffectType::phaser, {} },
    { QFEffectType::lofi, {} },
    { QFEffectType::compressor, {} },
    { QFEffectType::limiter, {} },
    { QFEffectType::noise, typedEdit<QFNoise> (
                               [] (QFNoise::State& noise)
                               {
                                   noise.type.setStoredTyped (15);
                                   // A negative whole number, so the sign has to survive the
                                   // conversion to text and back.
                                   noise.tune.setStoredTyped (-7);
                                   noise.volume.setStoredTyped (0.8f);
                                   noise.attack.setStoredTyped (1.5f);
                                   noise.decay.setStoredTyped (0.3f);
                                   noise.sustain.setStoredTyped (0.6f);
                                   noise.release.setStoredTyped (2.5f);
                               }) },
};

std::unique_ptr<QFEffectStateBase> newState (QFEffectType type)
{
    return QFEffectFactory::getBuilder (type).createState();
}

juce::String savedText (const QFEffectStateBase& state)
{
    juce::XmlElement element ("S");
    state.saveToXml (element);
    // Both sides of a comparison must use the same tag and format, since the strings are compared
    // whole. One line keeps failure messages readable.
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** Saves the state, loads that into a new State of its type and saves again: the same text. */
void expectSaveLoadSaveKeeps (const QFEffectStateBase& original, QFEffectType type)
{
    juce::XmlElement first ("S");
    original.saveToXml (first);
    const auto reloaded = newState (type);
    reloaded->loadFromXml (first);
    // Only what saveToXml writes is compared; a parameter it leaves out cannot show a difference
    // here.
    EXPECT_EQ (savedText (*reloaded), savedText (original));
}
} // namespace

TEST (EffectRoundTrip, SaveLoadSaveKeepsNewEditedAndTypedValuesOfEveryEffect)
{
    // A new effect type without a row in the table ends the test here.
    ASSERT_EQ (std::size (roundTripCases), (size_t) numEffectTypes - 1) << "every type but the empty one";
    for (const auto& c : roundTripCases)
    {
        const auto fresh = newState (c.type);
        // Catches a factory builder that returns another effect's State, before any typed edit
        // casts it.
        ASSERT_EQ (fresh->getType(), c.type);
        SCOPED_TRACE (fresh->getName());
        const auto defaults = savedText (*fresh);
        {
            // The inner braces end this trace before the edits run, so their failures are not
            // labelled as new.
            SCOPED_TRACE ("new");
            expectSaveLoadSaveKeeps (*fresh, c.type);
        }

        std::vector<std::pair<const char*, Edit>> edits { { "every parameter moved", editEveryParameter } };
        if (c.typedValues)
            edits.emplace_back ("typed values", c.typedValues);
        for (const auto& [name, edit] : edits)
        {
            SCOPED_TRACE (name);
            // Each edit starts from a new State, so typed values are not laid over the moved ones.
            auto edited = newState (c.type);
            edit (*edited);
            // An edit that changed nothing would pass the round trip trivially, so at least one
            // saved value must differ from the defaults.
            EXPECT_NE (savedText (*edited), defaults) << "the edits were stored";
            expectSaveLoadSaveKeeps (*edited, c.type);
        }
    }
}
