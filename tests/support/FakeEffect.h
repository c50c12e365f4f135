#pragma once

#include "core/qfl/CheckedMutex.h"
#include "effects/QFEffectBase.h"
#include "effects/QFEffectFactory.h"
#include "effects/QFEffectsStack.h"
#include "parameters/QFParameter.h"

#include <memory>
#include <vector>

namespace testsupport
{
/** Stand-ins for the effect types that the stack cannot build yet: a State that carries the real
    parameter ids (and hashes) of its type, and an instance that does nothing. */
struct FakeEffectParameters
{
    // A base before QFEffectStateBase, so the parameters outlive the bindings that point at them.
    std::vector<std::unique_ptr<QFParameter>> parameters;
};

class FakeEffectState : public FakeEffectParameters, public QFEffectStateBase
{
public:
    explicit FakeEffectState (QFEffectType type);

    juce::String getName() const override { return "Fake"; }
    QFEffectType getType() const override { return type; }

private:
    const QFEffectType type;
};

class FakeEffect : public QFEffectBase
{
public:
    explicit FakeEffect (QFEffectType type) : QFEffectBase (nullptr, std::make_unique<FakeEffectState> (type)) {}

    void prepare (double, int) override {}
    void release() override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

/** Sets a slot to a fake effect of the type through the stack's own type change, holding the
    owning state's lock as the stack's callers must. */
void putFakeEffect (qfl::CheckedMutex& stateLock, QFEffectsStack& stack, int slot, QFEffectType type);
} // namespace testsupport
