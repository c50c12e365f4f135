#pragma once

#include "core/QFEffectType.h"

/** The type of effect each slot of a state holds: what a destination on an effect parameter is
    checked against, so that a link never lands on another effect's parameter of the same hash. */
class QFEffectSlotTypes
{
public:
    virtual ~QFEffectSlotTypes() = default;

    /** Layer 0..3, slot 0..3. */
    virtual QFEffectType getLayerSlotType (int layer, int slot) const = 0;
    /** Slot 0..3 of the master section. */
    virtual QFEffectType getMasterSlotType (int slot) const = 0;
};
