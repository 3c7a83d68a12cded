// Reading a form file's header out of the file's bytes.
#include "core/form_file_header.h"

#include <cstring>

// Classifies a file by its identification line while copying out the header, whose data offsets
// can then be checked against the file size.
FormFileContent ReadFormFileHeaderBytes(std::span<const uint8_t> file, FormFileHeader* header) {
    std::memset(header, 0, sizeof *header);
    if (file.size() < kFormFileHeaderSize) return FormFileContent::TooShort;
    std::memcpy(header, file.data(), kFormFileHeaderSize);

    if (std::memcmp(header->Identification, kFormMark, sizeof kFormMark - 1) != 0) return FormFileContent::NoMark;
    const void* lf = std::memchr(header->Identification, '\n', kFormIdentificationArea);
    if (lf == nullptr) return FormFileContent::MarkOnly;
    const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - header->Identification);
    // The LF must be at index 25, so a line ended by CR LF has length 26 and gives MarkOnly.
    if (length != sizeof kFormIdentification - 1 ||
        std::memcmp(header->Identification, kFormIdentification, length) != 0)
        return FormFileContent::MarkOnly;
    return FormFileContent::FormFile;
}

// An empty range passes, as with both offsets 220; a zeroed header fails on DataStart.
bool IsFormDataRangeInside(const FormFileHeader& header, uint64_t fileSize) {
    return header.DataStart >= kFormFileHeaderSize && header.DataStart <= header.DataEnd &&
           header.DataEnd <= fileSize;
}
