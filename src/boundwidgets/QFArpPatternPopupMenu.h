#pragma once

#include "editor/QFDropDownMenu.h"
#include "editor/QFTextButton.h"
#include "library/QFArpsManager.h"

#include <memory>
#include <vector>

class QFManager;

/** The drop-down list of arpeggiator patterns under the arpeggiator page's pattern bar (the
    anchor): every pattern of the arp pattern manager, in its order, with the current layer's
    pattern lit. A click on a row loads the pattern and closes the list; user patterns carry a
    delete button that removes the pattern at once and leaves the list open. A press outside the
    list box closes it, and so does Escape.

    It opens and closes with the manager's showPatternsPopup flag. */
class QFArpPatternPopupMenu : public QFDropDownMenu, private QFArpsManager::Listener
{
public:
    static constexpr int radioGroup = 34;
    static constexpr float rowFontPercent = 32.0f;
    static constexpr int deleteImageInsetPercent = 38;
    /** The delete button is this wide, percent of the row's height. */
    static constexpr int deleteWidthPercent = 150;
    /** The list box ends this far down the editor, percent of its height. */
    static constexpr float bottomPercent = 76.0f;
    /** Gap between the anchor and the list box, percent of the editor's height. */
    static constexpr float gapPercent = 0.5f;

    /** The rows: one text button per pattern, and a delete button on each user pattern's row. */
    class List : public juce::Component, private juce::AsyncUpdater
    {
    public:
        explicit List (QFArpPatternPopupMenu& menu);
        ~List() override;

        /** Rebuilds the rows from the manager's patterns. */
        void prepareToShow();

        const std::vector<std::unique_ptr<QFTextButton>>& getRows() const noexcept { return rows; }
        /** The delete button of each row; only those of user patterns are shown. */
        const std::vector<std::unique_ptr<QFDrawableButton>>& getDeleteButtons() const noexcept
        {
            return deleteButtons;
        }

        void resized() override;

    private:
        std::unique_ptr<QFTextButton> makeRow (const QFArpsManager::Entry& entry);
        std::unique_ptr<QFDrawableButton> makeDeleteButton (const QFArpsManager::Entry& entry);
        void handleAsyncUpdate() override;

        QFArpPatternPopupMenu& menu;
        std::vector<std::unique_ptr<QFTextButton>> rows;
        std::vector<std::unique_ptr<QFDrawableButton>> deleteButtons;
        /** Rows replaced while one of them was being clicked: deleted once the click is over. */
        std::vector<std::unique_ptr<juce::Component>> retired;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (List)
    };

    explicit QFArpPatternPopupMenu (QFManager& manager);
    ~QFArpPatternPopupMenu() override;

    int getSelectedRow() const noexcept { return selectedRow; }
    List& getList() noexcept { return list; }

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

protected:
    juce::Rectangle<float> getListBoxAreaFor (juce::Rectangle<int> anchorBounds) const override;
    /** Clears the manager's flag, which hides the list. */
    void closeList() override;

private:
    void showPatternsPopupChanged (bool shown, juce::Component* anchor) override;
    void patternListChanged() override;

    QFManager& manager;
    QFArpsManager& arpsManager;
    List list { *this };
    int selectedRow = 0;

    friend class List;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFArpPatternPopupMenu)
};
