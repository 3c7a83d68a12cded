// The help maps of the pages: (control id, help context id) pairs ended by (0, 0), handed
// to WinHelpW and walked as the page's list of controls. Unless a map names an
// exception, a control's help id is its control id minus 1000.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/wintypes.h"

struct HelpIdPair {
    DWORD ControlId;
    DWORD HelpId;
};

struct HelpIdRange {
    DWORD First;
    DWORD Last;
};

struct HelpIdException {
    DWORD ControlId;
    DWORD HelpId;
};

inline constexpr DWORD kHelpIdOffset = 1000;

constexpr size_t CountHelpIds(std::span<const HelpIdRange> ranges) {
    size_t n = 0;
    for (const HelpIdRange& r : ranges) n += r.Last - r.First + 1;
    return n;
}

// The map of the control ids in the ranges' order, with the exceptions applied.
template <size_t Count>
constexpr std::array<HelpIdPair, Count + 1> BuildHelpMap(std::span<const HelpIdRange> ranges,
                                                       std::span<const HelpIdException> exceptions) {
    std::array<HelpIdPair, Count + 1> map{};
    size_t at = 0;
    for (const HelpIdRange& r : ranges) {
        for (DWORD id = r.First; id <= r.Last; ++id) {
            DWORD help = id - kHelpIdOffset;
            for (const HelpIdException& e : exceptions)
                if (e.ControlId == id) help = e.HelpId;
            map[at++] = {id, help};
        }
    }
    map[at] = {0, 0};
    return map;
}

// The map of a page by its template id (7002 shares 7003's); null for another id.
const HelpIdPair* PageHelpMap(int templateId);
