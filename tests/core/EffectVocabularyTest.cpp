/*
 * Pins the identifiers, hashes and display names of effect parameters, with some gain constants.
 * The hash function is tested alone first, then each table is compared entry by entry, order
 * included, with values written out here. Indices and effect types outside the tables are covered
 * as well.
 */
#include "core/QFEffectVocabulary.h"

#include <gtest/gtest.h>

#include <vector>

using namespace QFEffectVocabulary;

TEST (EffectVocabulary, HashesOfIdentifiers)
{
    struct Case
    {
        const char* identifier;
        juce::int64 expected;
    };
    // Each character is added to 101 times the hash so far, after lowering its case: for "pan",
    // (112 * 101 + 97) * 101 + 110 = 1152419. Lowering the case is why the three spellings of
    // dry_wet agree. Longer identifiers overflow 64 bits and wrap, so a hash may be negative, and
    // the empty identifier keeps the starting value 0.
    const Case cases[] = {
        { "pan", 1152419 },
        { "volume", 1251855040764 },
        { "delay_time_right", -3722160758176064646 }, // wraps
        { "dry_wet", 107362856928566 },
        { "Dry_Wet", 107362856928566 },
        { "DRY_WET", 107362856928566 },
        { "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hashOfIdentifier (c.identifier), c.expected) << c.identifier;
}

TEST (EffectVocabulary, EveryTableHoldsItsIdentifiersAndHashesAsPinned)
{
    struct Entry
    {
        const char* identifier;
        juce::int64 hash;
    };
    struct Table
    {
        const char* name;
        // Points at the real table, which works for the effect tables because effectParameterIds
        // returns a reference.
        const ParameterIdTable* table;
        std::vector<Entry> entries;
    };
    // Golden values: documents store these hashes, so they must never change.
    const Table tables[] = {
        { "volumePanParameterIds", &volumePanParameterIds, { { "volume", 1251855040764LL }, { "pan", 1152419LL } } },
        { "noiseParameterIds",
          &noiseParameterIds,
          { { "type", 120760650LL },
            { "tune", 120719644LL },
            { "volume", 1251855040764LL },
            { "attack", 1031671269632LL },
            { "decay", 10511120318LL },
            { "sustain", 123316586538975LL },
            { "release", 122086160904037LL } } },
        { "reverb",
          &effectParameterIds (QFEffectType::reverb),
          { { "preset", 1189099385659LL }, { "dry_wet", 107362856928566LL } } },
        { "delay",
          &effectParameterIds (QFEffectType::delay),
          { { "delay_time_left", -8073058415861631965LL },
            { "delay_rate_left", -8095565827614824968LL },
            { "delay_time_right", -3722160758176064646LL },
            { "delay_rate_right", -5995409345248557949LL },
            { "feedback", 11044066154862005LL },
            { "spread", 1220434817039LL },
            { "sync", 119730145LL },
            { "dry_wet", 107362856928566LL } } },
        { "eq",
          &effectParameterIds (QFEffectType::eq),
          { { "gain_1", 1092743523859LL },
            { "freq_1", 1083998359574LL },
            { "gain_2", 1092743523860LL },
            { "freq_2", 1083998359575LL },
            { "gain_3", 1092743523861LL },
            { "freq_3", 1083998359576LL } } },
        { "filter",
          &effectParameterIds (QFEffectType::filter),
          { { "frequency", 1116844596211488478LL }, { "resonance", 1245408464458482358LL }, { "type", 120760650LL } } },
        { "distortion",
          &effectParameterIds (QFEffectType::distortion),
          { { "drive", 10524577538LL }, { "dry_wet", 107362856928566LL } } },
        { "chorus",
          &effectParameterIds (QFEffectType::chorus),
          { { "rate", 118455628LL }, { "depth", 10511254833LL }, { "dry_wet", 107362856928566LL } } },
        { "phaser",
          &effectParameterIds (QFEffectType::phaser),
          { { "rate", 118455628LL },
            { "depth", 10511254833LL },
            { "centre_freq", -2174744808891667318LL },
            { "feedback", 11044066154862005LL },
            { "dry_wet", 107362856928566LL } } },
        { "lofi",
          &effectParameterIds (QFEffectType::lofi),
          { { "noise_amount", -8621660083549237903LL },
            { "bit", 1010419LL },
            { "rate", 118455628LL },
            { "dry_wet", 107362856928566LL } } },
        { "compressor",
          &effectParameterIds (QFEffectType::compressor),
          { { "threshold", 1267386073083045673LL },
            { "ratio", 11964018943LL },
            { "attack", 1031671269632LL },
            { "release", 122086160904037LL },
            { "dry_wet", 107362856928566LL } } },
        { "limiter",
          &effectParameterIds (QFEffectType::limiter),
          { { "threshold", 1267386073083045673LL },
            { "release", 122086160904037LL },
            { "compensate_gain", -3264922937284089423LL },
            { "dry_wet", 107362856928566LL } } },
    };

    int checked = 0;
    for (const auto& t : tables)
    {
        // Has to stop the test on a mismatch, because the loop runs to the table's size and
        // indexes entries with it; a longer table would read past the end of the vector.
        ASSERT_EQ (t.table->size(), (int) t.entries.size()) << t.name;
        for (int i = 0; i < t.table->size(); ++i, ++checked)
        {
            // Compared by position, so two swapped parameters fail even when both names and hashes
            // are still present.
            EXPECT_EQ (t.table->getId (i), t.entries[(size_t) i].identifier) << t.name << " " << i;
            EXPECT_EQ (t.table->getHash (i), t.entries[(size_t) i].hash) << t.name << " " << i;
        }
    }
    // The terms follow the tables above, volume and pan first and limiter last, and add up to 51.
    // A table or an entry dropped from both sides of the comparison would still be noticed here.
    EXPECT_EQ (checked, 2 + 7 + (2 + 8 + 6 + 3 + 2 + 3 + 5 + 4 + 5 + 4));

    // The empty type has no parameters, and neither has a value outside the enum such as 200: both
    // give a table of size 0 that callers can loop over without a special case.
    EXPECT_EQ (effectParameterIds (QFEffectType::empty).size(), 0);
    EXPECT_EQ (effectParameterIds (QFEffectType::noise).size(), noiseParameterIds.size());
    EXPECT_EQ (effectParameterIds ((QFEffectType) 200).size(), 0);
    // The table has two entries, so 2 is the first index past its end. An index out of range on
    // either side gives an empty identifier or the hash 0, which is also the hash of an empty
    // identifier.
    EXPECT_EQ (volumePanParameterIds.getId (2), "");
    EXPECT_EQ (volumePanParameterIds.getHash (-1), 0);
}

TEST (EffectVocabulary, NamesAndConstants)
{
    ASSERT_EQ (effectTypeNames.size(), 12);
    EXPECT_EQ (effectTypeNames[0], "EMPTY");
    EXPECT_EQ (effectTypeNames[11], "NOISE");
    // The enum value itself is the index into the names, so the order of the names must follow the
    // enum.
    EXPECT_EQ (getEffectTypeName ((int) QFEffectType::compressor), "COMPRESSOR");
    // One past the last of the twelve names; like -1, it gives an empty name.
    EXPECT_EQ (getEffectTypeName (12), "");
    EXPECT_EQ (getEffectTypeName (-1), "");

    // This list is not built one to one from the identifier tables: it has "EQ DRY_WET", though
    // the eq table holds gains and frequencies alone, and "LOFI NOISE" where the identifier is
    // noise_amount. An index into one therefore can't be used for the other.
    ASSERT_EQ (effectParameterDisplayNames.size(), 52);
    EXPECT_EQ (effectParameterDisplayNames[0], "REVERB DRY_WET");
    EXPECT_EQ (effectParameterDisplayNames[24], "LOFI NOISE");
    EXPECT_EQ (effectParameterDisplayNames[43], "NOISE NOISE");
    EXPECT_EQ (effectParameterDisplayNames[51], "EQ DRY_WET");
    EXPECT_TRUE (effectParameterDisplayNames.contains ("LIMITER COMPENSATE_GAIN"));

    // The expected ends are rounded to seven decimals, so the tolerance is one unit of the last
    // one.
    EXPECT_NEAR (eqBandGainRange.getStart(), 0.0630957, 1.0e-7);
    EXPECT_NEAR (eqBandGainRange.getEnd(), 1.9952623, 1.0e-7);
    EXPECT_FLOAT_EQ (eqMidGainDefault, 1.0f);
    EXPECT_NEAR (compressorThresholdDefault, 0.2238721f, 1.0e-6f);
    // The reciprocal of the range's start above: 1 / 0.0630957 is about 15.849.
    EXPECT_NEAR (eqGainLimit, 15.848932f, 1.0e-4f);
}
