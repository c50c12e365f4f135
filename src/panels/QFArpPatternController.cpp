/*
 * Runs the bar that steps through arpeggiator patterns and opens the pattern list and the save
 * dialog. Each button passes its request to the arps manager, and the manager's callbacks set the
 * toggles and the shown name. The constructor reads the manager's present state once and then
 * registers for changes; the destructor unregisters.
 */
#include "panels/QFArpPatternController.h"

#include "core/QFImages.h"

namespace
{
constexpr juce::uint32 pageBackground = 0xff373645;
constexpr juce::uint32 barBackground = 0xff25252f;
constexpr float restingAlpha = 0.5f;
} // namespace

QFArpPatternController::QFArpPatternController (QFArpsManager& arpsManager)
    : previousButton (QFImages::getDrawable ("pointer_left_on")),
      nextButton (QFImages::getDrawable ("pointer_right_on")),
      listButton (QFImages::getDrawable ("menu_on")),
      saveButton (QFImages::getDrawable ("save_on")),
      arps (arpsManager)
{
    setOpaque (true);
    setUpImageButton (previousButton, 41);
    setUpImageButton (nextButton, 41);
    nextButton.imageOffsetXPercent = -25;
    // Inset as its neighbours are: a wider one leaves the icon a dot too small to see or aim at.
    setUpImageButton (listButton, 38);
    setUpImageButton (saveButton, 36);
    // The toggle flips before onClick runs, so getToggleState in the handlers below is the state
    // being asked for, and a second click asks to close.
    for (auto* toggle : { (juce::Button*) &listButton, (juce::Button*) &saveButton, (juce::Button*) &nameButton })
        toggle->setClickingTogglesState (true);
    nameButton.fillColour = juce::Colours::transparentBlack;
    nameButton.fillColourOn = juce::Colour (barBackground);
    nameButton.fillColourDown = juce::Colour (barBackground);
    addAndMakeVisible (nameButton);

    previousButton.onClick = [this] { arps.loadAdjacentPattern (-1); };
    nextButton.onClick = [this] { arps.loadAdjacentPattern (1); };
    listButton.onClick = [this] { arps.setShowPatternsPopup (listButton.getToggleState(), this); };
    nameButton.onClick = [this] { arps.setShowPatternsPopup (nameButton.getToggleState(), this); };
    saveButton.onClick = [this] { arps.setShowSaveArpPanel (saveButton.getToggleState()); };

    // The manager may already be showing either one, and the listener isn't registered yet.
    // Without dontSendNotification the onClick handlers above would fire.
    saveButton.setToggleState (arps.isShowSaveArpPanel(), juce::dontSendNotification);
    listButton.setToggleState (arps.isShowPatternsPopup(), juce::dontSendNotification);
    nameButton.setToggleState (arps.isShowPatternsPopup(), juce::dontSendNotification);
    currentPatternChanged();
    arps.listeners.add (this);
}

QFArpPatternController::~QFArpPatternController()
{
    arps.listeners.remove (this);
}

void QFArpPatternController::setUpImageButton (QFDrawableButtonWithAlpha& button, int insetPercent)
{
    button.normalAlpha = restingAlpha;
    button.activeAlpha = 1.0f;
    button.imageInsetPercent = insetPercent;
    addAndMakeVisible (button);
}

// Shapes a name for display only. A name of exactly maxShownLength characters is shown whole; a
// longer one is cut to shortenedLength characters plus two dots.
juce::String QFArpPatternController::patternNameText (const juce::String& name)
{
    if (name.isEmpty())
        return "Pattern: Untitled";
    if (name.length() > maxShownLength)
        return name.substring (0, shortenedLength) + "..";
    return name;
}

void QFArpPatternController::showSaveArpPanelChanged (bool shown)
{
    saveButton.setToggleState (shown, juce::dontSendNotification);
}

void QFArpPatternController::showPatternsPopupChanged (bool shown, juce::Component*)
{
    // Both buttons open the same popup, so both follow it. Were only one set, a click on the other
    // would ask to open a popup that is already open.
    listButton.setToggleState (shown, juce::dontSendNotification);
    nameButton.setToggleState (shown, juce::dontSendNotification);
}

void QFArpPatternController::currentPatternChanged()
{
    const auto text = patternNameText (arps.getCurrentPatternNames()[(size_t) arps.getCurrentArpEnginePanel()]);
    if (text != nameButton.getButtonText())
        nameButton.setButtonText (text);
}

void QFArpPatternController::paint (juce::Graphics& g)
{
    // The component is opaque but the bar's corners are round, so the area outside them has to be
    // filled first.
    g.fillAll (juce::Colour (pageBackground));
    g.setColour (juce::Colour (barBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.21f * (float) getHeight());
}

void QFArpPatternController::resized()
{
    auto area = getLocalBounds();
    const float w = (float) getWidth();
    // Cut from the right edge inwards, so the order of calls sets the order on screen: save
    // outermost, then list, then next. The name gets what is left: at a width of 1000, 1000 - 133
    // - 75 - 157 - 110 = 525.
    saveButton.setBounds (area.removeFromRight ((int) (0.133364f * w)));
    listButton.setBounds (area.removeFromRight ((int) (0.0754205f * w)));
    nextButton.setBounds (area.removeFromRight ((int) (0.157664f * w)));
    previousButton.setBounds (area.removeFromLeft ((int) (0.11f * w)));
    nameButton.setBounds (area);
}
