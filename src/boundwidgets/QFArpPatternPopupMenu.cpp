/*
 * Shows the arp pattern manager's patterns and sends clicks back to it. The manager's listener
 * calls drive the menu: the popup flag opens or hides it, and a changed pattern list rebuilds it
 * while it is open. Each rebuild makes new buttons and parks the old ones until an asynchronous
 * update deletes them. The list writes the row to scroll to into the menu, which then lays out the
 * box around the anchor.
 */
#include "boundwidgets/QFArpPatternPopupMenu.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "processor/QFManager.h"

QFArpPatternPopupMenu::List::List (QFArpPatternPopupMenu& m) : menu (m) {}

QFArpPatternPopupMenu::List::~List()
{
    // An update still waiting in the message queue must not arrive once the list is being
    // destroyed.
    cancelPendingUpdate();
}

std::unique_ptr<QFTextButton> QFArpPatternPopupMenu::List::makeRow (const QFArpsManager::Entry& entry)
{
    auto row = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    row->setButtonText (entry.name);
    row->setClickingTogglesState (true);
    row->setRadioGroupId (radioGroup);
    row->fontHeightPercent = rowFontPercent;
    row->textColour = QFColours::textDimmed;
    row->textColourOn = QFColours::text;
    row->highlightTurnsTextOn = true;
    // The name is copied into the click handler because the entry is only a reference, while the
    // button may be clicked much later.
    row->onClick = [&owner = menu, name = entry.name]
    {
        owner.arpsManager.loadPattern (name);
        owner.closeList();
    };
    return row;
}

std::unique_ptr<QFDrawableButton> QFArpPatternPopupMenu::List::makeDeleteButton (const QFArpsManager::Entry& entry)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->setImages (QFImages::getDrawable ("close_down"), nullptr, QFImages::getDrawable ("close_panel"));
    button->imageInsetPercent = deleteImageInsetPercent;
    button->drawBackground = false;
    button->onClick = [&manager = menu.arpsManager, name = entry.name] { manager.removePattern (name); };
    return button;
}

void QFArpPatternPopupMenu::List::prepareToShow()
{
    // Row 0 stays selected, with no row lit, when no pattern has the current name.
    menu.selectedRow = 0;

    // A delete click rebuilds the list from inside that button's own click: the old buttons live
    // on, hidden, until the click has returned.
    for (auto& row : rows)
        retired.push_back (std::move (row));
    for (auto& button : deleteButtons)
        retired.push_back (std::move (button));
    rows.clear();
    deleteButtons.clear();
    // The old buttons leave the component tree at once, so they no longer draw or take clicks;
    // only their deletion waits. A button that was never added, such as a built-in pattern's
    // delete button, is passed over.
    for (auto& old : retired)
        removeChildComponent (old.get());
    if (! retired.empty())
        triggerAsyncUpdate();

    const auto& names = menu.arpsManager.getCurrentPatternNames();
    // The names are indexed by arpeggiator panel, so there must be one for the current panel.
    const auto& currentName = names[(size_t) menu.arpsManager.getCurrentArpEnginePanel()];
    int position = 0;
    for (const auto& entry : menu.arpsManager.getPatterns())
    {
        auto row = makeRow (entry);
        addAndMakeVisible (*row);
        if (entry.name == currentName)
        {
            // With a notification, lighting the row would count as a click: it would load the
            // pattern and close the list that is just being built.
            row->setToggleState (true, juce::dontSendNotification);
            menu.selectedRow = position;
        }
        // Built-in patterns get a delete button too, which is never added to the list, so that
        // rows[i] and deleteButtons[i] belong to the same pattern.
        auto deleteButton = makeDeleteButton (entry);
        if (! entry.builtIn)
            addAndMakeVisible (*deleteButton);
        rows.push_back (std::move (row));
        deleteButtons.push_back (std::move (deleteButton));
        ++position;
    }
    // The new rows are placed here: a list that keeps its size is not laid out again.
    resized();
    menu.resized();
}

void QFArpPatternPopupMenu::List::handleAsyncUpdate()
{
    retired.clear();
}

void QFArpPatternPopupMenu::List::resized()
{
    const auto rowHeight = menu.getRowHeight();
    int y = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Rows are cut off at the list's bottom: in a list 100 high with rows of 30, the fourth
        // row gets 10 and later ones 0.
        const auto height = juce::jmax (0, juce::jmin (getHeight() - y, rowHeight));
        const juce::Rectangle<int> area (0, y, getWidth(), height);
        rows[i]->setBounds (area);
        // A row 30 high gets a delete button 45 wide at its right edge. It lies over the row and
        // takes the click there, as it was added after it.
        const auto deleteWidth = juce::jmin (area.getWidth(), height * deleteWidthPercent / 100);
        deleteButtons[i]->setBounds (area.withLeft (area.getRight() - deleteWidth));
        y += height;
    }
}

//==================================================================================================
QFArpPatternPopupMenu::QFArpPatternPopupMenu (QFManager& m) : manager (m), arpsManager (m.getArpsManager())
{
    setVisible (false);
    arpsManager.listeners.add (this);
}

QFArpPatternPopupMenu::~QFArpPatternPopupMenu()
{
    arpsManager.listeners.remove (this);
    // The list is a member and so is destroyed before the base class; the viewport has to let go
    // of it first.
    getViewport().setViewedComponent (nullptr, false);
}

void QFArpPatternPopupMenu::showPatternsPopupChanged (bool shown, juce::Component* anchorComponent)
{
    if (shown && anchorComponent != nullptr)
    {
        // The anchor is set before the rebuild, which already lays out the menu. Without an anchor
        // the menu would appear with the rows it had before.
        anchor = anchorComponent;
        list.prepareToShow();
        resized();
    }
    setVisible (shown);
    if (shown)
        toFront (true);
}

void QFArpPatternPopupMenu::patternListChanged()
{
    // A hidden menu ignores the change, since the next opening with an anchor rebuilds the rows
    // anyway.
    if (isVisible() && anchor != nullptr)
    {
        list.prepareToShow();
        resized();
    }
}

void QFArpPatternPopupMenu::closeList()
{
    // With the flag already clear there is nothing to switch off in the manager, so the menu hides
    // itself directly.
    if (arpsManager.isShowPatternsPopup())
        arpsManager.setShowPatternsPopup (false, nullptr);
    else
        showPatternsPopupChanged (false, nullptr);
}

void QFArpPatternPopupMenu::mouseDown (const juce::MouseEvent& event)
{
    if (! getListBoxArea().contains (event.position))
        closeList();
}

juce::Rectangle<float> QFArpPatternPopupMenu::getListBoxAreaFor (juce::Rectangle<int> anchorBounds) const
{
    const auto height = (float) getHeight();
    const auto bottom = height * bottomPercent / 100.0f;
    // In an editor 1000 high the box ends at 760. An anchor ending at 200 puts its top at 205, so
    // it is 555 high; one ending at 800 leaves a height of 0.
    const auto below = (float) anchorBounds.getBottom() + height * gapPercent / 100.0f;
    return { (float) anchorBounds.getX(), juce::jmin (bottom, below), (float) anchorBounds.getWidth(),
             juce::jmax (0.0f, bottom - below) };
}

void QFArpPatternPopupMenu::resized()
{
    layOutListBox (list, (int) list.getRows().size(), selectedRow);
}
