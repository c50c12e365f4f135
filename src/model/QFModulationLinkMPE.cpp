/*
 * Pairs two descriptors with a freshly made shared state, whose connection list gets its room
 * before any voice joins.
 */
#include "model/QFModulationLinkMPE.h"

QFModulationLinkMPE::QFModulationLinkMPE (const QFModulationSourceDescriptor& from,
                                          const QFModulationDestDescriptor& to)
    : source (from), destination (to), state (std::make_shared<QFModulationState>())
{
    state->reserveConnections (reservedConnections);
}
