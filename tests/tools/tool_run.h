// What the tools' tests share to run a program as a user does: its exit status and
// output, a file read whole, and a word quoted for the shell.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// Runs a shell command: its standard output is read, its error output goes to errFile
// and is read back after it ends.
inline Outcome RunShell(const std::string& command, const std::filesystem::path& errFile) {
    Outcome outcome;
    std::FILE* pipe = popen((command + " 2>" + Quoted(errFile.string())).c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) outcome.out.append(buffer, n);
    const int raw = pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.err = ReadAll(errFile);
    return outcome;
}

// Runs a program with the arguments from `folder`; its error output goes to
// folder/stderr.txt. `after` is added to the shell command (a redirection).
inline Outcome RunIn(const std::filesystem::path& folder, const std::string& program,
                     const std::vector<std::string>& args, const std::string& after = "") {
    std::string command = "cd " + Quoted(folder.string()) + " && " + Quoted(program);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    return RunShell(command + after, folder / "stderr.txt");
}

// The names in a folder but stderr.txt (RunIn's), sorted.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != "stderr.txt") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tool_test
