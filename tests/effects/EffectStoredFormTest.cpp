/*
 * Loads effect States from small slot elements built in memory and compares the typed values with
 * known numbers, which fixes how stored text is read, not just that saving and loading agree. The
 * helpers turn key and text pairs into an element and feed it to a newly built State, whose
 * parameters the tests then read. The cases cover missing keys, numbers out of range, text that is
 * no number and the delay's older rate keys. The last test needs no XML: it compares each State's
 * parameter list with QFEffectVocabulary.
 */
#include "effects/QFDelay.h"
#include "effects/QFDistortion.h"
#include "effects/QFEqualiser.h"
#include "effects/QFFilter.h"
#include "effects/QFReverb.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QFEffects;

namespace
{
using Attributes = std::vector<std::pair<const char*, const char*>>;

// Values are set as the text given, so a case can hold malformed input such as "2 rooms" or "nan".
// An empty list gives a bare element, which is how the cases for missing keys are made.
juce::XmlElement slotElement (const Attributes& attributes)
{
    juce::XmlElement xml ("S");
    for (const auto& [key, value] : attributes)
        xml.setAttribute (key, value);
    return xml;
}

// The State is built with a new effect's values before it loads, so a result that differs from
// them was set by the reader, such as the delay's mix of 1.0 in place of 0.1. Extra arguments go
// on to loadFromXml; here only the delay passes one.
template <typename State, typename... LoadArguments>
std::unique_ptr<State> loaded (const juce::XmlElement& xml, LoadArguments... arguments)
{
    auto state = std::make_unique<State>();
    state->loadFromXml (xml, arguments...);
    return state;
}
} // namespace

// Save, load, save of every effect is EffectRoundTrip's table; here the values as they are stored.
TEST (EffectStoredForm, EqualiserFrequenciesAndTheFilterTypeAreStoredAsSet)
{
    QFEqualiser::State eq;
    eq.freq1.setStoredTyped (15000.0f);
    eq.freq2.setStoredTyped (3000.0f);
    eq.freq3.setStoredTyped (100.0f);
    juce::XmlElement eqXml ("S");
    eq.saveToXml (eqXml);
    const auto eqLoaded = loaded<QFEqualiser::State> (eqXml);
    EXPECT_FLOAT_EQ (eqLoaded->freq1.getStoredTyped(), 15000.0f);
    EXPECT_FLOAT_EQ (eqLoaded->freq2.getStoredTyped(), 3000.0f);
    EXPECT_FLOAT_EQ (eqLoaded->freq3.getStoredTyped(), 100.0f);

    QFFilter::State filter;
    filter.type.setStoredTyped (QFFilter::Type::highpass);
    juce::XmlElement filterXml ("S");
    filter.saveToXml (filterXml);
    // The type is stored as its number, so renumbering QFFilter::Type would change the meaning of
    // saved filters: highpass is 2, and a test below reads 1 as bandpass.
    EXPECT_EQ (filterXml.getStringAttribute ("TYPE"), "2");
}

TEST (EffectStoredForm, ReverbReadsMissingAndForeignKeys)
{
    struct Case
    {
        Attributes attributes;
        int preset;
        float dryWet;
    };
    // The two parameters treat a bad number differently. A preset outside the list becomes the
    // first one, so 9 gives 0 and not the last preset, while a mix outside its range moves to the
    // nearer end, so 1.5 gives 1.0. A mix of "nan" counts as missing and gives the default 0.1.
    for (const auto& c :
         { Case { {}, 0, 0.1f }, Case { { { "PRESET_SELECTED", "3" }, { "DRY_WET", "0.8" } }, 3, 0.8f },
           Case { { { "PRESET_SELECTED", "2 rooms" } }, 2, 0.1f },                  // leading digits
           Case { { { "PRESET_SELECTED", "9" } }, 0, 0.1f },                        // not a preset: the first one
           Case { { { "PRESET_SELECTED", "-1" }, { "DRY_WET", "1.5" } }, 0, 1.0f }, // limited to the range
           Case { { { "DRY_WET", "nan" } }, 0, 0.1f } })
    {
        const auto state = loaded<QFReverb::State> (slotElement (c.attributes));
        EXPECT_EQ (state->preset.getStoredTyped(), c.preset);
        EXPECT_FLOAT_EQ (state->dryWet.getStoredTyped(), c.dryWet);
    }
}

TEST (EffectStoredForm, DelayReadsOlderRateKeysAndItsOwnMissingDefaults)
{
    struct Case
    {
        Attributes attributes;
        bool syncAllowed;
        int rateLeft, rateRight;
        bool sync;
        float dryWet, timeLeft;
    };
    // The SYNC_RATE keys hold the older numbering and are translated by the table at the end of
    // this test: 5 becomes 7, 0 becomes 1 and 14 becomes 19. The RATE keys hold the current
    // number, so 16 stays 16. Each side is looked up on its own, so one element may mix an older
    // left key with a newer right one.
    for (const auto& c : {
             // Without any key: default rates and times, but a fully wet mix unlike a new delay.
             Case { {}, true, 7, 7, true, 1.0f, 500.0f },
             // The older key wins over the newer one.
             Case { { { "SYNC_RATE_LEFT", "5" }, { "RATE_LEFT", "13" } }, true, 7, 7, true, 1.0f, 500.0f },
             Case { { { "SYNC_RATE_LEFT", "0" }, { "SYNC_RATE_RIGHT", "14" } }, true, 1, 19, true, 1.0f, 500.0f },
             Case { { { "SYNC_RATE_LEFT", "15" }, { "RATE_RIGHT", "16" } }, true, 7, 16, true, 1.0f, 500.0f },
             Case { { { "SYNC_RATE_RIGHT", "3" } }, true, 7, 3, true, 1.0f, 500.0f },
             // A rate beyond the table reads as its last entry.
             Case { { { "RATE_LEFT", "40" } }, true, 20, 7, true, 1.0f, 500.0f },
             Case { { { "SYNC", "1" }, { "DRY_WET", "0.2" }, { "TIME_LEFT", "42.5" } }, true, 7, 7, true, 0.2f, 42.5f },
             Case { { { "SYNC", "no" } }, true, 7, 7, false, 1.0f, 500.0f },
             // The stand-alone program reads a stored sync as off.
             Case { { { "SYNC", "1" } }, false, 7, 7, false, 1.0f, 500.0f },
         })
    {
        const auto state = loaded<QFDelay::State> (slotElement (c.attributes), c.syncAllowed);
        const auto context = slotElement (c.attributes).toString();
        EXPECT_EQ (state->rateLeft.getStoredTyped(), c.rateLeft) << context;
        EXPECT_EQ (state->rateRight.getStoredTyped(), c.rateRight) << context;
        EXPECT_EQ (state->sync.getStoredTyped(), c.sync) << context;
        EXPECT_FLOAT_EQ (state->dryWet.getStoredTyped(), c.dryWet) << context;
        EXPECT_FLOAT_EQ (state->timeLeft.getStoredTyped(), c.timeLeft) << context;
        // No case names these two keys, so they must load their defaults whatever else the element
        // holds.
        EXPECT_FLOAT_EQ (state->feedback.getStoredTyped(), 0.5f) << context;
        EXPECT_FLOAT_EQ (state->spread.getStoredTyped(), 0.75f) << context;
    }

    // The whole older numbering.
    const std::array<int, 15> older { 1, 0, 4, 3, 5, 7, 6, 8, 10, 11, 13, 14, 16, 17, 19 };
    // The mapping is not monotonic (0 gives 1, 1 gives 0, 2 gives 4), so no fixed offset can
    // replace the table; every entry is checked.
    for (int number = 0; number < (int) older.size(); ++number)
        EXPECT_EQ (QFDelay::State::noteLengthOfOlderSyncRate (number), older[(size_t) number]);
    // A number past either end of the table gives 7, the same rate as a missing key.
    EXPECT_EQ (QFDelay::State::noteLengthOfOlderSyncRate (15), 7);
    EXPECT_EQ (QFDelay::State::noteLengthOfOlderSyncRate (-2), 7);
}

TEST (EffectStoredForm, EqualiserFilterAndDistortionReadTheirDefaults)
{
    const auto eq = loaded<QFEqualiser::State> (slotElement ({ { "FREQUENCY_1", "200" } }));
    EXPECT_FLOAT_EQ (eq->freq1.getStoredTyped(), QFEqualiser::highMinHz); // below the band's range: its lowest
    EXPECT_FLOAT_EQ (eq->freq1.getStoredValue(), 0.0f);
    EXPECT_FLOAT_EQ (eq->freq2.getStoredTyped(), 2000.0f);
    EXPECT_FLOAT_EQ (eq->freq3.getStoredTyped(), 200.0f);
    // The tolerance is slightly wider than that of EXPECT_FLOAT_EQ, whose four units in the last
    // place come to about 4.8e-7 just above 1.
    for (const auto* gain : { &eq->gain1, &eq->gain2, &eq->gain3 })
        EXPECT_NEAR (gain->getStoredTyped(), 1.0f, 1.0e-6f);

    struct FilterCase
    {
        Attributes attributes;
        QFFilter::Type type;
        float frequency, resonance;
    };
    for (const auto& c : { FilterCase { {}, QFFilter::Type::lowpass, 15001.0f, 1.0f },
                           FilterCase { { { "TYPE", "2" } }, QFFilter::Type::highpass, 15001.0f, 1.0f },
                           FilterCase { { { "TYPE", "1" }, { "FREQUENCY", "800" }, { "RESONANCE", "3" } },
                                        QFFilter::Type::bandpass,
                                        800.0f,
                                        3.0f },
                           FilterCase { { { "TYPE", "7" } }, QFFilter::Type::lowpass, 15001.0f, 1.0f } })
    {
        const auto filter = loaded<QFFilter::State> (slotElement (c.attributes));
        EXPECT_EQ (filter->type.getStoredTyped(), c.type);
        EXPECT_FLOAT_EQ (filter->frequency.getStoredTyped(), c.frequency);
        EXPECT_FLOAT_EQ (filter->resonance.getStoredTyped(), c.resonance);
    }

    // Without "DRY_WET" a distortion loads a mix of 0.5, unlike a new one (0.15).
    const auto distortion = loaded<QFDistortion::State> (slotElement ({}));
    EXPECT_FLOAT_EQ (distortion->drive.getStoredTyped(), 0.7f);
    EXPECT_FLOAT_EQ (distortion->dryWet.getStoredTyped(), 0.5f);
    EXPECT_FLOAT_EQ (QFDistortion::State().dryWet.getStoredTyped(), 0.15f);
    EXPECT_FLOAT_EQ (QFDelay::State().dryWet.getStoredTyped(), 0.1f);
}

TEST (EffectStoredForm, StatesListTheirParametersWithTheVocabularyIds)
{
    struct Case
    {
        std::unique_ptr<QFEffectStateBase> state;
        const char* name;
        QFEffectType type;
    };
    // Filled by push_back because a Case owns its State through a unique_ptr: an initializer list
    // would have to copy it.
    std::vector<Case> cases;
    cases.push_back ({ std::make_unique<QFReverb::State>(), "Reverb", QFEffectType::reverb });
    cases.push_back ({ std::make_unique<QFDelay::State>(), "Delay", QFEffectType::delay });
    cases.push_back ({ std::make_unique<QFEqualiser::State>(), "EQ", QFEffectType::eq });
    cases.push_back ({ std::make_unique<QFFilter::State>(), "Filter", QFEffectType::filter });
    cases.push_back ({ std::make_unique<QFDistortion::State>(), "Distortion", QFEffectType::distortion });

    for (const auto& c : cases)
    {
        const auto& ids = QFEffectVocabulary::effectParameterIds (c.type);
        EXPECT_EQ (c.state->getName(), c.name);
        EXPECT_EQ (c.state->getType(), c.type);
        // Asserted, not just expected, because the loop below indexes the State's entries by the
        // vocabulary's count.
        ASSERT_EQ (c.state->getParameterCount(), ids.size()) << c.name;
        for (int i = 0; i < ids.size(); ++i)
        {
            EXPECT_EQ (c.state->getParameterName (i), ids.getId (i));
            EXPECT_EQ (c.state->findParameter (ids.getHash (i)), c.state->getEntries()[(size_t) i].parameter);
        }
    }
}
