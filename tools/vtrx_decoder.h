// Decoder of the VTRX command stream (being built).
#pragma once
