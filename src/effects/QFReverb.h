#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFTabledEffectState.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterSet.h"

#include <array>
#include <memory>
#include <vector>

struct QFReverbKitInstance;

namespace QFEffects
{
/** Effect type REVERB: runs the reverberation kit on a stereo buffer with one of four built-in
    rooms and a wet/dry amount. The kit mixes wet and dry itself. */
class QFReverb : public QFEffectBase
{
public:
    static constexpr int numPresets = 4;
    static constexpr int numPresetValues = 4;
    static constexpr float defaultDryWet = 0.1f;
    /** The kit's room values of each preset (size, damping, width, pre-delay), passed unchanged. */
    static const std::array<std::array<float, numPresetValues>, numPresets> presets;

    struct Parameters : QFParameterSet<Parameters>
    {
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const QFParameterTable fields {
                // A preset number outside 0..3 in a document selects preset 0.
                QFParameterField { &Parameters::preset,
                                   { "PRESET_SELECTED", Form::choice, 0.0f, numPresets - 1, 0.0f },
                                   { 0, 1, 2, 3 } },
                QFParameterField { &Parameters::dryWet, { "DRY_WET", Form::decimal, 0.0f, 1.0f, defaultDryWet } },
            };
            return fields;
        }

        QFParameterEnum<int> preset = declared (&Parameters::preset);
        QFParameterRangedNorm<float> dryWet = declared (&Parameters::dryWet);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::reverb)) {}
        juce::String getName() const override { return "Reverb"; }
        QFEffectType getType() const override { return QFEffectType::reverb; }
    };

    explicit QFReverb (QFPlayhead* playhead);
    ~QFReverb() override;

    State& getReverbState() { return static_cast<State&> (getState()); }

    /** Replaces the kit instance with a new one for sampleRate and sizes the scratch memory that a
        mono buffer needs. */
    void prepare (double sampleRate, int blockSize) override;
    /** Destroys the kit instance: from then on the audio passes unchanged. */
    void release() override;
    /** Clears the reverberation tails. */
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    bool hasKitInstance() const noexcept { return kit != nullptr; }

private:
    std::array<float, 1 + numPresetValues> currentKitParameters();
    void processWithSilentStandIns (std::array<float*, 2> channels, int numSamples);

    struct KitDestroyer
    {
        void operator() (QFReverbKitInstance* instance) const noexcept;
    };

    std::unique_ptr<QFReverbKitInstance, KitDestroyer> kit;
    // Stand-ins for a missing channel of a mono buffer, sized in prepare so processing never allocates.
    std::vector<float> scratchLeft, scratchRight;
};
} // namespace QFEffects
