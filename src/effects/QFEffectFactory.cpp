/*
 * Maps each effect type to the class that implements it, once as a pair of creation functions and
 * once as its parameter table. Both switches end in the empty effect, so a number outside the
 * types still gives a builder and an empty list of declarations. getBuilder asks a replacement
 * table first, which the scoped test class fills and restores; getDeclarations does not look at
 * it. A new type needs a case in both switches, or it builds as the empty effect.
 */
#include "effects/QFEffectFactory.h"

#include "effects/QFChorus.h"
#include "effects/QFCompressor.h"
#include "effects/QFDelay.h"
#include "effects/QFDistortion.h"
#include "effects/QFEmpty.h"
#include "effects/QFEqualiser.h"
#include "effects/QFFilter.h"
#include "effects/QFLimiter.h"
#include "effects/QFLoFi.h"
#include "effects/QFNoise.h"
#include "effects/QFPhaser.h"
#include "effects/QFReverb.h"

#include <array>

namespace
{
// Held in a function so that it is created on first use. Its entries start with null function
// pointers, which getBuilder takes as "not replaced".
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
    // The range test comes first because the table has no entry for a foreign number. createState
    // alone marks an entry as replaced, so a builder with only createInstance set is ignored.
    if (isKnownType (type))
        if (const auto replaced = testBuilders()[(size_t) type]; replaced.createState != nullptr)
            return replaced;

    switch (type)
    {
        case QFEffectType::reverb:
            return builderOf<QFEffects::QFReverb>();
        case QFEffectType::delay:
            return builderOf<QFEffects::QFDelay>();
        case QFEffectType::eq:
            return builderOf<QFEffects::QFEqualiser>();
        case QFEffectType::filter:
            return builderOf<QFEffects::QFFilter>();
        case QFEffectType::distortion:
            return builderOf<QFEffects::QFDistortion>();
        case QFEffectType::chorus:
            return builderOf<QFEffects::QFChorus>();
        case QFEffectType::phaser:
            return builderOf<QFEffects::QFPhaser>();
        case QFEffectType::lofi:
            return builderOf<QFEffects::QFLoFi>();
        case QFEffectType::compressor:
            return builderOf<QFEffects::QFCompressor>();
        case QFEffectType::limiter:
            return builderOf<QFEffects::QFLimiter>();
        case QFEffectType::noise:
            return builderOf<QFEffects::QFNoise>();
        case QFEffectType::empty:
        default:
            return builderOf<QFEffects::QFEmpty>();
    }
}

std::span<const QFParameterDeclaration> QFEffectFactory::getDeclarations (QFEffectType type)
{
    using namespace QFEffects;
    switch (type)
    {
        case QFEffectType::reverb:
            return QFReverb::Parameters::table().getDeclarations();
        case QFEffectType::delay:
            return QFDelay::Parameters::table().getDeclarations();
        case QFEffectType::eq:
            return QFEqualiser::Parameters::table().getDeclarations();
        case QFEffectType::filter:
            return QFFilter::Parameters::table().getDeclarations();
        case QFEffectType::distortion:
            return QFDistortion::Parameters::table().getDeclarations();
        case QFEffectType::chorus:
            return QFChorus::Parameters::table().getDeclarations();
        case QFEffectType::phaser:
            return QFPhaser::Parameters::table().getDeclarations();
        case QFEffectType::lofi:
            return QFLoFi::Parameters::table().getDeclarations();
        case QFEffectType::compressor:
            return QFCompressor::Parameters::table().getDeclarations();
        case QFEffectType::limiter:
            return QFLimiter::Parameters::table().getDeclarations();
        case QFEffectType::noise:
            return QFNoise::Parameters::table().getDeclarations();
        case QFEffectType::empty:
        default:
            // An empty span, so a loop over the declarations simply does not run.
            return {};
    }
}

// Saves the builder in force before the body replaces it. A second object for the same type saves
// the first one's builder, so nested objects must be destroyed in reverse order.
QFEffectFactory::ScopedBuilderForTesting::ScopedBuilderForTesting (QFEffectType typeToReplace, Builder builder)
    : type (typeToReplace), previous (testBuilders()[(size_t) typeToReplace])
{
    jassert (isKnownType (type));
    testBuilders()[(size_t) type] = builder;
}

QFEffectFactory::ScopedBuilderForTesting::~ScopedBuilderForTesting()
{
    // Without an earlier replacement this stores null pointers again, which sends getBuilder back
    // to its switch.
    testBuilders()[(size_t) type] = previous;
}
