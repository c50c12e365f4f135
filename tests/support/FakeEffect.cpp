#include "support/FakeEffect.h"

#include "core/QFEffectVocabulary.h"

namespace testsupport
{
FakeEffectState::FakeEffectState (QFEffectType effectType) : type (effectType)
{
    const auto& ids = QFEffectVocabulary::effectParameterIds (type);
    for (int index = 0; index < ids.size(); ++index)
    {
        parameters.push_back (std::make_unique<QFParameter> (0.5f));
        // The entry refers to the heap object, which stays put when the vector grows.
        addEntry (*parameters.back(), ids, index);
    }
    finishEntries();
}

void putFakeEffect (QFEffectsStack& stack, int slot, QFEffectType type)
{
    auto& content = stack.getSlot (slot);
    // Counted before the clear, so the slot ends up with as many instances as before.
    const auto numInstances = content.instances.size();

    content.instances.clear(); // before the State they are bound to
    content.state = std::make_unique<FakeEffectState> (type);
    for (size_t i = 0; i < numInstances; ++i)
    {
        content.instances.push_back (std::make_unique<FakeEffect> (type));
        content.instances.back()->bindToCommonState (*content.state);
    }
}
} // namespace testsupport
