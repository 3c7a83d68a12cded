// The engine's own drawing services, which a driver calls back for what it does not
// draw itself.
#pragma once

#include "platform/engine/winddi_drawing.h"
