/*
 * Seven buttons are described by one static table, and its order ties the class together: the
 * button members, getPages() and getButtons() are matched by index. A press writes its page to the
 * editor state and changes nothing here; the state's callback then sets the toggles and sends the
 * highlight off. The timer moves the highlight and repaints until the target is reached. resized()
 * places the buttons and puts the highlight straight onto the current one.
 */
#include "panels/QFEditorSelector.h"

#include "boundwidgets/QFManagerLookup.h"
#include "core/QFImages.h"
#include "processor/QFManager.h"

// Entry i here must describe button i of getButtons(). A change of order has to be repeated in the
// constructor and in getButtons(), or a button would be lit for another button's page.
const std::array<QFEditorSelector::ButtonLook, QFEditorSelector::numButtons>& QFEditorSelector::getButtonLooks()
{
    using P = QFEditorPanel;
    static const std::array<ButtonLook, numButtons> looks { {
        { "CONTROLS", P::controls, "layer_icon_off", "layer_icon", 19.4f, 14.0f, 33.8f },
        { "EFFECTS", P::effects, "effects_off", "effects_on", 23.88f, 12.11f, 33.8f },
        { "MODULATION", P::modulation, "modulation_off", "modulation_on", 12.8692f, 12.1f, 33.8f },
        { "CHORDS", P::chords, "chords_off", "chords_on", 20.0f, 14.0f, 32.0f },
        { "ARP", P::arp, "arp_off", "arp_on", 25.0f, 15.2f, 35.8f },
        { "VECTOR", P::vector, "vector_off", "vector_on", 18.46f, 15.1f, 29.8f },
        { "MASTER", P::master, "master_off", "master_on", 26.3f, 13.14f, 41.7475f },
    } };
    return looks;
}

const std::array<QFEditorPanel, QFEditorSelector::numButtons>& QFEditorSelector::getPages()
{
    // Built once, on the first call, from the look table, so the page order follows that table by
    // itself.
    static const auto pages = []
    {
        std::array<QFEditorPanel, numButtons> list {};
        for (size_t i = 0; i < list.size(); ++i)
            list[i] = getButtonLooks()[i].page;
        return list;
    }();
    return pages;
}

QFEditorSelector::QFEditorSelector (QFManager& owner) : manager (owner)
{
    const auto& looks = getButtonLooks();
    controlsButton = makeButton (looks[0]);
    effectsButton = makeButton (looks[1]);
    modulationButton = makeButton (looks[2]);
    chordsButton = makeButton (looks[3]);
    arpButton = makeButton (looks[4]);
    vectorButton = makeButton (looks[5]);
    masterButton = makeButton (looks[6]);

    // A window opened on a stored page shows that page's button on from the start.
    currentPanelChanged (manager.getEditorState().getCurrentPanel());
    // The buttons have no bounds yet, so this puts the highlight at 0; the first resized() gives
    // it its real place.
    moveHighlight (true);
    // Registered last because the callbacks dereference all seven buttons.
    manager.getEditorState().addListener (this);
}

QFEditorSelector::~QFEditorSelector()
{
    // Removed before the members are destroyed, so no notification can reach a deleted button.
    manager.getEditorState().removeListener (this);
    stopTimer();
}

std::unique_ptr<QFTextButton> QFEditorSelector::makeButton (const ButtonLook& look)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (look.text);
    // The click callback below needs the button to be down when it runs. With a trigger on release
    // it would already be up, and no page would open.
    button->setTriggeredOnMouseDown (true);
    button->drawBackground = false;
    button->fontHeightPercent = fontHeightPercent;
    button->textColour = juce::Colour (textColour);
    button->textColourOn = juce::Colour (textColourOn);
    button->showImage = true;
    button->imageOff = QFImages::getDrawable (look.imageOff);
    button->imageOn = QFImages::getDrawable (look.imageOn);
    button->imageOffsetXPercent = look.imageXPercent;
    button->imageInsetPercent = look.imageInsetPercent;
    button->textOffsetXPercent = look.textShiftPercent;

    // Only a press opens a page: a click raised any other way (a shortcut, an accessibility
    // action) finds the button released and does nothing.
    auto* raw = button.get();
    const auto page = look.page;
    // The raw pointer stays valid because the button owns this callback.
    button->onClick = [this, raw, page]
    {
        if (raw->getState() == juce::Button::buttonDown)
            manager.getEditorState().setCurrentPanel (page);
    };
    addAndMakeVisible (*button);
    return button;
}

std::array<QFTextButton*, QFEditorSelector::numButtons> QFEditorSelector::getButtons() const
{
    return { controlsButton.get(), effectsButton.get(), modulationButton.get(), chordsButton.get(),
             arpButton.get(),      vectorButton.get(),  masterButton.get() };
}

// The index found in getPages() also picks the button: arp is entry 4, which gives arpButton.
QFTextButton* QFEditorSelector::getButton (QFEditorPanel page) const
{
    const auto& pages = getPages();
    const auto found = std::find (pages.begin(), pages.end(), page);
    if (found == pages.end())
        return nullptr;
    return getButtons()[(size_t) std::distance (pages.begin(), found)];
}

//==================================================================================================
void QFEditorSelector::currentPanelChanged (QFEditorPanel)
{
    // The page is read from the state and not from the argument, so browserVisibilityChanged() can
    // reuse this method for a change that leaves the page alone.
    const auto& state = manager.getEditorState();
    const auto current = state.getCurrentPanel();
    // While the browser is visible no button is on, though the current page and the highlight's
    // target stay the same.
    const bool browser = state.isBrowserVisible();
    const auto buttons = getButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (getPages()[i] == current && ! browser, juce::dontSendNotification);

    if (isShowing())
        moveHighlight (false);
}

void QFEditorSelector::browserVisibilityChanged()
{
    currentPanelChanged (manager.getEditorState().getCurrentPanel());
}

int QFEditorSelector::currentButtonX() const
{
    const auto* button = getButton (manager.getEditorState().getCurrentPanel());
    return button != nullptr ? button->getX() : 0;
}

void QFEditorSelector::moveHighlight (bool immediate)
{
    const int target = currentButtonX();
    if (immediate)
    {
        // Clearing the steps cancels a glide in progress; a timer still running stops itself at
        // its next tick.
        highlightX = highlightTargetX = target;
        stepsLeft = 0;
        return;
    }

    // A repeated target does not restart a glide. A new one starts from wherever the highlight is
    // now, even in mid-glide.
    if (target != highlightTargetX)
    {
        highlightTargetX = target;
        stepsLeft = animationSteps;
        // Integer division drops the remainder: from 0 to 300 in 8 steps gives 37 a step.
        stepSize = (target - highlightX) / animationSteps;
    }
    // With no steps left the timer still ticks once, which repaints and then stops it.
    if (! isTimerRunning())
        startTimer (tickMs);
}

void QFEditorSelector::timerCallback()
{
    if (stepsLeft > 0)
    {
        --stepsLeft;
        // The last step lands on the target itself and so takes up the remainder: after seven
        // steps of 37 the highlight is at 259, and the eighth moves it to 300.
        highlightX = stepsLeft == 0 ? highlightTargetX : highlightX + stepSize;
    }
    if (stepsLeft <= 0)
        stopTimer();
    repaint();
}

//==================================================================================================
void QFEditorSelector::resized()
{
    // Whole pixels only: a width of 703 gives seven buttons of 100 and leaves 3 pixels free at the
    // right.
    const int width = getWidth() / numButtons;
    int left = getWidth();
    int x = 0;
    for (auto* button : getButtons())
    {
        const int w = std::min (width, left);
        button->setBounds (x, 0, w, getHeight());
        x += w;
        left -= w;
    }
    // The buttons have just moved, so a glide toward an old x would end in the wrong place.
    moveHighlight (true);
}

void QFEditorSelector::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float corner = width * cornerPercentOfWidth / 100.0f;
    juce::Path clip;
    // Only the top right corner is rounded; everything painted below is clipped to this shape.
    clip.addRoundedRectangle (0.0f, 0.0f, width, height, corner, corner, false, true, false, false);
    g.reduceClipRegion (clip);

    const auto colour = findCurrentPackColour (*this, packColourIndex);
    g.setColour (colour);

    if (manager.getEditorState().getCurrentPanel() != QFEditorPanel::none)
    {
        // The button supplies the highlight's top, bottom and width; its x comes from the
        // animation.
        const auto& reference =
            manager.getEditorState().getCurrentPanel() == QFEditorPanel::master ? *masterButton : *controlsButton;
        const float top = (float) reference.getY() + height * highlightTopPercent / 100.0f;
        const float bottom = (float) reference.getBottom() - height * highlightBottomPercent / 100.0f;
        // At a height of 100 the block runs from 0.5 to 98.5. The minimum keeps it from vanishing
        // when the button is flat.
        const float highlightHeight = std::max (bottom - top, height * minimumHighlightPercent / 100.0f);
        g.fillRect (juce::Rectangle<float> ((float) highlightX, top, (float) reference.getWidth(), highlightHeight));
    }

    // A line half a pixel wide marks each button's left edge, in the highlight's colour.
    for (auto* button : getButtons())
        g.fillRect (
            juce::Rectangle<float> ((float) button->getX(), (float) button->getY(), 0.5f, (float) button->getHeight()));
}
