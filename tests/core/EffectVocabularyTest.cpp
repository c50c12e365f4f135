#include "core/QFEffectVocabulary.h"

#include <gtest/gtest.h>

using namespace QFEffectVocabulary;

TEST (EffectVocabulary, HashesOfIdentifiers)
{
    struct Case
    {
        const char* identifier;
        juce::int64 expected;
    };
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

TEST (EffectVocabulary, EveryStoredHashIsTheHashOfItsIdentifier)
{
    std::vector<const ParameterIdTable*> tables { &volumePanParameterIds, &noiseParameterIds };
    for (int type = 0; type < numEffectTypes; ++type)
        tables.push_back (&effectParameterIds ((QFEffectType) type));

    int checked = 0;
    for (const auto* table : tables)
        for (int i = 0; i < table->size(); ++i, ++checked)
            EXPECT_EQ (table->getHash (i), hashOfIdentifier (table->getId (i))) << table->getId (i);
    EXPECT_EQ (checked, 2 + 7 + (2 + 8 + 6 + 3 + 2 + 3 + 5 + 4 + 5 + 4 + 7));

    EXPECT_EQ (effectParameterIds (QFEffectType::delay).getId (2), "delay_time_right");
    EXPECT_EQ (effectParameterIds (QFEffectType::empty).size(), 0);
    EXPECT_EQ (effectParameterIds ((QFEffectType) 200).size(), 0);
    EXPECT_EQ (volumePanParameterIds.getId (2), "");
    EXPECT_EQ (volumePanParameterIds.getHash (-1), 0);
}

TEST (EffectVocabulary, NamesAndConstants)
{
    ASSERT_EQ (effectTypeNames.size(), 12);
    EXPECT_EQ (effectTypeNames[0], "EMPTY");
    EXPECT_EQ (effectTypeNames[11], "NOISE");
    EXPECT_EQ (getEffectTypeName ((int) QFEffectType::compressor), "COMPRESSOR");
    EXPECT_EQ (getEffectTypeName (12), "");
    EXPECT_EQ (getEffectTypeName (-1), "");

    ASSERT_EQ (effectParameterDisplayNames.size(), 52);
    EXPECT_EQ (effectParameterDisplayNames[0], "REVERB DRY_WET");
    EXPECT_EQ (effectParameterDisplayNames[24], "LOFI NOISE");
    EXPECT_EQ (effectParameterDisplayNames[43], "NOISE NOISE");
    EXPECT_EQ (effectParameterDisplayNames[51], "EQ DRY_WET");
    EXPECT_TRUE (effectParameterDisplayNames.contains ("LIMITER COMPENSATE_GAIN"));

    EXPECT_NEAR (eqBandGainRange.getStart(), 0.0630957, 1.0e-7);
    EXPECT_NEAR (eqBandGainRange.getEnd(), 1.9952623, 1.0e-7);
    EXPECT_FLOAT_EQ (eqMidGainDefault, 1.0f);
    EXPECT_NEAR (compressorThresholdDefault, 0.2238721f, 1.0e-6f);
    EXPECT_NEAR (eqGainLimit, 15.848932f, 1.0e-4f);
}
