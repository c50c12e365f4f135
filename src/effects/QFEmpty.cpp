/*
 * Builds the pass-through effect by handing the base class its own State.
 */
#include "effects/QFEmpty.h"

namespace QFEffects
{
QFEmpty::QFEmpty (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}
} // namespace QFEffects
