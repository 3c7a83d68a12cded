// Decoder of the VTRX command stream (being built).
#include "tools/vtrx_decoder.h"
