/*
 * Backs the reverb kit's C calls with a QFReverbNetwork held inside the instance, so that null
 * pointers become calls that do nothing and a failed allocation becomes a null instance.
 */
#include "platform/QFReverbKit.h"

#include "platform/QFReverbNetwork.h"

#include <new>

struct QFReverbKitInstance
{
    explicit QFReverbKitInstance (double sampleRate) : network (sampleRate) {}

    QFReverbNetwork network;
};

extern "C"
{
    QFReverbKitInstance* qrevCreate (float sampleRate)
    {
        try
        {
            // The network fills its delay buffers in its constructor, so running out of memory
            // there also arrives as bad_alloc and is turned into null before it can cross the C
            // boundary.
            return new QFReverbKitInstance ((double) sampleRate);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }

    void qrevSetParameters (QFReverbKitInstance* instance, const float* parameters)
    {
        if (instance == nullptr || parameters == nullptr)
            return;

        // Positional: the block's order must match the field order of Settings.
        instance->network.setSettings ({ parameters[0], parameters[1], parameters[2], parameters[3], parameters[4] });
    }

    void qrevProcess (QFReverbKitInstance* instance, const float* const* inputs, float* const* outputs, int numSamples)
    {
        if (instance == nullptr || inputs == nullptr || outputs == nullptr)
            return;

        instance->network.process (inputs[0], inputs[1], outputs[0], outputs[1], numSamples);
    }

    void qrevReset (QFReverbKitInstance* instance)
    {
        if (instance != nullptr)
            instance->network.reset();
    }

    void qrevDestroy (QFReverbKitInstance* instance)
    {
        delete instance;
    }
}
