#pragma once

#include "performance/QFModulationSource.h"
#include "processor/QFPlayhead.h"
#include "processor/QFSerializationMode.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class QFManager;

/** A low-frequency control source of the state: a periodic shape or a step sequence.

    Least form: the defaults and the free-running phase that the state drives once per sub-block;
    the shapes, tempo lock, retrigger and stored form come with the engine's own issue. */
class QFModulationEngine
{
public:
    static constexpr int numSteps = 32;
    static const std::array<float, numSteps> defaultStepValues;

    QFModulationEngine (QFManager& manager, juce::uint8 index);

    /** Recomputes the per-sample phase increment from the frequency and the play head's rate. */
    void prepare();

    /** Audio thread, once per render sub-block: advances by the buffer's length. */
    void process (juce::AudioBuffer<float>& subBlock);

    void saveToXml (juce::XmlElement& e) const;
    /** A null element changes nothing. */
    void loadFromXml (const juce::XmlElement* e, QFSerializationMode mode);

    juce::uint8 getIndex() const noexcept { return index; }
    double getPhase() const noexcept { return phase; }
    double getPhaseIncrement() const noexcept { return phaseIncrement; }

    int shape = 0;
    float frequency = 1.0f;
    QFLoopLength loopLength = QFLoopLength::fourBars;
    bool tempoSync;
    bool bypass = false;
    std::array<float, numSteps> stepValues = defaultStepValues;
    QFModulationSource output;

private:
    QFManager& manager;
    const juce::uint8 index;
    double phase = 0.0;
    double phaseIncrement = 0.0;
};
