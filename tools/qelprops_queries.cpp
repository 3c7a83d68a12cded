// The questions without a window.
#include "tools/qelprops_queries.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "ui/print_query.h"

namespace qelprops {
namespace {


using CapsProc = DWORD (*)(HANDLE, WCHAR*, WORD, void*, DEVMODEW*);
using ConvertProc = BOOL (*)(WCHAR*, DEVMODEW*, DEVMODEW*, DWORD*, DWORD);
using QueryProc = BOOL (*)(DEVQUERYPRINT_INFO*);

// What each index's output holds.
enum class Output { None, Words, Points, Point, Names24, Names64, Pairs, Text };
// Index is the number handed to the library and Kind decides two things in PrintCapability:
// whether the second call gets a buffer and how the bytes in it are read. An entry marked
// Output::None is asked for its return value alone, so a wrong Kind loses or misreads the answer.
struct Capability {
    WORD Index;
    const char* Name;
    Output Kind;
};
constexpr Capability kCapabilities[] = {
    {1, "DC_FIELDS", Output::None},         {2, "DC_PAPERS", Output::Words},
    {3, "DC_PAPERSIZE", Output::Points},    {4, "DC_MINEXTENT", Output::Point},
    {5, "DC_MAXEXTENT", Output::Point},     {6, "DC_BINS", Output::Words},
    {7, "DC_DUPLEX", Output::None},         {8, "DC_SIZE", Output::None},
    {9, "DC_EXTRA", Output::None},          {10, "DC_VERSION", Output::None},
    {11, "DC_DRIVER", Output::None},        {12, "DC_BINNAMES", Output::Names24},
    {13, "DC_ENUMRESOLUTIONS", Output::Pairs}, {14, "DC_FILEDEPENDENCIES", Output::Text},
    {15, "DC_TRUETYPE", Output::None},      {16, "DC_PAPERNAMES", Output::Names64},
    {17, "DC_ORIENTATION", Output::None},   {18, "DC_COPIES", Output::None},
};

// A fixed-width name that fills its field has no terminator, so max bounds the scan and is tested
// before text[i] is read. A shorter name ends at its first zero.
std::string Utf8(const WCHAR* text, size_t max) {
    std::u16string s;
    for (size_t i = 0; i < max && text[i] != 0; ++i) s.push_back(text[i]);
    return standin::Utf16ToUtf8(s);
}

// Matches the exact DC_ name or the plain decimal index, so "2" and "DC_PAPERS" find the same
// entry while "0x2" finds none. The pointer leads into the constant table and stays valid after
// the call.
const Capability* FindCapability(const std::string& text) {
    for (const Capability& c : kCapabilities)
        if (text == c.Name || text == std::to_string(c.Index)) return &c;
    return nullptr;
}

// Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8. The whole text must be
// used up, so "12x" is refused, but *out has been written by then and counts only when the result
// is true.
bool ParseNumber(const std::string& text, unsigned long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    *out = std::strtoul(text.c_str(), &end, 0);
    return end != nullptr && *end == 0;
}

// 0 stands for text that is not a mode, which is why CheckQueries refuses it, a literal "0"
// included. Numbers without a word of their own pass through, so a library can be asked for modes
// beyond 4.
DWORD ConvertMode(const std::string& text) {
    if (text == "1" || text == "current") return 1;
    if (text == "2" || text == "nt351") return 2;
    if (text == "3") return 3;
    if (text == "4" || text == "default") return 4;
    unsigned long n = 0;
    return ParseNumber(text, &n) ? static_cast<DWORD>(n) : 0;
}

void PrintCapability(CapsProc caps, HANDLE printer, WCHAR* name, DEVMODEW* devmode, WORD index, const char* label,
                     Output kind) {
    // Asks twice: without a buffer to learn the count, then with one sized from it. The -1 answer
    // has to leave before the sizing, because 0xFFFFFFFF + 1 would wrap to 0. A count of 3 gives 4
    // * 128 + 16 = 528 bytes.
    const DWORD count = caps(printer, name, index, nullptr, devmode);
    if (count == 0xFFFFFFFFu) {
        std::printf("%-20s (%u) -1\n", label, index);
        return;
    }
    // Room for the largest answer: 64-character names of every form.
    std::vector<uint8_t> out(size_t{count + 1} * 128 + 16, 0);
    const DWORD again = caps(printer, name, index, kind == Output::None ? nullptr : out.data(), devmode);
    std::printf("%-20s (%u) %u", label, index, again);
    // Indexes 1 and 15 answer with a mask of flags, which is easier to read in hexadecimal beside
    // the decimal value.
    if (index == 1 || index == 15) std::printf(" (0x%X)", again);
    const auto* words = reinterpret_cast<const uint16_t*>(out.data());
    const auto* longs = reinterpret_cast<const int32_t*>(out.data());
    const auto* names = reinterpret_cast<const WCHAR*>(out.data());
    switch (kind) {
        case Output::Words:
            for (DWORD i = 0; i < again; ++i) std::printf("%s%u", i == 0 ? ": " : " ", words[i]);
            break;
        case Output::Points:
        case Output::Pairs:
            // Sizes and resolutions both come as two 32-bit numbers per item, so item 2 is read
            // from longs[4] and longs[5].
            for (DWORD i = 0; i < again; ++i)
                std::printf("%s%dx%d", i == 0 ? ": " : " ", longs[2 * i], longs[2 * i + 1]);
            break;
        case Output::Point: std::printf(": %dx%d", longs[0], longs[1]); break;
        case Output::Names24:
        case Output::Names64: {
            // The width counts 16-bit characters, not bytes, since names is a WCHAR pointer: with
            // 24, the third name starts at names + 48. Utf8 gets the same width as its limit, so a
            // full name does not run into the next one.
            const size_t width = kind == Output::Names24 ? 24 : 64;
            for (DWORD i = 0; i < again; ++i)
                std::printf("%s\"%s\"", i == 0 ? ": " : ", ", Utf8(names + i * width, width).c_str());
            break;
        }
        case Output::Text: std::printf(": first character %u", names[0]); break;
        case Output::None: break;
    }
    std::printf("\n");
}

}  // namespace

bool AnyQuery(const QueryRequest& request) {
    return !request.caps.empty() || !request.convert.empty() || request.queryPrint;
}

// RunQueries relies on these checks and does not repeat them. The 0xFFFF limit makes its later
// cast to WORD lossless, and a refused mode 0 keeps ConvertMode's failure value from reaching the
// library.
std::string CheckQueries(const QueryRequest& request) {
    if (!request.caps.empty() && request.caps != "all" && FindCapability(request.caps) == nullptr) {
        unsigned long n = 0;
        if (!ParseNumber(request.caps, &n) || n > 0xFFFF) return "--caps " + request.caps + ": an index, a DC_ name or all";
    }
    if (!request.convert.empty() && ConvertMode(request.convert) == 0)
        return "--convert " + request.convert + ": 1|current, 2|nt351, 4|default or a number";
    return {};
}

int RunQueries(const std::string& library, HANDLE printer, const std::u16string& printerName,
               const QueryRequest& request) {
    const std::u16string path = standin::Utf8ToUtf16(library);
    HMODULE module = LoadLibraryW(reinterpret_cast<const WCHAR*>(path.c_str()));
    if (module == nullptr) {
        std::fprintf(stderr, "qelprops: cannot load %s\n", library.c_str());
        return 1;
    }
    auto caps = reinterpret_cast<CapsProc>(GetProcAddress(module, "DrvDeviceCapabilities"));
    auto convert = reinterpret_cast<ConvertProc>(GetProcAddress(module, "DrvConvertDevMode"));
    auto query = reinterpret_cast<QueryProc>(GetProcAddress(module, "DevQueryPrintEx"));
    // The entry points take a device mode they may write to, while the request is const, so they
    // get a copy. The three questions share that copy. An empty input becomes a null pointer, not
    // a pointer to an empty record.
    std::vector<uint8_t> input = request.input;
    auto* devmode = input.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(input.data());
    auto* name = const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(printerName.c_str()));
    int status = 0;

    if (!request.caps.empty()) {
        if (caps == nullptr) {
            std::fprintf(stderr, "qelprops: the library has no DrvDeviceCapabilities\n");
            status = 1;
        } else if (request.caps == "all") {
            for (const Capability& c : kCapabilities) PrintCapability(caps, printer, name, devmode, c.Index, c.Name, c.Kind);
        } else if (const Capability* c = FindCapability(request.caps)) {
            PrintCapability(caps, printer, name, devmode, c->Index, c->Name, c->Kind);
        } else {
            // A number outside the table, such as 19 or the hexadecimal form "0x2", is still
            // asked, under the label "index" and without an output buffer because its layout is
            // not known here.
            unsigned long n = 0;
            ParseNumber(request.caps, &n);
            PrintCapability(caps, printer, name, devmode, static_cast<WORD>(n), "index", Output::None);
        }
    }
    if (!request.convert.empty()) {
        if (convert == nullptr) {
            std::fprintf(stderr, "qelprops: the library has no DrvConvertDevMode\n");
            status = 1;
        } else {
            // The buffer is 16 bytes longer than the size told to the library, and filled with
            // 0xEE. The loop after the call looks for a changed byte in that tail, which shows a
            // write past the stated size.
            std::vector<uint8_t> out(size_t{request.convertSize} + 16, 0xEE);
            // The output record names its layout; a conversion to the NT 3.51 layout gets one.
            const DWORD mode = ConvertMode(request.convert);
            auto writeLayout = [&out](uint16_t version, uint16_t publicSize) {
                const uint16_t extra = 452;
                if (out.size() < offsetof(DEVMODEW, dmDriverExtra) + sizeof(extra)) return;
                std::memcpy(out.data() + offsetof(DEVMODEW, dmSpecVersion), &version, 2);
                std::memcpy(out.data() + offsetof(DEVMODEW, dmSize), &publicSize, 2);
                std::memcpy(out.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
            };
            // The sizes add up with the 452 extra bytes: 188 + 452 = 640 for mode 2, and 220 + 452
            // = 672 for mode 1, which is also the default convertSize.
            if (mode == 2) writeLayout(0x320, 188);
            if (mode == 1) writeLayout(0x401, 220);
            DWORD size = request.convertSize;
            // Clears the thread's old error, so that the code printed below was set during the
            // conversion and not by an earlier call.
            SetLastError(0);
            const BOOL ok = convert(name, devmode, reinterpret_cast<DEVMODEW*>(out.data()), &size, mode);
            std::printf("convert    mode %u, %u bytes: %s, last error %u, size %u", mode, request.convertSize,
                        ok ? "TRUE" : "FALSE", GetLastError(), size);
            if (ok) {
                uint16_t version = 0, publicSize = 0, extra = 0;
                std::memcpy(&version, out.data() + offsetof(DEVMODEW, dmSpecVersion), 2);
                std::memcpy(&publicSize, out.data() + offsetof(DEVMODEW, dmSize), 2);
                std::memcpy(&extra, out.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
                std::printf(", written dmSpecVersion 0x%X dmSize %u dmDriverExtra %u", version, publicSize, extra);
            }
            bool guard = true;
            for (size_t i = request.convertSize; i < out.size(); ++i) guard = guard && out[i] == 0xEE;
            std::printf("%s\n", guard ? "" : ", WRITTEN BEYOND THE BUFFER");
        }
    }
    if (request.queryPrint) {
        if (query == nullptr) {
            std::fprintf(stderr, "qelprops: the library has no DevQueryPrintEx\n");
            status = 1;
        } else {
            std::vector<WCHAR> text(request.errorSize / 2 + 1, 0);
            DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, printer, devmode, text.data(), request.errorSize, 0};
            // FALSE is an answer here, not a failure of the tool: the text is printed and the exit
            // status stays as it was. Only a missing library or entry point sets it to 1.
            const BOOL ok = query(&info);
            if (ok)
                std::printf("query      TRUE: the job prints as asked\n");
            else
                std::printf("query      FALSE: \"%s\", needed %u bytes\n", Utf8(text.data(), text.size()).c_str(),
                            info.cchNeeded);
        }
    }
    // The three entry pointers lead into the module, so it must stay loaded until the last
    // question has been asked.
    FreeLibrary(module);
    return status;
}

}  // namespace qelprops
