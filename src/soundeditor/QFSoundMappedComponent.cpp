#include "soundeditor/QFSoundMappedComponent.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"
#include "engine/QFSamplerSound.h"
#include "model/QFLayer.h"
#include "model/QFLayerSoundListOperations.h"

namespace
{
constexpr float fillAlpha = 0.35f;
constexpr float selectedFillAlpha = 0.8f;
constexpr float cornerSize = 2.0f;
constexpr float fontHeight = 11.0f;
} // namespace

QFSoundMappedComponent::QFSoundMappedComponent (QFManager& owner, QFLayer& soundLayer, QFSamplerSound& mappedSound)
    : manager (owner), layer (soundLayer), sound (mappedSound)
{
    juce::ignoreUnused (manager);
    setComponentID (componentID);
}

bool QFSoundMappedComponent::isSoundSelected() const
{
    return layer.getSoundListOperations().selection.count (&sound) != 0;
}

void QFSoundMappedComponent::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    const auto selected = isSoundSelected();
    g.setColour (QFColours::mappingBlue.withAlpha (selected ? selectedFillAlpha : fillAlpha));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (selected ? QFColours::text : QFColours::mappingBlue);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);

    const auto& entries = sound.entries;
    const auto index = (size_t) sound.selectedSample.load();
    if (index < entries.size() && getWidth() > 12 && getHeight() > 12)
    {
        g.setColour (selected ? QFColours::text : QFColours::textDimmed);
        g.setFont (QFFonts::getMediumFont (fontHeight, 0.1f));
        g.drawFittedText (entries[index].file.getFile().getFileNameWithoutExtension(), getLocalBounds().reduced (3),
                          juce::Justification::topLeft, 3, 1.0f);
    }
}

void QFSoundMappedComponent::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;
    auto& operations = layer.getSoundListOperations();
    if (event.mods.isShiftDown() || event.mods.isCtrlDown())
        operations.addToSelection (&sound);
    else if (! isSoundSelected())
        operations.selectOnly (&sound);
}
