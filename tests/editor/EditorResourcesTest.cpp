/*
 * Checks that the font makers scale a requested height by the global extra-height percentage while
 * passing the kerning through, and that random names come from the embedded word list. The font
 * test changes the process-wide setting through a scoped object, one value per pass. The name test
 * splits the embedded text into lines itself and compares each drawn name with that set.
 */
#include "core/QFGlobalSettings.h"
#include "editor/QFFonts.h"
#include "editor/QFRandomName.h"
#include "support/ScopedExtraFontHeight.h"

#include "QFWordListData.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
juce::StringArray wordListLines()
{
    juce::StringArray lines;
    lines.addLines (juce::String (QFWordListData::words_txt, (size_t) QFWordListData::words_txtSize));
    return lines;
}
} // namespace

TEST (Fonts, FacesComeScaledByTheFontSizeSettingWithTheirKerning)
{
    using Maker = juce::Font (*) (float, float);
    const struct
    {
        Maker make;
        const char* style;
    } faces[] { { QFFonts::getLightFont, "Light" },
                { QFFonts::getRegularFont, "Regular" },
                { QFFonts::getMediumFont, "Medium" },
                { QFFonts::getSemiBoldFont, "SemiBold" } };

    for (int extra : { 0, 10, 20 })
    {
        const testsupport::ScopedExtraFontHeight setting (extra);
        for (const auto& face : faces)
        {
            SCOPED_TRACE (juce::String (face.style) + " at +" + juce::String (extra) + "%");
            const auto font = face.make (10.0f, 0.1f);
            // The setting is a percentage added to the requested height, so at +20 a font asked
            // for at 10.0 must come out 12.0 high.
            EXPECT_FLOAT_EQ (font.getHeight(), 10.0f * (1.0f + (float) extra / 100.0f));
            EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f);
            EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
            EXPECT_EQ (font.getTypefaceName(), "Montserrat");
            EXPECT_EQ (font.getTypefaceStyle(), face.style);
        }
    }

    // The kerning widens the text; the framework's limits on heights still apply.
    EXPECT_GT (QFFonts::getSemiBoldFont (20.0f, 0.1f).getStringWidthFloat ("WARNING"),
               QFFonts::getSemiBoldFont (20.0f, 0.0f).getStringWidthFloat ("WARNING"));
    // juce::Font clamps heights to at least 0.1, so a request for zero yields that minimum.
    EXPECT_FLOAT_EQ (QFFonts::getRegularFont (0.0f, 0.0f).getHeight(), 0.1f);
}

TEST (RandomName, IsALineOfTheWordList)
{
    const auto lines = wordListLines();
    const std::set<juce::String> known (lines.begin(), lines.end());

    std::set<juce::String> drawn;
    for (int i = 0; i < 300; ++i)
    {
        const auto name = getRandomName();
        ASSERT_TRUE (name.isNotEmpty());
        EXPECT_EQ (known.count (name), 1u) << name;
        EXPECT_FALSE (name.containsAnyOf ("\r\n"));
        drawn.insert (name);
    }
    // Draws may repeat, so 300 distinct names can't be demanded; at least 251 shows that the draws
    // spread widely over the list.
    EXPECT_GT (drawn.size(), 250u);
}
