/*
 * Takes ownership of the State, which must not be null: getState dereferences it.
 */
#include "effects/QFEffectBase.h"

QFEffectBase::QFEffectBase (QFPlayhead* playheadRecord, std::unique_ptr<QFEffectStateBase> ownState)
    : playhead (playheadRecord), state (std::move (ownState))
{
    jassert (state != nullptr);
}

QFEffectBase::~QFEffectBase() = default;
