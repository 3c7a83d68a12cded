// Where the tools write a file the user names (qelprint --out, vtrxdump --png, ...): the
// path is honoured as what it is, never replaced by something else.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qeltool {

// Writes `bytes` to the output the user named:
// - "-" (IsStandardOutput) is the standard output;
// - a FIFO or a character device (/dev/null, a terminal) is opened and written as it is;
// - a regular file, or a name that does not exist yet, is written through a temporary
//   file in the same folder that is renamed over it, so a failure leaves the old file
//   (or none) and never a partial one; an existing file keeps its permission bits (and
//   its owner where the process may set it);
// - a symbolic link is followed to its target, which is written as above; the link
//   stays.
// Anything else (a folder, a socket, a block device) is refused. Empty, or why it could
// not be written: "cannot write 'PATH': reason", PATH as the user gave it.
std::string WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes);

// Whether a path names the standard output: "-", or one of the system's names of it
// (which would otherwise lead to whatever the standard output is, a file replaced under
// the shell's feet among them).
inline bool IsStandardOutput(const std::string& path) {
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

}  // namespace qeltool
