// Arbitrary paths and clips through the four path entry points of the NT 3.51 library:
// the input and the checks of fuzz_render_paths.cpp, built against that library's
// objects, where a stroke the printer cannot take as a figure is drawn as the engine's
// clipped line runs (PATHOBJ_vEnumStartClipLines). No call may crash or write outside
// its buffers, and every byte the library writes must decode as a command.
#include "fuzz/fuzz_render_paths.cpp"
