// What the tools' tests share to run a program as a user does: its exit status and
// output, a file read whole, and a word quoted for the shell.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tool_test {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Text of a whole file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A word quoted for the shell.
inline std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace tool_test
