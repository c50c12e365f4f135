#pragma once

#include "effects/QFEffectBase.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRangedNorm.h"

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

    struct Parameters
    {
        QFParameterEnum<int> preset { { 0, 1, 2, 3 }, 0 };
        QFParameterRangedNorm<float> dryWet { defaultDryWet };
    };

    class State : public Parameters, public QFEffectStateBase
    {
    public:
        static constexpr const char* presetKey = "PRESET_SELECTED";
        static constexpr const char* dryWetKey = "DRY_WET";

        State();
        juce::String getName() const override { return "Reverb"; }
        QFEffectType getType() const override { return QFEffectType::reverb; }

        void saveToXml (juce::XmlElement& xml) const override;
        /** A preset number outside 0..3 selects preset 0. */
        void loadFromXml (const juce::XmlElement& xml) override;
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
