#pragma once

#include "core/QFEffectType.h"
#include "editor/QFFilterTypeSelector.h"
#include "editor/QFNoiseTypeSelector.h"
#include "editor/QFRizavoraInfo.h"
#include "soundeditor/QFMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class QFEffectsStack;
class QFModulationManager;

/** The parameter panel of an effects stack's selected slot: one set of controls per effect type
    (none for the empty effect), of which only the selected slot's set is visible.

    This panel keeps the controls in place, titled and in a fixed order per type (getControls), so
    the editor can tell which parameter a control stands for; the controls do not yet read or
    write the slot's parameters. Message thread only. */
class QFEffectParameters : public juce::Component
{
public:
    static constexpr float bypassedAlpha = 0.3f;
    /** The pack colour index of the master panel's controls. */
    static constexpr juce::uint8 masterColourIndex = 7;

    using QFFilterTypeSelector = ::QFFilterTypeSelector;
    using QFNoiseTypeSelector = ::QFNoiseTypeSelector;
    using QFRizavoraInfo = ::QFRizavoraInfo;

    QFEffectParameters();
    ~QFEffectParameters() override;

    /** layerIndex is 0..3 for a layer's stack, -1 for the master stack. */
    void bind (QFModulationManager& modulationManager, QFEffectsStack& effectsStack, int layerIndex);
    void unbind();

    /** Shows exactly the controls of that type (none for the empty effect) and lays them out. */
    void showEffectControls (juce::uint8 effectType);
    /** Refreshes the visible controls from the selected slot; nothing while unbound. */
    void updateView();
    /** Dims the selected slot's controls while the slot is off; they stay operable. */
    void setSlotBypassed (bool bypassed);
    /** Gives the controls the pack colour of this panel's layer (white for the master). */
    void updateColours();

    QFEffectsStack* getEffectsStack() const noexcept { return effectsStack; }
    QFModulationManager* getModulationManager() const noexcept { return modulationManager; }
    int getLayerIndex() const noexcept { return layerIndex; }
    /** The type whose controls are shown. */
    QFEffectType getShownType() const noexcept { return shownType; }

    /** The controls of a type's set that stand for parameters, in their fixed order: reverb's
        four preset buttons and DRY/WET; delay's TIME LEFT, RATE LEFT, TIME RIGHT, RATE RIGHT,
        FEEDBACK, SPREAD, SYNC, DRY/WET; filter's FREQUENCY, RESONANCE, TYPE; distortion's DRIVE,
        DRY/WET; chorus' RATE, DEPTH, DRY/WET; phaser's RATE, DEPTH, FREQUENCY, FEEDBACK,
        DRY/WET; lo-fi's NOISE, BIT, DRY/WET; compressor's THRESHOLD, RATIO, ATTACK, RELEASE,
        DRY/WET; limiter's THRESHOLD, RELEASE, COMPENSATE GAIN, DRY/WET; the equaliser's
        frequency and gain of the high, mid and low bands; noise's TYPE, VOLUME, TUNE, ATTACK,
        DECAY, SUSTAIN, RELEASE. */
    std::vector<juce::Component*> getControls (QFEffectType type) const;

    /** The compressor's gain meter: part of its set, but no parameter; never bound. */
    QFMeter& getCompressorMeter() const noexcept { return *compressorMeter; }
    /** The reverb's credit box: part of its set, but no parameter. */
    QFRizavoraInfo& getReverbCredit() const noexcept { return *reverbCredit; }
    /** The filter set's TYPE control and the noise set's TYPE control. */
    QFFilterTypeSelector& getFilterTypeSelector() const;
    QFNoiseTypeSelector& getNoiseTypeSelector() const;

    void resized() override;

private:
    /** A control's title and whether it is a toggle button (else a slider). */
    struct ControlLook
    {
        const char* title;
        bool button;
    };

    void buildSet (QFEffectType type, std::initializer_list<ControlLook> looks);
    /** Puts the control in place of the set's control at that index. */
    void replaceControl (QFEffectType type, size_t index, std::unique_ptr<juce::Component> control);
    /** Every child of the set of a type: its controls and the compressor's meter. */
    std::vector<juce::Component*> getSetChildren (QFEffectType type) const;

    std::array<std::vector<std::unique_ptr<juce::Component>>, numEffectTypes> sets;
    std::unique_ptr<QFMeter> compressorMeter;
    std::unique_ptr<QFRizavoraInfo> reverbCredit;
    QFModulationManager* modulationManager = nullptr;
    QFEffectsStack* effectsStack = nullptr;
    int layerIndex = -1;
    QFEffectType shownType = QFEffectType::empty;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEffectParameters)
};
