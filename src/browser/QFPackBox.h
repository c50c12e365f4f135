#pragma once

#include "browser/QFColourSelectorComponent.h"
#include "browser/QFSliderBoxLAF.h"
#include "editor/QFDefaultLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"

#include <array>
#include <memory>

class QFManager;
class QFLibraryManager;

/** The pack editor of the library page. Collapsed it is a header with the selected pack's name,
    author and description and an "EDIT" button; editing it grows to the full height with fields
    for the texts, a cover chooser, seven colour rows, the panel opacity, "CANCEL" and "SAVE".

    The form edits the library's copy of the pack (the cached pack) and announces every change, so
    the editor shows it at once; "SAVE" commits the copy, every other way out discards it.
    Message thread only. */
class QFPackBox : public juce::Component
{
public:
    class TextEditorLAF;

    explicit QFPackBox (QFManager& manager);
    ~QFPackBox() override;

    /** Enters editing (a new pack with createNewPack or without a selected pack, else a copy of the
        selected one) or leaves it, discarding the copy. */
    void setEditing (bool shouldEdit, bool createNewPack);
    /** "SAVE": writes the texts into the copy and commits it to the selected pack or a new one. */
    void commit();
    /** "CANCEL": a new pack's box hides itself; either way editing ends without a change. */
    void cancel();
    void chooseCoverImage();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** The row of a colour destination (0-6). */
    QFColourSelectorComponent& getColourRow (juce::uint8 destination);

    int expandedHeight = 0;
    std::unique_ptr<TextEditorLAF> textEditorLAF;
    QFManager& manager;
    QFLibraryManager& libraryManager;
    bool editing = false;
    bool creatingNewPack = false;
    int collapsedHeight = 0;

    std::unique_ptr<QFTextButton> editButton;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::TextEditor> authorEditor;
    std::unique_ptr<juce::TextEditor> descriptionEditor;
    std::unique_ptr<QFDrawableButton> randomNameButton;
    std::unique_ptr<QFTextButton> coverSearchButton;
    std::unique_ptr<QFTextButton> coverRemoveButton;
    std::array<std::unique_ptr<QFColourSelectorComponent>, 4> layerColourSelectors;
    std::unique_ptr<QFColourSelectorComponent> panelTopSelector;
    std::unique_ptr<QFColourSelectorComponent> panelBottomSelector;
    std::unique_ptr<QFColourSelectorComponent> buttonColourSelector;
    QFSliderBoxLAF sliderBoxLAF;
    std::unique_ptr<juce::Slider> opacitySlider;
    std::unique_ptr<QFTextButton> cancelButton;
    std::unique_ptr<QFTextButton> saveButton;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastCoverFolder;

    /** Runs the cover dialog (title, start folder) and hands its first chosen file on; a test may
        run its own. */
    std::function<void (const juce::String&, const juce::File&, std::function<void (const juce::File&)>)> launchChooser;

private:
    void setUpHeader();
    void setUpTextEditor (juce::TextEditor& editor);
    void setUpCoverButtons();
    void setUpColourRows();
    void setUpOpacitySlider();
    void setUpFooter();
    std::unique_ptr<QFColourSelectorComponent> makeColourRow (juce::uint8 destination, const juce::String& title);
    void fillFromCachedPack();
    void updateSaveButton();
    bool hasExistingSelectedPack() const;
    void coverChosen (const juce::File& file);

    void layOutHeader (int margin, int innerWidth);
    void layOutLowerPart (int margin, int innerWidth);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFPackBox)
};
