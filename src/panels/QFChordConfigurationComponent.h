#pragma once

#include "editor/QFComboBoxLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFHorizontalSliderLAF.h"
#include "editor/QFPentaSelector.h"
#include "editor/QFSlider.h"
#include "editor/QFTextButton.h"
#include "panels/QFSelectorTwo.h"
#include "performance/QFChordEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QFLayer;

/** Edits one layer's chord engine: chords on or off, key, scale, chord type, octave, inversion,
    velocity and strum offsets with the strum direction, and the bend glide with its amount. Every
    edit but the on/off switch records one undo step (a slider: one per drag). Refreshes come from
    the engine's notifications. Message thread only. */
class QFChordConfigurationComponent : public juce::Component, public QFChordEngine::Listener
{
public:
    static constexpr float bendOffAlpha = 0.5f;

    QFChordConfigurationComponent();
    ~QFChordConfigurationComponent() override;

    /** Listens to the engine (once) and refreshes. */
    void bind (QFLayer& layer, QFChordEngine& engine);
    /** Leaves the engine; nothing when unbound. */
    void unbind();
    bool isBound() const noexcept { return chordEngine != nullptr; }
    QFChordEngine* getChordEngine() const noexcept { return chordEngine; }

    /** Refreshes every control from the engine without notification. */
    void chordEngineChanged() override;
    void updateColours (juce::Colour layerColour);

    void paint (juce::Graphics& g) override;
    void resized() override;

    QFSelectorTwo chordsSwitch { { "CHORDS OFF", "CHORDS ON" } };
    juce::ComboBox keyBox, scaleBox, chordTypeBox;
    QFComboBoxLAF keyBoxLAF, scaleBoxLAF, chordTypeBoxLAF;
    QFPentaSelector octaveSelector, inversionSelector;
    QFHorizontalSliderLAF sliderLAF;
    QFSlider velocityOffsetSlider { "VELOCITY OFFSET", false };
    QFSlider strumOffsetSlider { "STRUM OFFSET", false };
    QFDrawableButton strumUpButton { juce::Colours::transparentBlack };
    QFDrawableButton strumDownButton { juce::Colours::transparentBlack };
    QFDrawableButton strumRandomButton { juce::Colours::transparentBlack };
    juce::Component strumTopBlocker, strumBottomBlocker;
    QFSlider bendSlider { "BEND", false };
    juce::Component bendBlocker;
    QFTextButton bendOnButton { juce::Colours::transparentBlack };
    QFTextButton bendOffButton { juce::Colours::transparentBlack };

private:
    void setUpBoxes();
    void setUpSliders();
    void setUpStrumButtons();
    void setUpBendButtons();
    void installHandlers();
    void installSliderHandlers (QFSlider& slider, void (QFChordEngine::*setter) (int));
    /** Records an undo step, then applies the edit; nothing while unbound. */
    void edit (const std::function<void (QFChordEngine&)>& change);
    void clickStrumButton (QFDrawableButton& button, int mode);
    void refreshStrumButtons (int mode);
    void refreshBend (bool bendEnabled);

    void layOutSliders (int& y, int& room);

    QFLayer* layer = nullptr;
    QFChordEngine* chordEngine = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFChordConfigurationComponent)
};
