/*
 * Defines the one shared label set, filled by its member initialisers.
 */
#include "core/QFTargetVocabulary.h"

namespace QFTargetVocabulary
{
const ModulationTargetLabels modulationTargetLabels {};
} // namespace QFTargetVocabulary
