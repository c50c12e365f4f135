#pragma once

#include "browser/QFScrollBarLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"
#include "model/QFModulationManager.h"
#include "panels/QFModulationRangeSliderLAF.h"

#include <functional>
#include <memory>
#include <vector>

class QFState;

/** Every modulation routing of the bound state, one row each (plain links, then MPE links), each
    editable in place: range, invert, bypass, reset and delete. */
class QFModulationList : public juce::Component, private QFModulationManager::Listener
{
public:
    class ModulationsListModel : public juce::ListBoxModel
    {
    public:
        explicit ModulationsListModel (QFModulationList& list) : owner (&list) {}
        int getNumRows() override;
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;

    private:
        QFModulationList* owner;
    };

    /** One routing's row; it writes the routing's settings straight into the link's state. */
    class ModulationsListItem : public juce::Component, private juce::Timer
    {
    public:
        static constexpr int timerIntervalMs = 40;
        static constexpr float bypassedOpacity = 0.3f;

        ModulationsListItem();
        ~ModulationsListItem() override;

        /** Shows the link, its range in the given colour, and connects the controls to its
            settings; the live values are read through the manager. */
        void fill (const QFModulationManager::LinkView& link, QFModulationManager& manager, juce::Colour rangeColour);
        void setRangeColour (juce::Colour colour);
        void setBypassed (bool shouldBeBypassed);
        bool isShownBypassed() const noexcept { return isBypassed; }

        void paint (juce::Graphics& g) override;
        void resized() override;

        QFModulationRangeSliderLAF rangeLAF;
        std::unique_ptr<juce::Label> nameLabel;
        std::unique_ptr<juce::Slider> rangeSlider;
        std::unique_ptr<QFTextButton> invertToggle, resetRangeButton, bypassToggle;
        std::unique_ptr<QFDrawableButton> deleteButton;

    private:
        void timerCallback() override { rangeSlider->repaint(); }
        void connectControls (QFModulationManager& manager, const QFModulationDestDescriptor& destination);

        bool isBypassed = false;
        std::function<std::vector<float>()> currentValues;
        // Shared with the link, so the controls stay valid when the audio thread replaces the link
        // before the list hears of it.
        std::shared_ptr<QFModulationState> settings;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationsListItem)
    };

    QFModulationList();
    ~QFModulationList() override;

    void bind (QFState& newState);
    void unbind();

    /** Gives the rows' ranges the current pack's colour, looked up through the list (a row that is
        being filled has no parent yet). */
    void updateColours();

    juce::ListBox& getListBox() noexcept { return *listBox; }
    /** The row component showing that row, or null. */
    ModulationsListItem* getRow (int row) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void modulationsChanged() override;
    juce::Colour findRangeColour() const;

    QFState* state = nullptr;
    std::unique_ptr<QFScrollBarLAF> scrollBarLAF;
    std::unique_ptr<ModulationsListModel> model;
    std::unique_ptr<juce::ListBox> listBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFModulationList)
};
