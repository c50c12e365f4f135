#pragma once

#include "model/QFLayer.h"
#include "panels/QFMidiWheelLAF.h"
#include "processor/QFManager.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "soundeditor/QFKeyboard.h"
#include "soundeditor/QFKeyboardMPE.h"

#include <memory>

class QFState;

/** The strip under the layer strips: pitch and modulation wheels at the left, the on-screen
    keyboard (plain or MPE, following the process-wide MPE setting) over the rest, and one line per
    layer over the keys its sounds are mapped to. The wheels send through the MIDI manager and
    follow the wheel values that arrive from MIDI input; a released pitch wheel springs back to the
    centre, drawn at each value it sends. Message thread only. */
class QFKeyboardMPEComponent : public juce::Component,
                               public QFMidiManager::Listener,
                               public QFLayer::Listener,
                               public QFEditorState::Listener,
                               public QFManager::Listener,
                               public juce::Timer
{
public:
    static constexpr int pitchMaximum = 16383;
    static constexpr int pitchCentre = QFMidiManager::centrePitchWheel;
    static constexpr int modMaximum = 127;
    static constexpr int springBackIntervalMs = 8;
    static constexpr int plainKeyboardLastKey = 119;
    static constexpr int mpeKeyboardLastKey = 120;
    static constexpr float pitchTrackXPercent = 58.3f;
    static constexpr float keyWidthPercentOfWidth = 1.353f;
    static constexpr float wheelWidthPercentOfWidth = 2.5f;
    static constexpr float wheelMarginPercentOfHeight = 17.0f;
    static constexpr float wheelLiftPercentOfHeight = 5.8f;
    static constexpr float mapLinesTopPercent = 6.16f;
    static constexpr float mapLinesAreaPercent = 65.3f;
    static constexpr float mapLineThicknessShare = 0.4f;
    static constexpr const char* modWheelId = "MODULATION WHEEL";

    explicit QFKeyboardMPEComponent (QFManager& manager);
    ~QFKeyboardMPEComponent() override;

    /** Shows the state's layers' mapped keys and follows their sound lists. */
    void bind (QFState& state);
    /** Leaves the layers' listener lists and forgets the state. */
    void unbind();
    QFState* getState() const noexcept { return state; }

    void pitchWheelMoved (int value) override;
    void modWheelMoved (int value) override;
    void soundListChanged() override;
    void mapLinesChanged (bool on) override;
    void mpeEnabledChanged() override;

    /** One spring-back step of the released pitch wheel. */
    void timerCallback() override;

    /** Whether the MPE keyboard is the one shown. */
    bool isShowingMpeKeyboard() const { return mpeKeyboard->isVisible(); }
    /** The keys [low, high] a line spans for a layer whose sounds reach [lo, hi), on a keyboard of
        that range; empty when nothing is drawn. */
    static juce::Range<int> mapLineKeys (int lo, int hi, int rangeStart, int rangeEnd);

    void paint (juce::Graphics& g) override;
    void resized() override;

    int springBackValue = pitchCentre;
    int springBackStep = 500;

    QFMidiWheelLAF pitchWheelLookAndFeel;
    QFMidiWheelLAF modWheelLookAndFeel;
    std::unique_ptr<juce::Slider> pitchWheel;
    std::unique_ptr<juce::Slider> modWheel;
    std::unique_ptr<QFKeyboard> keyboard;
    std::unique_ptr<QFKeyboardMPE> mpeKeyboard;

private:
    void showKeyboardForSetting();
    void pitchWheelReleased();
    void paintMapLine (juce::Graphics& g, int layerIndex, int top, int pitch);
    juce::KeyboardComponentBase& shownKeyboard() const;

    QFManager& manager;
    QFState* state = nullptr;
    QFMidiManager& midiManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFKeyboardMPEComponent)
};
