#include "editor/QFPopupStackView.h"

#include <algorithm>

QFPopupStackView::QFPopupStackView (QFPopupController& popupController) : controller (popupController)
{
    setAlwaysOnTop (true);
    setOpaque (false);
    setVisible (false);

    for (const auto& message : controller.getMessages())
        addPopup (message);
    controller.addListener (this);
}

QFPopupStackView::~QFPopupStackView()
{
    controller.removeListener (this);
}

juce::Rectangle<int> QFPopupStackView::getPopupArea (int width, int height)
{
    const int w = width * 52 / 100;
    return { (width - w) / 2, height * 35 / 100, w, height * 25 / 100 };
}

QFPopupComponent* QFPopupStackView::findPopup (int id) const
{
    for (const auto& popup : popups)
        if (popup->getId() == id)
            return popup.get();
    return nullptr;
}

void QFPopupStackView::showPopups()
{
    if (getParentComponent() == nullptr || popups.empty())
        return;

    resized();
    setVisible (true);
    // Above every overlay of the editor, also those added after the view.
    toFront (false);
    // The focus can only be taken once the editor is on screen; showing it calls this again.
    if (isShowing())
        getTopPopup()->grabKeyboardFocus();
}

void QFPopupStackView::parentHierarchyChanged()
{
    showPopups();
}

void QFPopupStackView::addPopup (const QFPopupController::Message& message)
{
    popups.push_back (std::make_unique<QFPopupComponent> (controller, message, buttonLook));
    addAndMakeVisible (*popups.back());
    popups.back()->setBounds (getPopupArea (getWidth(), getHeight()));
}

void QFPopupStackView::popupAdded (const QFPopupController::Message& message)
{
    addPopup (message);
    showPopups();
}

void QFPopupStackView::popupTextChanged (const QFPopupController::Message& message)
{
    if (auto* popup = findPopup (message.id))
        popup->setBoxText (message.text);
}

void QFPopupStackView::popupRemoved (int id, bool answered)
{
    if (answered)
        repaint();

    const auto found =
        std::find_if (popups.begin(), popups.end(), [id] (const auto& popup) { return popup->getId() == id; });
    if (found == popups.end())
        return;

    // Keep the box alive until it is out of the list: this may run inside its own button's click.
    const std::unique_ptr<QFPopupComponent> removed = std::move (*found);
    popups.erase (found);
    removeChildComponent (removed.get());

    if (popups.empty())
    {
        if (answered && onAllClosed != nullptr)
            onAllClosed();
        setVisible (false);
    }
}

void QFPopupStackView::mouseDown (const juce::MouseEvent&)
{
    controller.pressOutside();
}

void QFPopupStackView::resized()
{
    const auto area = getPopupArea (getWidth(), getHeight());
    for (auto& popup : popups)
        popup->setBounds (area);
}

void QFPopupStackView::paint (juce::Graphics& g)
{
    const auto area = getPopupArea (getWidth(), getHeight());
    popupOutline.clear();
    popupOutline.addRoundedRectangle (area.toFloat(), 2.0f);

    // No shadow under the popups themselves: the inner 90 % of their area is left out.
    const int innerWidth = juce::roundToInt (area.getWidth() * 0.9);
    const int innerHeight = juce::roundToInt (area.getHeight() * 0.9);
    g.excludeClipRegion ({ area.getX() + (area.getWidth() - innerWidth) / 2,
                           area.getY() + (area.getHeight() - innerHeight) / 2, innerWidth, innerHeight });
    shadow.drawForPath (g, popupOutline);
}
