/*
 * Defines the constructor and destructor out of line, both defaulted.
 */
#include "engine/QFMPEInstrument.h"

QFMPEInstrument::QFMPEInstrument() = default;

QFMPEInstrument::~QFMPEInstrument() = default;
