#pragma once

#include "editor/QFCachedDropShadow.h"
#include "editor/QFPlainButtonLAF.h"
#include "editor/QFPopupComponent.h"
#include "session/QFPopupController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QFColours.h"
#include <functional>
#include <memory>
#include <vector>

/** Shows an instance's open popups over the whole editor: the editor's topmost child, covering
    it, hidden while no popup is open. The popups share one area in the middle, the newest in
    front with the keyboard focus, over a soft shadow; around them the editor stays visible, and
    a press there answers the top popup as the controller decides.

    It mirrors the controller's stack, which outlives it: popups raised while no editor was open
    appear when the next view is built and shown. */
class QFPopupStackView : public juce::Component, private QFPopupController::Listener
{
public:
    static inline const juce::Colour shadowColour = QFColours::dropShadow;
    static constexpr int shadowRadius = 15;

    explicit QFPopupStackView (QFPopupController& controller);
    ~QFPopupStackView() override;

    /** Lays out the open popups, shows the view in front of its siblings and focuses the top
        popup. Nothing happens before the view has a parent or while no popup is open. */
    void showPopups();

    /** Called when a press of a popup's button closes the last open popup; the editor takes the
        keyboard focus back with it. Empty by default. */
    std::function<void()> onAllClosed;

    /** The area every popup takes, for the view's size. */
    static juce::Rectangle<int> getPopupArea (int width, int height);

    /** The boxes of the open popups, oldest first. */
    const std::vector<std::unique_ptr<QFPopupComponent>>& getPopups() const noexcept { return popups; }
    QFPopupComponent* getTopPopup() const noexcept { return popups.empty() ? nullptr : popups.back().get(); }
    QFPopupComponent* findPopup (int id) const;
    const QFCachedDropShadow& getShadow() const noexcept { return shadow; }

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    void popupAdded (const QFPopupController::Message& message) override;
    void popupTextChanged (const QFPopupController::Message& message) override;
    void popupRemoved (int id, bool answered) override;
    void addPopup (const QFPopupController::Message& message);

    QFPopupController& controller;
    QFPlainButtonLAF buttonLook;
    QFCachedDropShadow shadow { juce::DropShadow (juce::Colour (shadowColour), shadowRadius, {}) };
    juce::Path popupOutline;
    std::vector<std::unique_ptr<QFPopupComponent>> popups;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFPopupStackView)
};
