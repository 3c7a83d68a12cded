// The engine objects of the drawing calls: paths, clips, brushes, transforms, line
// attributes and colour translations.
#pragma once

#include "platform/engine/winddi_drawing.h"
