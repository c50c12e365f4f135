#pragma once

#include "editor/QFDrawableButtonWithAlpha.h"
#include "editor/QFTextButton.h"
#include "library/QFArpsManager.h"

/** The arp page's pattern bar: previous, the shown layer's pattern name (opens the list), next,
    the list button and the save button. */
class QFArpPatternController : public juce::Component, private QFArpsManager::Listener
{
public:
    static constexpr int maxShownLength = 29;
    static constexpr int shortenedLength = 28;

    explicit QFArpPatternController (QFArpsManager& arpsManager);
    ~QFArpPatternController() override;

    /** "Pattern: Untitled" for no name; a name of 30 or more characters is cut to 28 and "..". */
    static juce::String patternNameText (const juce::String& name);

    void paint (juce::Graphics& g) override;
    void resized() override;

    QFDrawableButtonWithAlpha previousButton;
    QFDrawableButtonWithAlpha nextButton;
    QFDrawableButtonWithAlpha listButton;
    QFDrawableButtonWithAlpha saveButton;
    QFTextButton nameButton { juce::Colours::transparentBlack };

private:
    void showSaveArpPanelChanged (bool shown) override;
    void showPatternsPopupChanged (bool shown, juce::Component* anchor) override;
    void currentPatternChanged() override;
    void currentArpEnginePanelChanged (QFArpEnginesPanels) override { currentPatternChanged(); }
    void setUpImageButton (QFDrawableButtonWithAlpha& button, int insetPercent);

    QFArpsManager& arps;
};
