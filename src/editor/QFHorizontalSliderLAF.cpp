/*
 * Draws a slider as a title, a value text, modulation dots and a capsule track filled up to the
 * value. drawLinearSlider takes the geometry from getTrackArea and the text from formatValueText,
 * both virtual, so a derived look can replace either one. The order of drawing matters: texts and
 * dots come before the clip to the track, which confines what follows. Settings and optional data
 * such as unit, effect and modulation come from the slider's properties.
 */
#include "editor/QFHorizontalSliderLAF.h"

#include "core/QFColours.h"
#include "core/QFEffectType.h"
#include "editor/QFFonts.h"
#include "editor/QFSliderProperties.h"
#include "editor/QFValueText.h"

namespace
{
constexpr float trackSideMarginPercent = 1.0f;
constexpr float titleWidthShare = 0.75f;
constexpr float valueWidthShare = 0.25f;
} // namespace

QFHorizontalSliderLAF::QFHorizontalSliderLAF() : trackColour (QFColours::textEditorBackground) {}

juce::Rectangle<float> QFHorizontalSliderLAF::getTrackArea (float width, float height) const
{
    // The margins are taken off both sides: width 200 gives x = 2 and a track 196 wide. An inset
    // above 50 percent would make the height negative, hence the limit at 0.
    const auto x = width * trackSideMarginPercent / 100.0f;
    const auto y = height * trackInsetPercent / 100.0f;
    return { x, y, juce::jmax (0.0f, width - 2.0f * x), juce::jmax (0.0f, height - 2.0f * y) };
}

int QFHorizontalSliderLAF::readUnitType (const juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    // Returns before rememberedUnitType is touched, so a slider without a unit does not overwrite
    // the last one read.
    if (! properties.contains (QFSliderProperties::unitType))
        return 0;
    rememberedUnitType = QFSliderProperties::getUnitType (properties);
    return rememberedUnitType;
}

juce::String QFHorizontalSliderLAF::formatValueText (juce::Slider& slider)
{
    const auto value = slider.getValue();
    const auto range = slider.getRange();
    valueText = formatUnitValueText (readUnitType (slider), value, range);
    const auto* effect = slider.getProperties().getVarPointer (QFSliderProperties::effectType);
    // Only the exact end of the range of a lofi slider reads "OFF"; any value below it keeps the
    // unit text.
    if (effect != nullptr && (int) *effect == (int) QFEffectType::lofi && value == range.getEnd())
        valueText = "OFF";
    return valueText;
}

void QFHorizontalSliderLAF::fillOpaqueBackground (juce::Graphics& g, juce::Slider& slider) const
{
    // The framework paints nothing behind an opaque component, so its whole area has to be filled
    // here.
    if (slider.isOpaque())
        g.fillAll (slider.findColour (juce::Slider::backgroundColourId));
}

void QFHorizontalSliderLAF::drawTitleAndValue (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> track,
                                               const juce::String& text) const
{
    const auto width = (float) slider.getWidth();
    const auto height = (float) slider.getHeight();
    const auto top = height * textTopPercent / 100.0f;
    g.setFont (QFFonts::getMediumFont (height * labelFontPercent / 100.0f, 0.1f));
    g.setColour (textColour);
    g.drawText (slider.getTitle(), juce::Rectangle<float> (track.getX(), top, titleWidthShare * width, height),
                juce::Justification::topLeft, true);
    g.drawText (text,
                juce::Rectangle<float> (track.getRight() - valueWidthShare * width, top, valueWidthShare * width,
                                        height),
                juce::Justification::topRight, true);
}

void QFHorizontalSliderLAF::clipToTrack (juce::Graphics& g, juce::Rectangle<float> track)
{
    juce::Path capsule;
    capsule.addRoundedRectangle (track, track.getHeight() / 2.0f);
    g.reduceClipRegion (capsule);
}

void QFHorizontalSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                              juce::Slider::SliderStyle, juce::Slider& slider)
{
    fillOpaqueBackground (g, slider);
    const auto track = getTrackArea ((float) slider.getWidth(), (float) slider.getHeight());
    drawTitleAndValue (g, slider, track, formatValueText (slider));
    // Must run before clipToTrack, or the parts of the dots outside the thin track would be cut
    // off.
    drawModulation (slider, track, g);

    clipToTrack (g, track);
    const auto corner = track.getHeight() / 2.0f;
    g.setColour (trackColour);
    g.fillRoundedRectangle (track, corner);

    // These are x positions in the slider, not widths. A track 4 high makes the fill end at x = 10
    // or later, but the track's right edge wins when the slider is narrower than that.
    const auto fillEnd =
        juce::jmin (juce::jmax (sliderPos, minimumFillTrackHeights * track.getHeight()), track.getRight());
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle (track.withRight (juce::jmax (track.getX(), fillEnd)), corner);
}

void QFHorizontalSliderLAF::drawModulation (juce::Slider& slider, juce::Rectangle<float> track, juce::Graphics& g) const
{
    const auto positions = QFSliderProperties::getModulationPositions (slider.getProperties());
    if (positions.isEmpty())
        return;
    const auto y = (float) slider.getHeight() * modulationDotYPercent / 100.0f;
    const auto size = track.getHeight();
    g.setColour (QFColours::text);
    for (auto position : positions)
    {
        // Positions are fractions of the track's width: 0.25 on a track 200 wide gives 50 before
        // the dot offset, and 1.3 is held at 100 percent.
        const auto percent = juce::jlimit (0.0f, 100.0f, (float) position * 100.0f);
        const auto x = track.getWidth() * percent / 100.0f + modulationDotXPercent * track.getWidth() / 100.0f;
        g.fillEllipse (x, y, size, size);
    }
}
