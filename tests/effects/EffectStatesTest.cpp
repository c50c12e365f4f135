/*
 * Tests the States of chorus, phaser, lo-fi, compressor and limiter: their parameter entries, the
 * bindings through which an effect reads a common State, and their XML form. Templates run the
 * same checks for each effect, taking parameter ids from the vocabulary but XML keys and defaults
 * from literal lists. The XML holds values in their own units, such as a ratio of 2, while a
 * parameter stores a normalised value from 0 to 1. The load tests therefore compare normalised
 * numbers.
 */
#include "core/QFEffectVocabulary.h"
#include "effects/QFChorus.h"
#include "effects/QFCompressor.h"
#include "effects/QFLimiter.h"
#include "effects/QFLoFi.h"
#include "effects/QFPhaser.h"

#include <gtest/gtest.h>

using namespace QFEffects;

namespace
{
struct Identity
{
    const char* name;
    QFEffectType type;
};

template <typename Effect>
void expectEntriesFromTheVocabulary (const Identity& identity)
{
    SCOPED_TRACE (identity.name);
    typename Effect::State state;
    EXPECT_EQ (state.getName(), identity.name);
    EXPECT_EQ (state.getType(), identity.type);

    const auto& table = QFEffectVocabulary::effectParameterIds (identity.type);
    // Stops on a mismatch, since the loop indexes the State's entries by the table's size.
    ASSERT_EQ (state.getParameterCount(), table.size());
    for (int i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ (state.getParameterName (i), table.getId (i));
        EXPECT_EQ (state.getEntries()[(size_t) i].hash, QFEffectVocabulary::hashOfIdentifier (table.getId (i)));
        // The lookup uses the hash of the upper-case id and must reach the very same parameter
        // object, so hashing has to ignore case.
        EXPECT_EQ (state.findParameter (QFEffectVocabulary::hashOfIdentifier (table.getId (i).toUpperCase())),
                   state.getEntries()[(size_t) i].parameter);
    }

    // Every instance reads the common values through its bindings, one per parameter.
    typename Effect::State common;
    // Built with nullptr, the effect starts unbound and would read its own State's values.
    Effect instance (nullptr);
    instance.bindToCommonState (common);
    // Binding again must not add a second set: the number of bindings below has to equal the
    // parameter count, not twice that.
    instance.bindToCommonState (common);
    const auto& own = instance.getState();
    EXPECT_EQ (own.getNumBindings(), own.getParameterCount());
    for (int i = 0; i < common.getParameterCount(); ++i)
    {
        // Each parameter gets its own value, 0.25, 0.35, 0.45 and so on, so crossed bindings show
        // up. The formula stays within 0..1 for up to eight parameters, the last at 0.95.
        common.getEntries()[(size_t) i].parameter->setStoredValue (0.25f + 0.1f * (float) i);
        // Exact equality holds for stepped parameters too: a binding passes on the normalised
        // value without snapping it to a step.
        EXPECT_EQ (own.getEntries()[(size_t) i].parameter->getValue(), 0.25f + 0.1f * (float) i);
    }
}

template <typename Effect>
juce::XmlElement saved (const typename Effect::State& state)
{
    juce::XmlElement element ("S");
    state.saveToXml (element);
    return element;
}

using KeyValues = std::vector<std::pair<juce::String, double>>;

template <typename Effect>
void expectNewStateWrites (const KeyValues& expected)
{
    const auto element = saved<Effect> (typename Effect::State());
    SCOPED_TRACE (element.toString());
    ASSERT_EQ (element.getNumAttributes(), (int) expected.size());
    for (int i = 0; i < (int) expected.size(); ++i)
    {
        // Compared by position, so the order in which keys are written is fixed as well as their
        // names.
        EXPECT_EQ (element.getAttributeName (i), expected[(size_t) i].first);
        // The tolerance is absolute up to 1 and relative above it: 1e-6 for a depth of 0.02, but
        // 3e-4 for a release of 300.
        EXPECT_NEAR (element.getAttributeValue (i).getDoubleValue(), expected[(size_t) i].second,
                     1.0e-6 * std::max (1.0, std::abs (expected[(size_t) i].second)));
    }
}

/** A State whose every stored value was changed loads a document without keys: it then holds
    what a new State holds. */
template <typename Effect>
void expectMissingKeysGiveNewValues()
{
    typename Effect::State fresh, loaded;
    // If loading skipped absent keys, these 0.9 values would survive and fail the comparison with
    // the new State.
    for (const auto& entry : loaded.getEntries())
        entry.parameter->setStoredValue (0.9f);
    loaded.loadFromXml (juce::XmlElement ("S"));
    for (int i = 0; i < fresh.getParameterCount(); ++i)
        EXPECT_EQ (loaded.getEntries()[(size_t) i].parameter->getStoredValue(),
                   fresh.getEntries()[(size_t) i].parameter->getStoredValue())
            << fresh.getName() << " " << fresh.getParameterName (i);
}

/** The stored normalised value of parameter index after a new State reads a document that holds
    key = text only. */
template <typename Effect>
float loadedValue (const char* key, const char* text, int index)
{
    juce::XmlElement element ("S");
    element.setAttribute (key, text);
    typename Effect::State state;
    state.loadFromXml (element);
    // index is the parameter's place in the State, which can differ from its key's place in the
    // XML.
    return state.getEntries()[(size_t) index].parameter->getStoredValue();
}
} // namespace

TEST (EffectStates, EntriesNamesAndBindingsFollowTheVocabulary)
{
    expectEntriesFromTheVocabulary<QFChorus> ({ "Chorus", QFEffectType::chorus });
    expectEntriesFromTheVocabulary<QFPhaser> ({ "Phaser", QFEffectType::phaser });
    expectEntriesFromTheVocabulary<QFLoFi> ({ "LoFi", QFEffectType::lofi });
    expectEntriesFromTheVocabulary<QFCompressor> ({ "Compressor", QFEffectType::compressor });
    expectEntriesFromTheVocabulary<QFLimiter> ({ "Limiter", QFEffectType::limiter });
}

TEST (EffectStates, ANewStateWritesItsKeysInOrderWithTheirDefaults)
{
    expectNewStateWrites<QFChorus> ({ { "RATE", 2.0 }, { "DEPTH", 0.02 }, { "DRY_WET", 0.75 } });
    expectNewStateWrites<QFPhaser> (
        { { "RATE", 2.0 }, { "DEPTH", 0.5 }, { "FREQUENCY", 25.0 }, { "FEEDBACK", 0.5 }, { "DRY_WET", 0.75 } });
    // DRY_WET is the third key here but parameter 3, counted from 0, in the load rows further
    // down, because the hold factor is a parameter that is not saved.
    expectNewStateWrites<QFLoFi> ({ { "NOISE", 0.0 }, { "BIT", 32.0 }, { "DRY_WET", 0.5 } });
    // The threshold is a linear amplitude: 10 to the power -0.65 is about 0.224, which is -13 dB.
    expectNewStateWrites<QFCompressor> ({ { "THRESHOLD", std::pow (10.0, -0.65) },
                                          { "RATIO", 2.0 },
                                          { "ATTACK", 2.0 },
                                          { "RELEASE", 300.0 },
                                          { "DRY_WET", 1.0 } });
    expectNewStateWrites<QFLimiter> (
        { { "THRESHOLD", 1.0 }, { "RELEASE", 100.0 }, { "COMPENSATE_GAIN", 1.0 }, { "DRY_WET", 1.0 } });

    // Decimals are the shortest text of the float, not the digits of its double.
    EXPECT_EQ (saved<QFChorus> (QFChorus::State()).getStringAttribute ("DEPTH"), "0.02");
}

TEST (EffectStates, ADocumentWithoutKeysLoadsTheValuesOfANewEffect)
{
    expectMissingKeysGiveNewValues<QFChorus>();
    expectMissingKeysGiveNewValues<QFPhaser>();
    expectMissingKeysGiveNewValues<QFLoFi>();
    expectMissingKeysGiveNewValues<QFCompressor>();
    expectMissingKeysGiveNewValues<QFLimiter>();
}

TEST (EffectStates, ForeignValuesAreReadAsTheyStandOrFallBackSafely)
{
    struct Row
    {
        // Pointing at one instantiation of loadedValue selects the effect, so rows for different
        // State types fit in one table.
        float (*load) (const char*, const char*, int);
        const char* key;
        const char* text;
        int parameter;
        float expected; // normalised
    };
    // Continuous values map to (value - min) / (max - min): a phaser frequency of 5 in 1..99 gives
    // 4/98. Steps are stored at the middle of their slot: BIT 12 is (12 - 0.5) / 33, 12.9 is cut
    // to 12, and 40 is limited to 33, giving 32.5/33. The infinite ATTACK falls back to its
    // default of 2, which is 1.9/999.9 in 0.1..1000.
    const Row rows[] = {
        // Real values are read within their ranges.
        { loadedValue<QFChorus>, "RATE", "150", 0, 1.0f },
        { loadedValue<QFChorus>, "DRY_WET", "  0.3", 2, 0.3f },
        { loadedValue<QFPhaser>, "FEEDBACK", "-1", 3, 0.0f },
        { loadedValue<QFPhaser>, "FREQUENCY", "5", 2, 4.0f / 98.0f },
        { loadedValue<QFPhaser>, "FREQUENCY", "-50", 2, 0.0f },
        { loadedValue<QFLoFi>, "DRY_WET", "0.2", 3, 0.2f },
        { loadedValue<QFLoFi>, "NOISE", "2", 0, 1.0f },
        { loadedValue<QFCompressor>, "THRESHOLD", "0.05", 0, 0.0f },
        { loadedValue<QFCompressor>, "RATIO", "0", 1, 0.0f },
        { loadedValue<QFLimiter>, "THRESHOLD", "2", 0, 1.0f },
        // Text that is not a number reads as 0; an infinite number takes the missing value.
        { loadedValue<QFChorus>, "DEPTH", "deep", 1, 0.0f },
        { loadedValue<QFChorus>, "DRY_WET", "1e999", 2, 0.75f },
        { loadedValue<QFCompressor>, "ATTACK", "-1e999", 2, 1.9f / 999.9f },
        // Step counts stay within 1..33, so their stored value stays inside 0..1.
        { loadedValue<QFLoFi>, "BIT", "12", 1, 11.5f / 33.0f },
        { loadedValue<QFLoFi>, "BIT", "12.9", 1, 11.5f / 33.0f },
        { loadedValue<QFLoFi>, "BIT", "40", 1, 32.5f / 33.0f },
        { loadedValue<QFLoFi>, "BIT", "0", 1, 0.5f / 33.0f },
        { loadedValue<QFLoFi>, "BIT", "-7", 1, 0.5f / 33.0f },
        { loadedValue<QFLoFi>, "BIT", "many", 1, 0.5f / 33.0f },
        // Switches are on for 1, t, T, y, Y.
        { loadedValue<QFLimiter>, "COMPENSATE_GAIN", "0", 2, 0.0f },
        { loadedValue<QFLimiter>, "COMPENSATE_GAIN", "no", 2, 0.0f },
        { loadedValue<QFLimiter>, "COMPENSATE_GAIN", "", 2, 0.0f },
        { loadedValue<QFLimiter>, "COMPENSATE_GAIN", " yes", 2, 1.0f },
        { loadedValue<QFLimiter>, "COMPENSATE_GAIN", "true", 2, 1.0f },
        // Unknown keys are ignored.
        { loadedValue<QFLimiter>, "MIX", "0.1", 3, 1.0f },
    };

    // A failing row doesn't stop the loop, so one run reports every wrong row with its key and
    // text.
    for (const auto& row : rows)
        EXPECT_NEAR (row.load (row.key, row.text, row.parameter), row.expected, 1.0e-6f)
            << row.key << "=\"" << row.text << "\"";
}

TEST (EffectStates, TheLoFiHoldFactorIsNotStoredAndLoadsItsDefault)
{
    QFLoFi::State state;
    // Moved off its default, so the missing key below shows that even a changed hold factor is
    // left out.
    state.rate.setStoredTyped (1);
    const auto element = saved<QFLoFi> (state);
    EXPECT_FALSE (element.hasAttribute ("RATE"));

    QFLoFi::State loaded;
    // Also moved off the default, so the 3 expected below can only come from the load, which
    // resets a parameter that has no key instead of leaving it at 1.
    loaded.rate.setStoredTyped (1);
    loaded.loadFromXml (element);
    EXPECT_EQ (loaded.rate.getStoredTyped(), 3);
}
