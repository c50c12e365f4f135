/*
 * Turns embedded font data into fonts of a requested height and kerning. Each getter keeps its
 * face in a function-local static and passes it to makeFont, which applies the current text size
 * setting to a copy.
 */
#include "editor/QFFonts.h"

#include "core/QFGlobalSettings.h"

#include "QFFontData.h"

namespace
{
/** A face as a template font of the framework's default height 14, no extra kerning, unscaled. */
juce::Font loadFace (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
}
} // namespace

juce::Font QFFonts::getLightFont (float height, float kerning)
{
    // Initialised on the first call only, which C++ makes thread-safe. The face stays unscaled, so
    // a later change of the setting still reaches new fonts.
    static const juce::Font face = loadFace (QFFontData::MontserratLight_ttf, QFFontData::MontserratLight_ttfSize);
    return makeFont (face, height, kerning);
}

juce::Font QFFonts::getRegularFont (float height, float kerning)
{
    static const juce::Font face = loadFace (QFFontData::MontserratRegular_ttf, QFFontData::MontserratRegular_ttfSize);
    return makeFont (face, height, kerning);
}

juce::Font QFFonts::getMediumFont (float height, float kerning)
{
    static const juce::Font face = loadFace (QFFontData::MontserratMedium_ttf, QFFontData::MontserratMedium_ttfSize);
    return makeFont (face, height, kerning);
}

juce::Font QFFonts::getSemiBoldFont (float height, float kerning)
{
    static const juce::Font face =
        loadFace (QFFontData::MontserratSemiBold_ttf, QFFontData::MontserratSemiBold_ttfSize);
    return makeFont (face, height, kerning);
}

float QFFonts::getScaledHeight (float height)
{
    // Read on each call: with the setting at 20, a height of 20 becomes 24.
    const auto extraPercent = (float) QFGlobalSettings::getInstance().extraFontHeight.load();
    return height * (1.0f + extraPercent / 100.0f);
}

juce::Font QFFonts::makeFont (const juce::Font& face, float height, float kerning)
{
    // Both calls return new fonts, leaving the shared face as it was.
    return face.withHeight (getScaledHeight (height)).withExtraKerningFactor (kerning);
}
