#pragma once

#include "browser/QFLibraryPanel.h"

/** A navigator row of the library page: the three folders (Sounds, User, Favorites), which the
    tree selects, and the two action rows (Import Pack, Create Pack), which are buttons. The
    invisible root (id 16) owns the five rows. */
class QFLibraryPanel::BrowserItem : public juce::TreeViewItem
{
public:
    static constexpr juce::uint16 rootId = 16;
    static constexpr juce::uint16 importPackId = 3;
    static constexpr juce::uint16 createPackId = 4;

    /** The row button of the action rows, painted as the row. */
    class BrowserButton : public juce::Button
    {
    public:
        explicit BrowserButton (BrowserItem& row);
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        BrowserItem& row;
    };

    BrowserItem (QFLibraryPanel& page, juce::uint16 itemId, const juce::String& caption, const juce::String& offImage,
                 const juce::String& onImage);

    /** The five rows under the root, in their order. */
    void addNavigatorRows();

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override;
    bool canBeSelected() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;

    /** Paints the row for a given navigator width. */
    void paintRow (juce::Graphics& g, int navigatorWidth, int height, bool lit) const;

    QFLibraryPanel& page;
    const juce::uint16 itemId;
    const juce::String caption;
    juce::Drawable* const offImage;
    juce::Drawable* const onImage;
    bool isMouseOver = false;
};
