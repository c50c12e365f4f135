#include "core/qfl/Base64Block.h"

#include <gtest/gtest.h>

TEST (Base64Block, ReadsWhatTheFrameworkWritesAndNothingElse)
{
    juce::Random random (1234);
    for (int size : { 0, 1, 2, 3, 13, 128, 1000 })
    {
        juce::MemoryBlock block ((size_t) size);
        random.fillBitsRandomly (block.getData(), block.getSize());
        const auto decoded = qfl::decodeBase64Block (block.toBase64Encoding());
        ASSERT_TRUE (decoded.has_value()) << size;
        EXPECT_EQ (*decoded, block) << size;
    }

    const char* refused[] = {
        "",      // no count
        "HC",    // no count
        "1HC",   // no full stop
        ".HC",   // an empty count
        "+1.HC", // a sign
        "-1.HC", // a negative count
        "1.H C", // a blank inside
        "1.H",   // too few characters
        "1.HCA", // too many characters
        "1.H=",  // a character outside the alphabet
        "99999999999999999999.HC",
        "4294967297.HC", // wraps to 1 in 32 bits
    };
    for (const auto* text : refused)
        EXPECT_FALSE (qfl::decodeBase64Block (text).has_value()) << "\"" << text << "\"";
}
