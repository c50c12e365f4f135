/*
 * Checks the word list and the four font faces built into the program as raw data, reading the
 * generated symbols directly and not through the code that uses them. The two tests share no
 * state: one pins the exact line format and count of the text, the other loads each face and
 * compares what it says about itself.
 */
#include <QFFontData.h>
#include <QFWordListData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

TEST (BuiltInResources, WordListHoldsFiveThousandDistinctLowerCaseNames)
{
    const juce::String text (QFWordListData::words_txt, (size_t) QFWordListData::words_txtSize);
    // A line end after the last name would make the split below return one more, empty line: 5001
    // instead of 5000.
    EXPECT_FALSE (text.endsWith ("\n"));
    // With the CR LF pairs taken out, a stray CR or LF on its own is all this can find, since the
    // argument is a set of characters.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));

    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 5000);

    std::set<juce::String> distinct;
    int threeWordLines = 0;
    for (int index = 0; index < lines.size(); ++index)
    {
        // Every line but the last ends with CR LF; the name itself is words of a to z and single blanks.
        auto line = lines[index];
        if (index + 1 < lines.size())
        {
            ASSERT_TRUE (line.endsWithChar ('\r')) << index;
            line = line.dropLastCharacters (1);
        }
        SCOPED_TRACE (line);
        EXPECT_TRUE (line.containsOnly ("abcdefghijklmnopqrstuvwxyz "));
        juce::StringArray words;
        words.addTokens (line, " ", "");
        // A leading, trailing or doubled blank gives an empty token, which the character check
        // above lets through.
        EXPECT_FALSE (words.contains (""));
        EXPECT_TRUE (words.size() == 2 || words.size() == 3);
        threeWordLines += words.size() == 3 ? 1 : 0;
        distinct.insert (line);
    }
    EXPECT_EQ (threeWordLines, 1);
    EXPECT_EQ (distinct.size(), 5000u);
}

TEST (BuiltInResources, FontFacesLoadAsTheirMontserratStyles)
{
    const struct
    {
        const char* data;
        int size;
        const char* style;
    } faces[] { { QFFontData::MontserratLight_ttf, QFFontData::MontserratLight_ttfSize, "Light" },
                { QFFontData::MontserratRegular_ttf, QFFontData::MontserratRegular_ttfSize, "Regular" },
                { QFFontData::MontserratMedium_ttf, QFFontData::MontserratMedium_ttfSize, "Medium" },
                { QFFontData::MontserratSemiBold_ttf, QFFontData::MontserratSemiBold_ttfSize, "SemiBold" } };

    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.style);
        const auto typeface = juce::Typeface::createSystemTypefaceFor (face.data, (size_t) face.size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Montserrat");
        EXPECT_EQ (typeface->getStyle(), face.style);
        // Measuring real letters shows that the face has usable glyph widths and not only readable
        // names.
        EXPECT_GT (typeface->getStringWidth ("Plinkmoor"), 0.0f);
    }
}
