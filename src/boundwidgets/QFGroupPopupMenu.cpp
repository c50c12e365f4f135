/*
 * Lists the group manager's groups for one layer and loads the one that is clicked. Opening stores
 * the anchor and the layer, rebuilds the rows and then lays out the box. The rows pass their mouse
 * events to the list, which starts the drag scroller on a press and picks a group on release only
 * if nothing was dragged. Closing goes through the group manager's flag rather than hiding the
 * menu here.
 */
#include "boundwidgets/QFGroupPopupMenu.h"

#include "core/QFColours.h"
#include "library/QFGroupManager.h"
#include "processor/QFManager.h"

QFGroupPopupMenu::ListOfGroups::ListOfGroups (QFGroupPopupMenu& m) : menu (m)
{
    setComponentID (menuAreaId);
}

std::unique_ptr<QFTextButton> QFGroupPopupMenu::ListOfGroups::makeRow (const juce::String& groupKey)
{
    auto row = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    // The label leaves out the key's first character; the whole key is kept as a property, from
    // which mouseUp reads it.
    row->setButtonText (groupKey.substring (1));
    row->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    row->setClickingTogglesState (true);
    row->setRadioGroupId (radioGroup);
    row->drawBackground = false;
    row->noPressedLook = true;
    row->hoverBackground = true;
    row->fontHeightPercent = rowFontPercent;
    row->textColour = QFColours::textDimmed;
    row->textColourOn = QFColours::text;
    row->setComponentID (menuAreaId);
    row->getProperties().set (groupProperty, groupKey);
    // This brings presses on a row, or on anything inside it, to the list's own mouse methods. The
    // row has no click handler, since a click would not tell a drag from a choice.
    row->addMouseListener (this, true);
    return row;
}

void QFGroupPopupMenu::ListOfGroups::prepareToShow()
{
    if (menu.layer < 0)
        return;

    // Index 0 stands when the layer's group is not among the keys. Should a key occur twice, the
    // later row is the one scrolled to.
    menu.scrollIndex = 0;
    rows.clear();
    const auto currentKey = menu.groupManager.getGroupName (menu.layer);
    int position = 0;
    for (const auto& key : menu.groupManager.getGroups())
    {
        auto row = makeRow (key);
        addAndMakeVisible (*row);
        if (key == currentKey)
        {
            row->setToggleState (true, juce::dontSendNotification);
            menu.scrollIndex = position;
        }
        rows.push_back (std::move (row));
        ++position;
    }
    // New rows have no bounds yet, and a list that keeps its size gets no resized call of its own.
    resized();
}

void QFGroupPopupMenu::ListOfGroups::resized()
{
    const auto rowHeight = menu.getRowHeight();
    int y = 0;
    for (auto& row : rows)
    {
        // The last row that fits in part is cut, and those after it get height 0: a list 70 high
        // with rows of 30 gives 30, 30, 10, 0.
        const auto height = juce::jmax (0, juce::jmin (getHeight() - y, rowHeight));
        row->setBounds (0, y, getWidth(), height);
        y += height;
    }
}

void QFGroupPopupMenu::ListOfGroups::mouseDown (const juce::MouseEvent&)
{
    menu.dragScroller.beginDrag();
}

void QFGroupPopupMenu::ListOfGroups::mouseUp (const juce::MouseEvent& event)
{
    if (menu.dragScroller.hasDragged)
        return;

    // A press on the list's bare area has the list itself as its origin, so the cast gives null
    // and nothing is loaded.
    auto* row = dynamic_cast<QFTextButton*> (event.originalComponent);
    if (row == nullptr)
        return;
    const auto key = row->getProperties()[groupProperty].toString();
    if (key.isEmpty())
        return;

    // The menu needs a real layer by now, because -1 would become 255 in this cast.
    menu.groupManager.loadGroupWithName (key, (juce::uint8) menu.layer);
    menu.closeList();
}

//==================================================================================================
QFGroupPopupMenu::QFGroupPopupMenu (QFManager& m) : manager (m), groupManager (m.getGroupManager())
{
    setInterceptsMouseClicks (true, true);
    // The scroll buttons carry the ID too, so that a press on them counts as inside the menu.
    getUpButton().setComponentID (menuAreaId);
    getDownButton().setComponentID (menuAreaId);
    setVisible (false);
}

QFGroupPopupMenu::~QFGroupPopupMenu()
{
    // The list is destroyed before the base class, so it is taken out of the viewport first.
    getViewport().setViewedComponent (nullptr, false);
}

void QFGroupPopupMenu::open (juce::Component* anchorComponent, int layerIndex)
{
    setVisible (true);
    if (anchorComponent == nullptr)
        return;

    anchor = anchorComponent;
    layer = layerIndex;
    // The layer must be set before the rebuild, which reads it and replaces this -1 with the row
    // to scroll to. For a negative layer the rebuild does nothing, so -1 and the old rows remain.
    scrollIndex = -1;
    list.prepareToShow();
    resized();
    toFront (false);
    repaint();
}

void QFGroupPopupMenu::close()
{
    setVisible (false);
}

void QFGroupPopupMenu::closeList()
{
    groupManager.setShowGroupPopup (false, nullptr, -1);
}

bool QFGroupPopupMenu::isInsideMenuArea (const juce::Component* component)
{
    // The walk starts at the component itself and goes up through its parents; a null component
    // gives false.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (c->getComponentID() == menuAreaId)
            return true;
    return false;
}

bool QFGroupPopupMenu::hitTest (int x, int y)
{
    // Only the box takes the mouse, so presses beside it reach the components beneath. The right
    // and bottom edges are outside: a box from 10 to 30 takes x = 10 to 29.
    const auto area = getListBoxArea();
    return (float) x >= area.getX() && (float) y >= area.getY() && (float) x < area.getRight()
           && (float) y < area.getBottom();
}

juce::Rectangle<float> QFGroupPopupMenu::getListBoxAreaFor (juce::Rectangle<int> anchorBounds) const
{
    const auto height = (float) getHeight();
    const auto top = height * topPercent / 100.0f;
    // The box ends just above the anchor. In an editor 1000 high it starts at 230, and an anchor
    // at 700 ends it at 695, so it is 465 high; an anchor at 200 leaves 0.
    const auto bottom = (float) anchorBounds.getY() - height * gapPercent / 100.0f;
    return { (float) anchorBounds.getX(), top, (float) anchorBounds.getWidth(), juce::jmax (0.0f, bottom - top) };
}

void QFGroupPopupMenu::resized()
{
    layOutListBox (list, (int) list.getRows().size(), scrollIndex);
}
