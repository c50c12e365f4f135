#include "effects/QFEffectFactory.h"

#include "effects/QFEmpty.h"
#include "effects/QFNoise.h"

#include <array>

namespace
{
std::array<QFEffectFactory::Builder, numEffectTypes>& testBuilders()
{
    static std::array<QFEffectFactory::Builder, numEffectTypes> builders {};
    return builders;
}

bool isKnownType (QFEffectType type)
{
    return (int) type < numEffectTypes;
}
} // namespace

QFEffectFactory::Builder QFEffectFactory::getBuilder (QFEffectType type)
{
    if (isKnownType (type))
        if (const auto replaced = testBuilders()[(size_t) type]; replaced.createState != nullptr)
            return replaced;

    switch (type)
    {
        // One line per effect type as its classes join the program, for example:
        // case QFEffectType::reverb: return builderOf<QFEffects::QFReverb>();
        case QFEffectType::noise: return builderOf<QFEffects::QFNoise>();
        case QFEffectType::empty:
        default:
            return builderOf<QFEffects::QFEmpty>();
    }
}

QFEffectFactory::ScopedBuilderForTesting::ScopedBuilderForTesting (QFEffectType typeToReplace, Builder builder)
    : type (typeToReplace), previous (testBuilders()[(size_t) typeToReplace])
{
    jassert (isKnownType (type));
    testBuilders()[(size_t) type] = builder;
}

QFEffectFactory::ScopedBuilderForTesting::~ScopedBuilderForTesting()
{
    testBuilders()[(size_t) type] = previous;
}
