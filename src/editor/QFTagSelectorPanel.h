#pragma once

#include "editor/QFCachedDropShadow.h"
#include "editor/QFTextButton.h"

#include "core/QFColours.h"
#include <array>
#include <functional>
#include <memory>

/** Lets the user choose the tags of a preset on a sheet of genre and category buttons in the
    middle of the editor: up to three tags for a filter (multi-choice), or one tag for one tag
    slot of a preset (single choice, which closes as soon as the tag is chosen). Tag codes are the
    library's: 0 none, 1..67 a genre, 128 + k the sound category k.

    The panel is a button as large as the editor: a click anywhere on it outside the tag buttons
    closes it without calling anything. */
class QFTagSelectorPanel : public juce::Button
{
public:
    using Tags = std::array<juce::uint8, 3>;

    static constexpr int numGenreButtons = 68;
    static constexpr int numCategoryButtons = 14;
    static constexpr int columns = 7;
    static constexpr int genreRows = 10;
    static constexpr int categoryRows = 2;

    QFTagSelectorPanel();
    ~QFTagSelectorPanel() override;

    /** Opens the panel for a filter: choosing adds or removes a tag, up to three, and every
        change is reported through onTagsChanged. */
    void openMultiChoice (const Tags& tags, std::function<void (const Tags&)> onChange);
    /** Opens the panel to choose one tag, starting with code lit: the choice is reported through
        onTagSelected and closes the panel. The "-" button chooses 0. */
    void openSingleChoice (juce::uint8 code, std::function<void (juce::uint8)> onSelected);

    /** Lights the buttons of the given codes instead of the current ones (only the first one in
        single-choice mode), stores them, lays the panel out and shows it. Codes that name no tag
        light nothing. */
    void showTags (const Tags& tags);

    /** The selection rule of a press on the tag button of code. */
    void toggleTag (juce::uint8 code);

    /** The tag button of a code; null for a code that names no tag. */
    QFTextButton* getButtonForTag (juce::uint8 code) const;

    const Tags& getTags() const noexcept { return tags; }
    bool isSingleChoice() const noexcept { return singleChoice; }
    juce::Rectangle<int> getPanelArea() const noexcept { return panelArea; }
    juce::Rectangle<int> getGenreArea() const noexcept { return genreArea; }
    juce::Rectangle<int> getCategoryArea() const noexcept { return categoryArea; }
    int getRowHeight() const noexcept { return rowHeight; }

    Tags tags {};
    bool singleChoice = false;
    std::function<void (juce::uint8)> onTagSelected;
    std::function<void (const Tags&)> onTagsChanged;
    /** The slot the next tag replaces while all three are taken; runs 0, 1, 2, 0, ... */
    juce::uint8 replaceIndex = 0;

    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void clicked() override;

private:
    std::unique_ptr<QFTextButton> makeTagButton (const juce::String& text, juce::uint8 code, bool category);
    void setTagLit (juce::uint8 code, bool lit);
    void toggleInMultiChoice (juce::uint8 code);
    void endSingleChoice (juce::uint8 code);
    void layOutCategories (juce::Rectangle<int> inner, int buttonWidth);
    void layOutGenres (int buttonWidth);
    void paintCloseMark (juce::Graphics& g, bool down);

    std::array<std::unique_ptr<QFTextButton>, numGenreButtons> genreButtons;
    std::array<std::unique_ptr<QFTextButton>, numCategoryButtons> categoryButtons;
    juce::Rectangle<int> panelArea, genreArea, categoryArea;
    int rowHeight = 0;
    QFCachedDropShadow shadow { juce::DropShadow (QFColours::dropShadow, 18, {}) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFTagSelectorPanel)
};
