#pragma once

#include "core/QFEffectType.h"
#include "effects/QFEffectBase.h"
#include "parameters/QFParameterDeclaration.h"

#include <memory>
#include <span>

class QFPlayhead;

/** Makes the content of an effect slot for a type: the slot's new common State and its new
    instances. A type whose classes are not part of the program builds the empty effect. */
class QFEffectFactory
{
public:
    struct Builder
    {
        std::unique_ptr<QFEffectStateBase> (*createState)() = nullptr;
        std::unique_ptr<QFEffectBase> (*createInstance) (QFPlayhead* playhead) = nullptr;
    };

    /** The builder of a type; a number outside the types builds the empty effect. */
    static Builder getBuilder (QFEffectType type);

    /** The declarations of a type's parameters in entry order (none for the empty effect and a
        number outside the types): names, stored forms, ranges and defaults, for readers that hold
        no State of the type. Test builders do not replace them. */
    static std::span<const QFParameterDeclaration> getDeclarations (QFEffectType type);

    /** The builder of an effect class whose State is Effect::State. */
    template <typename Effect>
    static Builder builderOf()
    {
        return { []() -> std::unique_ptr<QFEffectStateBase> { return std::make_unique<typename Effect::State>(); },
                 [] (QFPlayhead* playhead) -> std::unique_ptr<QFEffectBase>
                 { return std::make_unique<Effect> (playhead); } };
    }

    /** Tests only: while it lives, the type builds with the given builder instead. Message thread. */
    class ScopedBuilderForTesting
    {
    public:
        ScopedBuilderForTesting (QFEffectType type, Builder builder);
        ~ScopedBuilderForTesting();

    private:
        const QFEffectType type;
        const Builder previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedBuilderForTesting)
    };
};
