// Surfaces: the device surface, engine bitmaps, and the services that make, lock and
// erase them.
#pragma once

#include "platform/engine/winddi_drawing.h"
