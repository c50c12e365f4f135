#include "engine/QFSamplerVoiceMPEBackendRepitching.h"

QFSamplerVoiceMPEBackendRepitching::QFSamplerVoiceMPEBackendRepitching (bool formantCompensation)
    : formant (formantCompensation)
{
}
