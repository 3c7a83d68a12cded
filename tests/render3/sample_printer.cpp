// The render tests' sample printer, built here against the NT 3.51 library's objects.
#include "tests/render/sample_printer.cpp"
