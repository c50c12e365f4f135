#include "core/QFProcessIdentity.h"

namespace QFProcessIdentity
{
const juce::String processUuid = juce::Uuid().toString();
} // namespace QFProcessIdentity
