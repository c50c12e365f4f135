#pragma once

#include "effects/QFEffectBase.h"

namespace QFEffects
{
/** The content of a slot that holds no effect: the sound passes through unchanged. */
class QFEmpty : public QFEffectBase
{
public:
    class State : public QFEffectStateBase
    {
    public:
        juce::String getName() const override { return "Empty"; }
        QFEffectType getType() const override { return QFEffectType::empty; }
    };

    explicit QFEmpty (QFPlayhead* playhead);

    void bindToCommonState (QFEffectStateBase&) override {}
    void prepare (double, int) override {}
    void release() override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};
} // namespace QFEffects
