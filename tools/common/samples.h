// Where the tools find their samples (the sample model and job): the folder an install
// puts beside the program (share/qel/samples beside its bin/ folder), else the source
// tree's samples the program was built from.
#pragma once

#include <string>

namespace qeltool {

// The samples folder, without a slash at its end.
std::string SamplesFolder();
// A sample file by name ("TESSA3.DAT"), in SamplesFolder().
std::string SampleFile(const std::string& name);

}  // namespace qeltool
