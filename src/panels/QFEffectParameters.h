#pragma once

#include "core/QFEffectType.h"
#include "editor/QFFilterTypeSelector.h"
#include "editor/QFHorizontalSliderLAF.h"
#include "editor/QFHorizontalWithCentredThumbSliderLAF.h"
#include "editor/QFNoiseTypeSelector.h"
#include "editor/QFRizavoraInfo.h"
#include "soundeditor/QFMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class QFEffectsStack;
class QFModulationManager;
class QFParameter;

/** The parameter panel of an effects stack's selected slot: one set of controls per effect type
    (none for the empty effect), of which only the selected slot's set is visible.

    Every control edit is stored straight into the selected slot's common State (one relaxed
    atomic store, no lock, no notification) while the slot still holds the set's type; a gesture
    records one undo snapshot first. Every 33 ms the controls of modulated parameters get the
    current modulation values. Message thread only. */
class QFEffectParameters : public juce::Component, private juce::Timer
{
public:
    static constexpr float bypassedAlpha = 0.3f;
    /** The pack colour index of the master panel's controls. */
    static constexpr juce::uint8 masterColourIndex = 7;
    static constexpr int refreshIntervalMs = 33;
    static constexpr int presetRadioGroup = 20;

    using QFFilterTypeSelector = ::QFFilterTypeSelector;
    using QFNoiseTypeSelector = ::QFNoiseTypeSelector;
    using QFRizavoraInfo = ::QFRizavoraInfo;

    /** How a control's value reaches its parameter. */
    enum class ControlKind
    {
        slider,
        dryWet,
        toggle,
        preset,
        filterType,
        noiseType
    };

    /** Scalings between a control's value and its parameter's typed value. */
    enum class Scaling
    {
        none,
        noiseAttack, // writes v x 4
        noiseRelease // writes v x 9.99 + 0.01
    };

    /** One control of a set: its name, the index of its parameter in the State (-1 for none),
        whether the modulation refresh marks it, and a slider's range, skew mid-point (0: none),
        double-click value and unit type. */
    struct ControlRule
    {
        const char* name;
        ControlKind kind;
        int parameterIndex;
        bool marks;
        double min, max, interval, skewMid, doubleClick;
        int unit;
        Scaling scaling = Scaling::none;
        bool linear = false;
    };

    /** The controls of a type's set in the order of getControls. */
    static const std::vector<ControlRule>& getControlRules (QFEffectType type);

    QFEffectParameters();
    ~QFEffectParameters() override;

    /** layerIndex is 0..3 for a layer's stack, -1 for the master stack. */
    void bind (QFModulationManager& modulationManager, QFEffectsStack& effectsStack, int layerIndex);
    void unbind();

    /** Shows exactly the controls of that type (none for the empty effect) and lays them out. */
    void showEffectControls (juce::uint8 effectType);
    /** Refreshes the selected slot's controls from its State; nothing while unbound. */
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
    void timerCallback() override;

    void buildSet (QFEffectType type);
    std::unique_ptr<juce::Component> makeControl (QFEffectType type, int index);
    std::unique_ptr<juce::Component> makeSlider (QFEffectType type, int index);
    std::unique_ptr<juce::Component> makeToggle (QFEffectType type, int index);
    std::unique_ptr<juce::Component> makePresetButton (int index);
    std::unique_ptr<juce::Component> makeFilterTypeSelector();
    std::unique_ptr<juce::Component> makeNoiseTypeSelector();
    void setUpLooks();

    /** The parameter of the selected slot that a control of type's set writes, or null when the
        slot no longer holds that type. */
    QFParameter* findParameter (QFEffectType type, int parameterIndex) const;
    /** Stores a control value (before scaling) into its parameter; nothing on a type mismatch. */
    void writeControl (QFEffectType type, int index, double value);
    void writeFromButton (QFEffectType type, int index, bool recordSnapshot);
    void showParameter (QFEffectType type, int index, const QFParameter& parameter);
    void showDelayRows();
    void refreshModulation (juce::Component& control, const juce::String& parameterId);

    /** Every child of the set of a type: its controls and the compressor's meter or the credit box. */
    std::vector<juce::Component*> getSetChildren (QFEffectType type) const;
    juce::Component& control (QFEffectType type, int index) const { return *sets[(size_t) type][(size_t) index]; }

    void layOutRows (QFEffectType type);
    void layOutReverb();
    void layOutNoiseSelector (juce::Rectangle<int> row);

    QFModulationManager* modulationManager = nullptr;
    QFEffectsStack* effectsStack = nullptr;
    int layerIndex = -1;
    QFEffectType shownType = QFEffectType::empty;

    QFHorizontalSliderLAF sliderLookAndFeel;
    QFHorizontalSliderLAF eqLookAndFeel;
    QFHorizontalWithCentredThumbSliderLAF tuneLookAndFeel;
    QFHorizontalWithCentredThumbSliderLAF dryWetLookAndFeel;

    // Destroyed before the looks they use.
    std::array<std::vector<std::unique_ptr<juce::Component>>, numEffectTypes> sets;
    std::unique_ptr<QFMeter> compressorMeter;
    std::unique_ptr<QFRizavoraInfo> reverbCredit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEffectParameters)
};
