// The characters of the printer's character commands as readable text: the codes of a
// double-byte (Shift-JIS) font or of a single-byte font, as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtrx::decoding {

// UTF-8 text of character codes; codeBytes 2 reads each code as Shift-JIS (a code up to
// 0xFF is a single-byte character), 1 as the printer's single-byte set. A code that is
// no character shows as U+FFFD.
std::string TextOfCodes(const std::vector<uint16_t>& codes, uint32_t codeBytes);

}  // namespace vtrx::decoding
