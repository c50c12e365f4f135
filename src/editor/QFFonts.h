#pragma once

#include <juce_graphics/juce_graphics.h>

/** The four embedded Montserrat faces the editor draws every text with. Each face is loaded once
    per process, on first use, and kept until the process ends.

    Heights are scaled by the process-wide extraFontHeight setting (percent), so every font made
    after the user changes the text size comes out larger; the framework limits heights to
    0.1 .. 10000. */
class QFFonts
{
public:
    static juce::Font getLightFont (float height, float kerning);
    static juce::Font getRegularFont (float height, float kerning);
    static juce::Font getMediumFont (float height, float kerning);
    static juce::Font getSemiBoldFont (float height, float kerning);

    /** The height a font asked for with this height gets under the current setting. */
    static float getScaledHeight (float height);

private:
    static juce::Font makeFont (const juce::Font& face, float height, float kerning);
};
