/*
 * Lists the bound state's modulation links, one row each, and lets the user edit or delete them.
 * The list box asks its model for the row count and row components, and the model fills each row
 * from a copied link view. A row's controls write into that link's settings after recording an
 * undo step. When the routing reports a change, the list box is refreshed, which recounts the
 * links and refills or drops rows. Unbinding clears the state first, so the same refresh empties
 * the list.
 */
#include "panels/QFModulationList.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "model/QFState.h"

namespace
{
// The dash is built from its code point, so it does not depend on the encoding of the source text.
const juce::String nameSeparator = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x2014) + " ";
constexpr float rowHeightPercent = 16.0f;
constexpr float rangeTrackInsetPercent = 45.0f;
constexpr juce::uint8 thumbPackColourIndex = 7;
const juce::Colour rowSeparatorColour { 0xff25252f };
const juce::Colour rangeTrackColour { 0xff25252f };
const juce::Colour bypassOnTextColour { 0xffff6370 };

std::unique_ptr<QFTextButton> makeRowButton (const juce::String& text, float textHeightPercent, bool toggles)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (text);
    button->setClickingTogglesState (toggles);
    button->fontHeightPercent = textHeightPercent;
    return button;
}

// Only the size of the area counts: the result is measured from 0, 0, which suits callers that
// pass local bounds. Rounding is to the nearest pixel, so x 0.15 of a width of 250 gives 38.
juce::Rectangle<int> relative (juce::Rectangle<int> area, float x, float y, float w, float h)
{
    const auto fw = (float) area.getWidth(), fh = (float) area.getHeight();
    return { juce::roundToInt (fw * x), juce::roundToInt (fh * y), juce::roundToInt (fw * w),
             juce::roundToInt (fh * h) };
}
} // namespace

//==================================================================================================
int QFModulationList::ModulationsListModel::getNumRows()
{
    // Zero without a state is what empties the list after unbind.
    return owner->state != nullptr ? owner->state->getModulationManager().getNumLinks() : 0;
}

juce::Component* QFModulationList::ModulationsListModel::refreshComponentForRow (int row, bool,
                                                                                 juce::Component* existing)
{
    // One copy under the routing's lock: a learn on the audio thread may have changed the links
    // since the list box counted them.
    const auto link = owner->state != nullptr ? owner->state->getModulationManager().getLinkView (row) : std::nullopt;
    // The list box hands over ownership of the existing component, so it must be either returned
    // or deleted. An index that no longer has a link gives a row without a component.
    if (! link.has_value())
    {
        delete existing;
        return nullptr;
    }
    // The cast gives null both for no component and for one of another type; deleting null does
    // nothing, so one branch covers both.
    auto* item = dynamic_cast<ModulationsListItem*> (existing);
    if (item == nullptr)
    {
        delete existing;
        item = new ModulationsListItem();
    }
    // A reused row may have shown another link, so it is refilled completely, handlers included.
    item->fill (*link, owner->state->getModulationManager(), owner->findRangeColour());
    return item;
}

//==================================================================================================
QFModulationList::ModulationsListItem::ModulationsListItem()
{
    setOpaque (true);
    setInterceptsMouseClicks (false, true);
    // The look-and-feel asks through this indirection each time, so a refill can swap the source
    // of the values. Until the first fill there are none.
    rangeLAF.valuesProvider = [this] { return currentValues ? currentValues() : std::vector<float> {}; };
    rangeLAF.trackInsetPercent = rangeTrackInsetPercent;
    rangeLAF.trackColour = rangeTrackColour;

    nameLabel = std::make_unique<juce::Label>();
    nameLabel->setInterceptsMouseClicks (false, false);
    nameLabel->setJustificationType (juce::Justification::centredLeft);
    nameLabel->setColour (juce::Label::textColourId, QFColours::text);
    addAndMakeVisible (*nameLabel);

    rangeSlider = std::make_unique<juce::Slider> (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    rangeSlider->setLookAndFeel (&rangeLAF);
    rangeSlider->setRange (0.0, 1.0);
    addAndMakeVisible (*rangeSlider);

    invertToggle = makeRowButton ("INVERT", 33.0f, true);
    addAndMakeVisible (*invertToggle);
    resetRangeButton = makeRowButton ("RESET", 40.7f, false);
    resetRangeButton->drawBackground = false;
    addAndMakeVisible (*resetRangeButton);
    bypassToggle = makeRowButton ("BYPASS", 40.7f, true);
    bypassToggle->drawBackground = false;
    bypassToggle->textColourOn = bypassOnTextColour;
    addAndMakeVisible (*bypassToggle);

    deleteButton = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    deleteButton->setImages (QFImages::getDrawable ("backspace"), nullptr, QFImages::getDrawable ("backspace_down"));
    deleteButton->drawBackground = false;
    // The delete handler runs on the press, without waiting for the release.
    deleteButton->setTriggeredOnMouseDown (true);
    deleteButton->imageInsetPercent = 20;
    addAndMakeVisible (*deleteButton);

    startTimer (timerIntervalMs);
}

// The timer stops before the children go, so no tick can reach a deleted control. The children are
// destroyed here, while the other members still exist, so the slider is gone before the
// look-and-feel it points to.
QFModulationList::ModulationsListItem::~ModulationsListItem()
{
    stopTimer();
    deleteButton.reset();
    bypassToggle.reset();
    resetRangeButton.reset();
    invertToggle.reset();
    rangeSlider.reset();
    nameLabel.reset();
}

void QFModulationList::ModulationsListItem::fill (const QFModulationManager::LinkView& link,
                                                  QFModulationManager& manager, juce::Colour rangeColour)
{
    // The settings pointer is replaced first, because the code below and the control handlers work
    // through it.
    settings = link.settings;
    nameLabel->setText (link.source.getName() + nameSeparator + link.destination.getName(), juce::dontSendNotification);
    const auto range = settings->getRange();
    // Values are set silently: in a reused row the old handlers are still connected, and a
    // notification would write the values back as if the user had edited them.
    rangeSlider->setMinAndMaxValues (range.minimum, range.maximum, juce::dontSendNotification);
    invertToggle->setToggleState (settings->isInverted(), juce::dontSendNotification);
    bypassToggle->setToggleState (settings->isBypassed(), juce::dontSendNotification);
    // The silent toggle above does not run onClick, so the dimming is applied separately.
    setBypassed (settings->isBypassed());
    // The closure keeps its own copy of the settings pointer, and holds the manager by reference,
    // so the manager must outlive the row's use of it.
    currentValues = [&manager, shown = settings] { return manager.getCurrentValues (*shown); };
    setRangeColour (rangeColour);
    connectControls (manager, link.destination);
}

void QFModulationList::ModulationsListItem::setRangeColour (juce::Colour colour)
{
    rangeSlider->setColour (juce::Slider::thumbColourId, colour);
}

void QFModulationList::ModulationsListItem::connectControls (QFModulationManager& manager,
                                                             const QFModulationDestDescriptor& destination)
{
    // A drag writes at every step; one undo step for the whole drag keeps the rest of the history.
    rangeSlider->onDragStart = [this] { recordUndoStep (*this); };
    rangeSlider->onValueChange = [this]
    {
        const auto low = (float) rangeSlider->getMinValue();
        // The upper bound is raised to the lower one if needed, so the stored range never runs
        // backwards: a low of 0.6 with a high of 0.4 is stored as 0.6 to 0.6.
        settings->setRange (low, juce::jmax ((float) rangeSlider->getMaxValue(), low));
    };
    invertToggle->onClick = [this]
    {
        recordUndoStep (*this);
        settings->setInverted (invertToggle->getToggleState());
    };
    resetRangeButton->onClick = [this]
    {
        recordUndoStep (*this);
        // The controls are reset silently and the settings once below, so the range handler does
        // not write a step in between.
        rangeSlider->setMinAndMaxValues (0.0, 1.0, juce::dontSendNotification);
        invertToggle->setToggleState (false, juce::dontSendNotification);
        settings->resetRangeAndInvert();
    };
    bypassToggle->onClick = [this]
    {
        recordUndoStep (*this);
        settings->setBypassed (bypassToggle->getToggleState());
        // The row follows the value read back from the settings, not the button.
        setBypassed (settings->isBypassed());
    };
    deleteButton->onClick = [this, &manager, destination]
    {
        // The removal rebuilds the list, which deletes this row: nothing of it is used afterwards.
        const auto target = destination;
        // The handler object and its captures belong to the row and die with it, so the
        // destination and the manager are taken into locals before the removal. The removal is
        // given the destination alone, not the source.
        auto& routing = manager;
        recordUndoStep (*this);
        routing.removeModulationsOfDestination (target);
    };
}

// Dims and disables the range and invert controls. Bypass, reset and delete stay enabled, so a
// bypassed link can still be switched back on or removed.
void QFModulationList::ModulationsListItem::setBypassed (bool shouldBeBypassed)
{
    // paint reads this flag to fade the caption, hence the repaint at the end.
    isBypassed = shouldBeBypassed;
    for (juce::Component* dimmed : { (juce::Component*) rangeSlider.get(), (juce::Component*) invertToggle.get() })
    {
        dimmed->setAlpha (shouldBeBypassed ? bypassedOpacity : 1.0f);
        dimmed->setEnabled (! shouldBeBypassed);
    }
    repaint();
}

void QFModulationList::ModulationsListItem::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (QFColours::panelBackground);
    g.setFont (QFFonts::getMediumFont ((float) h * 13.41f / 100.0f, 0.1f));
    // The bypassed alpha 0x4c is 76 of 255, about 30 percent.
    g.setColour (QFColours::textDimmed.withAlpha (isBypassed ? (juce::uint8) 0x4c : (juce::uint8) 0xff));
    // The inset is taken off twice to get the height: in a row 100 high the text starts at 53 and
    // is 100 - 2 * 36 = 28 high. The clamps keep tiny rows from giving negative sizes.
    g.drawText ("RANGE", (int) ((float) w * 2.88f / 100.0f), (int) ((float) h * 53.37f / 100.0f),
                juce::jmax (0, (int) ((float) w * 11.91f / 100.0f)),
                juce::jmax (0, h - 2 * (int) ((float) h * 36.5f / 100.0f)), juce::Justification::centredLeft, false);

    // The separator is half a pixel high along the bottom edge. At a width of 1000 it starts at
    // 25.8 and is 908.2 long.
    const auto x = (float) w * 2.58f / 100.0f;
    g.setColour (rowSeparatorColour);
    g.fillRect (x, (float) h - 0.5f, juce::jmax (0.0f, (float) w - x - (float) w * 6.6f / 100.0f), 0.5f);
}

void QFModulationList::ModulationsListItem::resized()
{
    const auto area = getLocalBounds();
    const auto w = getWidth(), h = getHeight();
    nameLabel->setBounds (relative (area, 0.01755f, 0.12f, 0.6f, 0.1925f));
    nameLabel->setFont (QFFonts::getMediumFont ((float) h * 15.41f / 100.0f, 0.1f));
    rangeSlider->setBounds (relative (area, 0.15f, 0.4549f, 0.2919f, 0.4289f));
    // Unlike the other controls, this one truncates and is then shrunk by shares of the height. In
    // a row of 1000 by 100, 440, 45, 150 by 42 becomes 448, 47, 134 by 38.
    invertToggle->setBounds (juce::Rectangle<int> ((int) (0.44f * (float) w), (int) (0.4549f * (float) h),
                                                   (int) (0.15f * (float) w), (int) (0.4289f * (float) h))
                                 .reduced ((int) ((float) h * 8.0f / 100.0f), (int) ((float) h * 2.0f / 100.0f)));
    bypassToggle->setBounds (relative (area, 0.6698f, 0.5087f, 0.1115f, 0.3214f));
    resetRangeButton->setBounds (relative (area, 0.7754f, 0.5087f, 0.1115f, 0.3214f));
    deleteButton->setBounds (relative (area, 0.8839f, 0.4694f, 0.0713f, 0.3999f));
}

//==================================================================================================
QFModulationList::QFModulationList()
{
    setOpaque (true);
    scrollBarLAF = std::make_unique<QFScrollBarLAF>();
    // The model must exist before the list box, which keeps a plain pointer to it.
    model = std::make_unique<ModulationsListModel> (*this);
    listBox = std::make_unique<juce::ListBox> ("ModulationList", model.get());
    auto* viewport = listBox->getViewport();
    viewport->setScrollBarsShown (true, false, false, false);
    listBox->setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    viewport->getVerticalScrollBar().setLookAndFeel (scrollBarLAF.get());
    viewport->getVerticalScrollBar().setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    addAndMakeVisible (*listBox);
}

// The order matters: unbind refreshes the list box, so it must still exist, and the scroll bar
// must drop its look-and-feel before the list box goes. The list box is then destroyed while its
// model is still alive.
QFModulationList::~QFModulationList()
{
    unbind();
    listBox->getViewport()->getVerticalScrollBar().setLookAndFeel (nullptr);
    listBox.reset();
}

void QFModulationList::bind (QFState& newState)
{
    state = &newState;
    state->getModulationManager().listeners.add (this);
    // The new links existed before the listener was added, so the first fill is requested here.
    listBox->updateContent();
}

void QFModulationList::unbind()
{
    if (state == nullptr)
        return;
    state->getModulationManager().listeners.remove (this);
    // Cleared before the refresh, so the model reports no links and the rows, whose handlers refer
    // to the old manager, are dropped.
    state = nullptr;
    listBox->updateContent();
}

// Recolours the rows that currently have a component. The others are skipped and get the colour
// from the model when they are next filled.
void QFModulationList::updateColours()
{
    const auto colour = findRangeColour();
    for (int row = 0; row < listBox->getModel()->getNumRows(); ++row)
        if (auto* item = getRow (row))
            item->setRangeColour (colour);
}

juce::Colour QFModulationList::findRangeColour() const
{
    return findCurrentPackColour (*this, thumbPackColourIndex);
}

QFModulationList::ModulationsListItem* QFModulationList::getRow (int row) const
{
    // The list box has components just for rows around the visible area, so callers must expect
    // null.
    return dynamic_cast<ModulationsListItem*> (listBox->getComponentForRowNumber (row));
}

void QFModulationList::modulationsChanged()
{
    listBox->updateContent();
}

void QFModulationList::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
}

void QFModulationList::resized()
{
    listBox->setBounds (getLocalBounds());
    // The height is at least one pixel: a list 500 high gets rows of 80, while one 5 high would
    // truncate to 0.
    listBox->setRowHeight (juce::jmax (1, (int) ((float) getHeight() * rowHeightPercent / 100.0f)));
    listBox->updateContent();
}
