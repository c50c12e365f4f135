#pragma once

#include "browser/QFPresetItem.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"

#include <array>
#include <memory>

/** The visible row of one preset: preview, the name (renamed in place), edit, trash, favourite and
    open buttons, and, while the item is open, the preset's three tags and one group button per
    layer. Rows are the source of preset drags.

    A row lives only until the next rebuild of the list, so every action that rebuilds is posted
    or answered later, and nothing it hands out refers back to the row. */
class QFPresetList::PresetItem::PresetComponent : public juce::Component,
                                                  public QFLibraryManager::Listener,
                                                  private juce::Timer,
                                                  private juce::TextEditor::Listener
{
public:
    class GroupButton;

    static constexpr int longPressMs = 500;
    static constexpr int nameCharacterLimit = 44;
    static constexpr int dragKeyCharacterLimit = 32;

    explicit PresetComponent (PresetItem& item);
    ~PresetComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    void loadedPresetChanged (juce::String presetKey) override;
    void preloadedPresetChanged (juce::String presetKey) override;

    /** Shows the name editor over the name with the whole name selected. */
    void startRename();
    /** Takes the typed name (filtered and trimmed); an empty or unchanged name does nothing. */
    void commitRename();
    void cancelRename();

    /** The name as the row shows it: at most 44 characters, then "..". */
    static juce::String getShownName (const juce::String& displayName);
    /** A dragged key as the drag image shows it: without its first character, cut to 29 and ".."
        from 32 characters on. */
    static juce::String getDragText (const juce::String& presetKey);
    /** The drag image of the selected rows, one strip of the closed row height each. */
    static juce::Image makeDragImage (const juce::StringArray& presetKeys, int listWidth, int rowHeight);
    /** The row colour and the colour of the other kind of row. */
    juce::Colour getRowColour() const;
    juce::Colour getOtherRowColour() const;

    PresetItem& getItem() const noexcept { return item; }

    QFDrawableButton previewButton { juce::Colours::transparentBlack };
    juce::TextEditor nameEditor;
    QFDrawableButton editButton { juce::Colours::transparentBlack };
    QFDrawableButton favouriteButton { juce::Colours::transparentBlack };
    QFDrawableButton openButton { juce::Colours::transparentBlack };
    std::array<std::unique_ptr<QFTextButton>, 3> tagButtons;
    QFDrawableButton trashButton { juce::Colours::transparentBlack };
    std::array<std::unique_ptr<GroupButton>, QFLibraryManager::numLayers> groupButtons;

private:
    void setUpImageButton (QFDrawableButton& button, const juce::String& normal, const juce::String& on,
                           int insetPercent, bool toggles);
    void setUpTagButtons();
    void setUpNameEditor();
    void installCallbacks();
    void chooseTag (int index);
    void selectOnly();
    void selectOnPress (const juce::MouseEvent& event);
    void startPresetDrag();
    void finishPresetDrag (const juce::MouseEvent& event);
    void layOutFirstLine (int closedHeight);
    void layOutDetails (int closedHeight, int openPart);

    void timerCallback() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    PresetItem& item;
    QFPresetList& list;
    QFLibraryManager& library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponent)
};
