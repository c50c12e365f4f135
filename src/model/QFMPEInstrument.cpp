#include "model/QFMPEInstrument.h"

QFMPEInstrument::QFMPEInstrument() = default;

QFMPEInstrument::~QFMPEInstrument() = default;
