#include "support/PanelProbes.h"

#include "panels/QFEffectSelector.h"
#include "panels/QFSwitchButton.h"
#include "support/ComponentSnapshot.h"

namespace testsupport
{
namespace
{
constexpr int colourTolerance = 12;

/** The few pixels around a point of the part, in the coordinates of the picture of pictured. */
juce::Rectangle<int> spotAt (juce::Component& pictured, const juce::Component& part, juce::Point<float> centre)
{
    const auto inPicture = pictured.getLocalPoint (&part, centre).roundToInt();
    return juce::Rectangle<int> (3, 3).withCentre (inPicture);
}

bool spotIs (const juce::Image& picture, juce::Rectangle<int> spot, juce::Colour colour)
{
    return countPixelsLike (picture, spot, colour, colourTolerance) == spot.getWidth() * spot.getHeight();
}
} // namespace

bool showsSwitchKnobAtRest (const juce::Image& picture, juce::Component& pictured, const QFSwitchButton& fxSwitch)
{
    const auto height = (float) fxSwitch.getHeight();
    const auto trackHeight = height * QFSwitchButton::trackHeightPercent / 100.0f;
    const auto trackWidth = (float) fxSwitch.getWidth() * fxSwitch.trackWidthPercent / 100.0f;
    const auto trackLeft = ((float) fxSwitch.getWidth() - trackWidth) / 2.0f;
    const auto knobLeft = fxSwitch.getKnobRestX();
    // The other resting place mirrors this one about the track's middle.
    const auto otherKnobLeft = 2.0f * trackLeft + trackWidth - trackHeight - knobLeft;
    const auto centreOf = [&] (float left) { return juce::Point<float> (left + trackHeight / 2.0f, height / 2.0f); };
    const auto knobColour = fxSwitch.getToggleState() ? fxSwitch.knobOnColour : fxSwitch.knobOffColour;
    return spotIs (picture, spotAt (pictured, fxSwitch, centreOf (knobLeft)), knobColour)
           && spotIs (picture, spotAt (pictured, fxSwitch, centreOf (otherKnobLeft)), QFSwitchButton::trackColour);
}

bool showsTileFill (const juce::Image& picture, juce::Component& pictured, const QFEffectSelector& tile,
                    juce::Colour fillColour)
{
    const auto typeBox = tile.typeComboBox->getBounds();
    // Just inside the box's top edge at its middle, above the type text.
    const auto inset = (float) typeBox.getHeight() * tile.comboLAF.insetPercent / 100.0f;
    const auto centre = juce::Point<float> ((float) typeBox.getCentreX(), (float) typeBox.getY() + inset + 3.0f);
    return spotIs (picture, spotAt (pictured, tile, centre), fillColour);
}
} // namespace testsupport
