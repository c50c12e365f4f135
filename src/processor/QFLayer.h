#pragma once

#include "processor/QFParameterBool.h"
#include "processor/QFParameterEnum.h"
#include "processor/QFParameterRanged.h"
#include "processor/QFParameterRangedNorm.h"
#include "processor/QFSerializationMode.h"
#include "processor/QFVoiceMode.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class QFManager;
class QFModulationManager;
class QFXYPadEngine;
class QFLayerRenderer;
class QFEffectsStack;

/** One of the four layers of a state: its twelve parameters, its renderer and its effects stack.

    Least form (a parameter shell): the parameters, the renderer and the effects stack that the
    state drives. Sounds, round robin, the chord engine, the arpeggiator, the stored "L" element
    and the listeners come with the layer's own issue. */
class QFLayer
{
public:
    static constexpr int liveMode = 1;
    static constexpr int previewMode = 0;

    QFLayer (int index, QFManager& manager, QFModulationManager* modulationManager, QFXYPadEngine* xyPad, int mode);
    ~QFLayer();

    /** Reads the layer's "L" element; this form keeps its defaults. */
    void loadFromXml (const juce::XmlElement& layerElement, const juce::String& groupName);
    /** Writes the layer's "L" element; this form writes nothing into it. */
    void saveToXml (juce::XmlElement& layerElement, QFSerializationMode mode) const;

    int getIndex() const noexcept { return index; }
    int getMode() const noexcept { return mode; }
    QFManager& getManager() const noexcept { return *manager; }
    QFLayerRenderer& getRenderer() noexcept { return *renderer; }
    QFEffectsStack& getEffects() noexcept { return *effects; }

    QFParameterBool enabled { true };
    QFParameterBool solo { false };
    QFParameterBool linked { false };
    QFParameterEnum<QFVoiceMode> voiceMode { { QFVoiceMode::mono, QFVoiceMode::legato, QFVoiceMode::poly }, 2 };
    QFParameterRangedNorm<float> glide { 0.0f };
    QFParameterRanged<int> transpose { 0.5f, -12, 12 };
    QFParameterEnum<int> octave { { 0, 1, 2, 3, 4 }, 2 };
    QFParameterRanged<float> fineTune { 0.5f, -100.0f, 100.0f };
    QFParameterRangedNorm<float> attack { 0.0f };
    QFParameterRangedNorm<float> decay { 0.2f };
    QFParameterRangedNorm<float> sustain { 1.0f };
    QFParameterRangedNorm<float> release { 0.1f };

    /** Written by the state on every sub-block, read by the layer's meter. */
    std::atomic<bool> mutedBySolo { false };
    bool touched = false;

private:
    const int index;
    QFManager* const manager;
    const int mode;
    std::unique_ptr<QFLayerRenderer> renderer;
    std::unique_ptr<QFEffectsStack> effects;

    JUCE_DECLARE_NON_COPYABLE (QFLayer)
};
