#pragma once

#include "core/QFConstants.h"
#include "panels/QFChordConfigurationComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class QFState;

/** The chords page: one chord configuration column per layer, side by side, each bound to its
    layer's chord engine. Message thread only. */
class QFChordsPanel : public juce::Component
{
public:
    static constexpr int numColumns = QFConstants::numLayers;
    static constexpr float insetPercent = 3.0f;
    static constexpr float separatorInsetPercent = 5.0f;

    QFChordsPanel();
    ~QFChordsPanel() override;

    /** Binds column i to the chord engine of the state's layer i (each registered once). */
    void bind (QFState& state);
    void unbind();
    /** Gives each column its layer's pack colour. */
    void updateColours();

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::array<std::unique_ptr<QFChordConfigurationComponent>, numColumns> columns;

private:
    QFState* state = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFChordsPanel)
};
