#pragma once

#include "browser/QFPresetList.h"

/** One preset of the list. Opening it preloads the preset's details and grows the row in a few
    timer steps; the row component shows them. Heights are percentages of the list's reference
    height. */
class QFPresetList::PresetItem : public juce::TreeViewItem, private juce::Timer
{
public:
    class PresetComponent;

    static constexpr int closedHeight = 8;
    static constexpr int openHeight = 48;
    static constexpr int heightStep = 8;
    static constexpr int animationIntervalMs = 20;

    /** Made selected (and, with wasOpen, open at full height, its details preloaded) when
        isSelected; nothing else in the tree is touched. */
    PresetItem (QFPresetList& list, const juce::String& presetKey, bool isSelected, bool wasOpen,
                bool inFavouritesFolder, bool shaded);
    ~PresetItem() override;

    bool mightContainSubItems() override { return true; }
    bool canBeSelected() const override { return true; }
    juce::String getUniqueName() const override { return presetKey; }
    int getItemWidth() const override;
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemOpennessChanged (bool isNowOpen) override;

    QFPresetList& getList() const noexcept { return list; }
    bool isAnimating() const { return isTimerRunning(); }

    const juce::String presetKey;
    const juce::String displayName;
    bool isLoaded = false;
    bool isFavourite = false;
    const bool shaded;
    int currentHeight = closedHeight;
    int targetHeight = closedHeight;
    /** Set by the row component: told when the item opens or closes. */
    std::function<void (bool)> onOpennessChanged;

private:
    void timerCallback() override;
    void closeOtherRows();

    QFPresetList& list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItem)
};
