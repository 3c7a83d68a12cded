// Records and services of the engine's drawing interface: the entry table, device
// information, glyph sets, palettes, semaphores, printer output and FLOATOBJ.
#pragma once
