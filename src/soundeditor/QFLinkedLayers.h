#pragma once

#include <vector>

class QFState;
class QFLayer;

/** The layers that an edit made on one layer reaches: while that layer is linked, every linked
    layer of the state in layer order (itself among them); otherwise the layer alone. */
std::vector<QFLayer*> findEditedLayers (QFState& state, QFLayer& layer);
