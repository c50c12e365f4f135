/*
 * Builds effects that carry the parameters of a chosen type but process nothing, and puts one into
 * a slot of a stack. The factory hands out the fake only during that call, while the stack makes
 * its own type change.
 */
#include "support/StandInEffects.h"

#include "core/QFEffectVocabulary.h"

namespace testsupport
{
FakeEffectState::FakeEffectState (QFEffectType effectType) : type (effectType)
{
    const auto& ids = QFEffectVocabulary::effectParameterIds (type);
    for (int index = 0; index < ids.size(); ++index)
    {
        parameters.push_back (std::make_unique<QFParameter> (0.5f));
        addEntry (*parameters.back(), ids, index);
    }
    finishEntries();
}

namespace
{
template <int typeNumber>
QFEffectFactory::Builder fakeBuilder()
{
    return { []() -> std::unique_ptr<QFEffectStateBase>
             { return std::make_unique<FakeEffectState> ((QFEffectType) typeNumber); },
             [] (QFPlayhead*) -> std::unique_ptr<QFEffectBase>
             { return std::make_unique<FakeEffect> ((QFEffectType) typeNumber); } };
}

template <int... typeNumbers>
QFEffectFactory::Builder fakeBuilderFor (QFEffectType type, std::integer_sequence<int, typeNumbers...>)
{
    // Turns a run-time type into a compile-time one: entry n builds type n, so the type's number
    // must lie from 0 to numEffectTypes - 1.
    const QFEffectFactory::Builder builders[] = { fakeBuilder<typeNumbers>()... };
    return builders[(size_t) type];
}
} // namespace

void putFakeEffect (qfl::CheckedMutex& stateLock, QFEffectsStack& stack, int slot, QFEffectType type)
{
    const QFEffectFactory::ScopedBuilderForTesting fake (
        type, fakeBuilderFor (type, std::make_integer_sequence<int, numEffectTypes>()));
    const std::lock_guard<qfl::CheckedMutex> lock (stateLock);
    stack.setEffectType (slot, type);
}
} // namespace testsupport
