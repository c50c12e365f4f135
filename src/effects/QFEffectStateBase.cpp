/*
 * Keeps an effect's parameter list and the connections that tie a processor's own State to the
 * common one of its slot. Entries come first, then finishEntries, and only then bindParametersTo,
 * whose first call creates and installs the connections and whose later calls reinstall them.
 */
#include "effects/QFEffectStateBase.h"

#include "parameters/QFParameter.h"

QFEffectStateBase::~QFEffectStateBase() = default;

juce::String QFEffectStateBase::getParameterName (int index) const
{
    return juce::isPositiveAndBelow (index, getParameterCount()) ? entries[(size_t) index].id : juce::String();
}

QFParameter* QFEffectStateBase::findParameter (juce::int64 hash) const noexcept
{
    for (const auto& entry : entries)
        if (entry.hash == hash)
            return entry.parameter;
    return nullptr;
}

void QFEffectStateBase::bindParametersTo (QFEffectStateBase& common)
{
    // An empty list means "not bound yet". A State without entries comes through here on every
    // call, with nothing to do.
    if (bindings.empty())
    {
        // Common and own State are of the same class, so their entries pair up by index.
        jassert (common.getParameterCount() == getParameterCount());
        const auto count = std::min (common.getParameterCount(), getParameterCount());
        for (int index = 0; index < count; ++index)
        {
            bindings.emplace_back (*common.entries[(size_t) index].parameter, *entries[(size_t) index].parameter);
            bindings.back().install();
        }
        return;
    }

    for (auto& binding : bindings)
        binding.install();
}

void QFEffectStateBase::addEntry (QFParameter& parameter, const QFEffectVocabulary::ParameterIdTable& table, int index)
{
    entries.push_back ({ &parameter, table.getId (index), table.getHash (index) });
}

void QFEffectStateBase::finishEntries()
{
    bindings.reserve (entries.size());
}
