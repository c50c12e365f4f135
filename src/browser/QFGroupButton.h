#pragma once

#include "browser/QFPresetComponent.h"

/** One layer of the open row: a play square that auditions the layer alone while pressed, and the
    layer's group name; dragged, it carries the layer's group and sounds to a layer strip (its
    component ID "Group" is what the strips accept). It shows the library manager's preloaded
    preset, which belongs to the one open row. */
class QFPresetList::PresetItem::PresetComponent::GroupButton : public juce::TextButton
{
public:
    static constexpr int longGroupIdLength = 30;

    GroupButton (PresetItem& item, juce::uint8 layer, QFLibraryManager& library);

    /** The label of a layer's group: "-" without one, the name (cut to 27 characters and ".." from
        a 30-character id on), and " (edit)" when the preset changed the group's sounds. */
    static juce::String getGroupLabel (const juce::String& groupId, bool edited);
    /** The group drag description: group id, edited flag, sounds as XML text. */
    static juce::var makeGroupDragDescription (const juce::String& groupId, bool edited,
                                               const juce::XmlElement& sounds);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    const juce::uint8 layer;
    bool isAuditioning = false;
    bool dragStarted = false;

private:
    bool isOverPlaySquare (const juce::MouseEvent& event) const { return event.x < getHeight(); }
    juce::Colour getAuditionColour() const;
    juce::String getLabel() const;
    juce::Image makeDragImage() const;

    PresetItem& item;
    QFLibraryManager& library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupButton)
};
