#include "panels/QFEffectParameters.h"

#include "boundwidgets/QFManagerLookup.h"
#include "core/QFColours.h"
#include "editor/QFSlider.h"
#include "editor/QFTextButton.h"
#include "effects/QFEffectsStack.h"

namespace
{
constexpr int columns = 3;
constexpr size_t filterTypeIndex = 2;
constexpr size_t noiseTypeIndex = 0;
} // namespace

QFEffectParameters::QFEffectParameters()
{
    using T = QFEffectType;
    buildSet (T::reverb, { { "A", true }, { "B", true }, { "C", true }, { "Z", true }, { "DRY/WET", false } });
    buildSet (T::delay, { { "TIME LEFT", false },
                          { "RATE LEFT", false },
                          { "TIME RIGHT", false },
                          { "RATE RIGHT", false },
                          { "FEEDBACK", false },
                          { "SPREAD", false },
                          { "SYNC", true },
                          { "DRY/WET", false } });
    buildSet (T::filter, { { "FREQUENCY", false }, { "RESONANCE", false }, { "TYPE", true } });
    buildSet (T::distortion, { { "DRIVE", false }, { "DRY/WET", false } });
    buildSet (T::chorus, { { "RATE", false }, { "DEPTH", false }, { "DRY/WET", false } });
    buildSet (
        T::phaser,
        { { "RATE", false }, { "DEPTH", false }, { "FREQUENCY", false }, { "FEEDBACK", false }, { "DRY/WET", false } });
    buildSet (T::lofi, { { "NOISE", false }, { "BIT", false }, { "DRY/WET", false } });
    buildSet (T::compressor, { { "THRESHOLD", false },
                               { "RATIO", false },
                               { "ATTACK", false },
                               { "RELEASE", false },
                               { "DRY/WET", false } });
    buildSet (T::limiter,
              { { "THRESHOLD", false }, { "RELEASE", false }, { "COMPENSATE GAIN", true }, { "DRY/WET", false } });
    buildSet (T::eq, { { "", false },
                       { "HIGH GAIN", false },
                       { "", false },
                       { "MID GAIN", false },
                       { "", false },
                       { "LOW GAIN", false } });
    buildSet (T::noise, { { "TYPE", true },
                          { "VOLUME", false },
                          { "TUNE", false },
                          { "ATTACK", false },
                          { "DECAY", false },
                          { "SUSTAIN", false },
                          { "RELEASE", false } });

    replaceControl (T::filter, filterTypeIndex, std::make_unique<QFFilterTypeSelector>());
    replaceControl (T::noise, noiseTypeIndex, std::make_unique<QFNoiseTypeSelector>());

    compressorMeter = std::make_unique<QFMeter>();
    addChildComponent (*compressorMeter);
    reverbCredit = std::make_unique<QFRizavoraInfo>();
    addChildComponent (*reverbCredit);
}

QFEffectParameters::~QFEffectParameters()
{
    unbind();
}

void QFEffectParameters::buildSet (QFEffectType type, std::initializer_list<ControlLook> looks)
{
    auto& set = sets[(size_t) type];
    for (const auto& look : looks)
    {
        std::unique_ptr<juce::Component> control;
        if (look.button)
        {
            auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
            button->setButtonText (look.title);
            button->setClickingTogglesState (true);
            control = std::move (button);
        }
        else
        {
            auto slider = std::make_unique<QFSlider> (look.title, false);
            slider->setRange (0.0, 1.0, 0.001);
            control = std::move (slider);
        }
        addChildComponent (*control);
        set.push_back (std::move (control));
    }
}

void QFEffectParameters::replaceControl (QFEffectType type, size_t index, std::unique_ptr<juce::Component> control)
{
    auto& slot = sets[(size_t) type][index];
    removeChildComponent (slot.get());
    slot = std::move (control);
    addChildComponent (*slot);
}

QFEffectParameters::QFFilterTypeSelector& QFEffectParameters::getFilterTypeSelector() const
{
    return *static_cast<QFFilterTypeSelector*> (sets[(size_t) QFEffectType::filter][filterTypeIndex].get());
}

QFEffectParameters::QFNoiseTypeSelector& QFEffectParameters::getNoiseTypeSelector() const
{
    return *static_cast<QFNoiseTypeSelector*> (sets[(size_t) QFEffectType::noise][noiseTypeIndex].get());
}

std::vector<juce::Component*> QFEffectParameters::getControls (QFEffectType type) const
{
    std::vector<juce::Component*> controls;
    if ((size_t) type < sets.size())
        for (const auto& control : sets[(size_t) type])
            controls.push_back (control.get());
    return controls;
}

std::vector<juce::Component*> QFEffectParameters::getSetChildren (QFEffectType type) const
{
    auto children = getControls (type);
    if (type == QFEffectType::compressor)
        children.push_back (compressorMeter.get());
    if (type == QFEffectType::reverb)
        children.push_back (reverbCredit.get());
    return children;
}

void QFEffectParameters::bind (QFModulationManager& manager, QFEffectsStack& stack, int layer)
{
    modulationManager = &manager;
    effectsStack = &stack;
    layerIndex = layer;
}

void QFEffectParameters::unbind()
{
    modulationManager = nullptr;
    effectsStack = nullptr;
}

void QFEffectParameters::showEffectControls (juce::uint8 effectType)
{
    shownType = effectType < numEffectTypes ? (QFEffectType) effectType : QFEffectType::empty;
    for (int type = 0; type < numEffectTypes; ++type)
        for (auto* child : getSetChildren ((QFEffectType) type))
            child->setVisible (type == (int) shownType);
    resized();
}

void QFEffectParameters::updateView()
{
    if (effectsStack == nullptr)
        return;
    repaint();
}

void QFEffectParameters::setSlotBypassed (bool bypassed)
{
    if (effectsStack == nullptr)
        return;

    const auto type = effectsStack->getSlot (effectsStack->getSelectedSlot()).getType();
    for (auto* child : getSetChildren (type))
        child->setAlpha (bypassed ? bypassedAlpha : 1.0f);
}

void QFEffectParameters::updateColours()
{
    const auto index = layerIndex >= 0 ? (juce::uint8) layerIndex : masterColourIndex;
    const auto colour = findCurrentPackColour (*this, index);
    for (const auto& set : sets)
        for (const auto& control : set)
            if (auto* slider = dynamic_cast<juce::Slider*> (control.get()))
                slider->setColour (juce::Slider::thumbColourId, colour);

    auto& filterType = getFilterTypeSelector();
    filterType.highlightColour = colour;
    filterType.master = layerIndex < 0;
    for (int type = 0; type < QFFilterTypeSelector::numTypes; ++type)
        filterType.getButton (type).textColourOn = layerIndex < 0 ? QFColours::textEditorBackground : colour;
    filterType.repaint();
}

void QFEffectParameters::resized()
{
    const auto children = getSetChildren (shownType);
    if (children.empty())
        return;

    const int rows = ((int) children.size() + columns - 1) / columns;
    const int cellWidth = getWidth() / columns;
    const int cellHeight = std::min (getHeight() / std::max (rows, 1), getHeight() / 4);
    for (size_t i = 0; i < children.size(); ++i)
    {
        const int column = (int) i % columns;
        const int row = (int) i / columns;
        children[i]->setBounds (juce::Rectangle<int> (column * cellWidth, row * cellHeight, cellWidth, cellHeight)
                                    .reduced (cellWidth / 20, cellHeight / 8));
    }
}
