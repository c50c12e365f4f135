#pragma once

#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"
#include "library/QFLibraryManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class QFManager;
class QFPresetList;
class QFTagSelectorPanel;

/** The "SAVE NEW PRESET" dialog: saves the live sound as a user preset under a typed name with
    three tags, into the selected pack when there is one. A name that a user preset or a pack
    preset already has asks before it is overwritten.

    The caller fills the name and the tags before it shows the dialog. Message thread only. */
class QFSavePresetPanel : public juce::Component
{
public:
    using Tags = QFLibraryManager::Tags;

    QFSavePresetPanel (QFManager& manager, QFPresetList* presetList, QFTagSelectorPanel* tagSelector);
    ~QFSavePresetPanel() override;

    /** SAVE: checks the typed name for a clash, then saves. */
    void saveClicked();
    void savePresetWithKey (const juce::String& presetKey);
    /** Each tag button shows the name of its tag ("-" for none). */
    void updateTagButtons();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Called after a successful save. */
    std::function<void()> onClose;
    /** What the close button does; whoever shows the dialog installs it. */
    std::function<void()> onCloseButtonClicked;

    juce::TextEditor nameEditor;
    std::array<QFTextButton, 3> tagButtons { QFTextButton (juce::Colours::transparentBlack),
                                             QFTextButton (juce::Colours::transparentBlack),
                                             QFTextButton (juce::Colours::transparentBlack) };
    Tags tags {};
    QFTextButton saveButton { juce::Colours::transparentBlack };
    QFDrawableButton diceButton { juce::Colours::transparentBlack };
    QFDrawableButton closeButton { juce::Colours::transparentBlack };

private:
    void setUpNameEditor();
    void setUpButtons();
    void chooseTag (size_t index);
    /** Asks before overwriting the preset of key; No returns to the name. */
    void confirmOverwrite (const juce::String& name, const juce::String& presetKey);

    QFManager& manager;
    QFLibraryManager& libraryManager;
    QFPresetList* presetList;
    QFTagSelectorPanel* tagSelector;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QFSavePresetPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSavePresetPanel)
};
