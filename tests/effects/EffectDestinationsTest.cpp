/*
 * Checks how text such as "DELAY FEEDBACK (1 3)" becomes a modulation destination, and how one is
 * made directly from an effect type and a parameter id. A table pins exact results and refusals, a
 * sweep over the vocabulary's display names checks that each parsed hash belongs to the effect
 * named in the text, and the last test covers letter case in ids. Text counts layers and slots
 * from 1, descriptors from 0.
 */
#include "core/QFEffectVocabulary.h"
#include "effects/QFEffectDestinations.h"

#include <gtest/gtest.h>

namespace
{
using Kind = QFModulationDestDescriptor::Kind;
using Dest = QFModulationDestDescriptor;

// Rows name the parameter id and hash it through the vocabulary, so they stay readable and don't
// pin hash numbers.
juce::int64 hashOf (const char* id)
{
    return QFEffectVocabulary::hashOfIdentifier (id);
}
} // namespace

TEST (EffectDestinations, ParseTable)
{
    // In the brackets the layer comes first and the slot second, each lowered by one: "DELAY
    // TIME_RIGHT (3 2)" is layer 2, slot 1. The display word need not resemble the id: EQ
    // HIGH_GAIN stands for gain_1.
    const struct
    {
        const char* name;
        Dest expected;
    } parsed[] = {
        { "VOLUME LAYER (1)", Dest::layerParameter (Kind::layerVolume, 0) },
        { "PAN LAYER (2)", Dest::layerParameter (Kind::layerPan, 1) },
        { "TRANSPOSE LAYER (3)", Dest::layerParameter (Kind::layerTranspose, 2) },
        { "OCTAVE LAYER (4)", Dest::layerParameter (Kind::layerOctave, 3) },
        { "FINE LAYER (2)", Dest::layerParameter (Kind::layerFineTune, 1) },
        { "ATTACK LAYER (1)", Dest::layerParameter (Kind::layerAttack, 0) },
        { "DECAY LAYER (2)", Dest::layerParameter (Kind::layerDecay, 1) },
        { "SUSTAIN LAYER (3)", Dest::layerParameter (Kind::layerSustain, 2) },
        { "RELEASE LAYER (4)", Dest::layerParameter (Kind::layerRelease, 3) },
        { "VOLUME LAYER 1", Dest::layerParameter (Kind::layerVolume, 0) }, // brackets are optional
        { "DELAY FEEDBACK (1 3)", Dest::layerEffect (0, 2, QFEffectType::delay, hashOf ("feedback")) },
        { "DELAY FEEDBACK (master 3)", Dest::masterEffect (2, QFEffectType::delay, hashOf ("feedback")) },
        { "EQ HIGH_GAIN (2 1)", Dest::layerEffect (1, 0, QFEffectType::eq, hashOf ("gain_1")) },
        { "PHASER FREQUENCY (1 1)", Dest::layerEffect (0, 0, QFEffectType::phaser, hashOf ("centre_freq")) },
        { "LOFI NOISE (4 4)", Dest::layerEffect (3, 3, QFEffectType::lofi, hashOf ("noise_amount")) },
        { "NOISE NOISE (master 1)", Dest::masterEffect (0, QFEffectType::noise, hashOf ("type")) },
        { "DELAY TIME_RIGHT (3 2)", Dest::layerEffect (2, 1, QFEffectType::delay, hashOf ("delay_time_right")) },
        { "DELAY FEEDBACK ((1) 3)", Dest::layerEffect (0, 2, QFEffectType::delay, hashOf ("feedback")) },
    };
    for (const auto& c : parsed)
    {
        const auto result = parseDestDescriptor (c.name);
        // Must stop here on failure, because the next line dereferences the optional.
        ASSERT_TRUE (result.has_value()) << c.name;
        EXPECT_EQ (*result, c.expected) << c.name;
    }

    // Refusal means an empty optional, never a nearby destination: slot 5 is not clamped to 4.
    const char* refused[] = {
        "DELAY FEEDBACK (1 5)",      // slot outside 1..4
        "DELAY FEEDBACK (1 12)",     // not a single digit
        "DELAY FEEDBACK (MASTER 3)", // "master" is lower case only
        "DELAY FEEDBACK (1 3) ",     // a trailing blank leaves an empty last token
        "DELAY FEEDBACK (0 3)",      // layer outside 1..4
        "DELAY FEEDBACK (3)",        // no layer word
        "FILTER DRY_WET (1 1)",      // a display name that names no parameter
        "PHASER MIX (1 1)",
        "NOISE DRY_WET (master 2)",
        "EQ DRY_WET (1 1)",
        "VOLUME LAYER (5)",
        "VOLUME LAYER ()",
        "VOLUME MASTER (1)",
        "ARP RATE LAYER (1)",
        "MODULATION WHEEL",
        "3",
        "",
    };
    for (const auto* name : refused)
        EXPECT_FALSE (parseDestDescriptor (name).has_value()) << "\"" << name << "\"";
}

TEST (EffectDestinations, EveryDisplayNameParsesToAParameterOfItsEffect)
{
    // These names are in the vocabulary but have no parameter behind them. Any other name that
    // fails to parse ends the test.
    const juce::StringArray namingNoParameter { "FILTER DRY_WET", "PHASER MIX", "NOISE DRY_WET", "EQ DRY_WET" };
    int parsedCount = 0;

    for (const auto& displayName : QFEffectVocabulary::effectParameterDisplayNames)
    {
        // Layer and slot differ, so swapping them would give 3 and 1 instead of the 1 and 3
        // expected below.
        const auto result = parseDestDescriptor (displayName + " (2 4)");
        if (namingNoParameter.contains (displayName))
        {
            EXPECT_FALSE (result.has_value()) << displayName;
            continue;
        }

        ASSERT_TRUE (result.has_value()) << displayName;
        ++parsedCount;
        EXPECT_EQ (result->getKind(), Kind::layerEffect);
        EXPECT_EQ (result->getLayer(), 1);
        EXPECT_EQ (result->getSlot(), 3);

        const auto effectWord = displayName.upToFirstOccurrenceOf (" ", false, false);
        EXPECT_EQ (QFEffectVocabulary::getEffectTypeName ((int) result->getEffectType()), effectWord) << displayName;

        // The hash is one the effect's own parameters carry.
        const auto& ids = QFEffectVocabulary::effectParameterIds (result->getEffectType());
        // The descriptor carries a hash but no index, so the effect's ids are searched for it.
        bool found = false;
        for (int index = 0; index < ids.size(); ++index)
            found = found || ids.getHash (index) == result->getParameterHash();
        EXPECT_TRUE (found) << displayName;
    }
    // Keeps the sweep from passing on a shortened list. Refused names don't count, and a new
    // display name with a parameter raises the number.
    EXPECT_EQ (parsedCount, 48);
}

TEST (EffectDestinations, MadeFromAParameterIdInAnyCase)
{
    // The id's case must not reach the hash. Indices here are already zero-based, unlike those in
    // the text form.
    const auto made = makeEffectDestDescriptor (2, 1, QFEffectType::reverb, "Dry_Wet");
    EXPECT_EQ (made, makeEffectDestDescriptor (2, 1, QFEffectType::reverb, "dry_wet"));
    EXPECT_EQ (made.getKind(), Kind::layerEffect);
    EXPECT_EQ (made.getParameterHash(), hashOf ("dry_wet"));

    const auto master = makeMasterEffectDestDescriptor (0, QFEffectType::limiter, "THRESHOLD");
    EXPECT_EQ (master, Dest::masterEffect (0, QFEffectType::limiter, hashOf ("threshold")));
}
