// The shared library as the spooler loads it: what it exports and imports, and its start
// when the loader loads it.
#include <cstdio>
#include <set>
#include <string>

#include "tests/ui/ui_fixture.h"

namespace ui_test {
namespace {

// Checks the built shared library from outside, first by its dynamic symbol table and then by
// loading it. DynamicSymbols runs nm on this path and returns a set of names, which the first two
// tests compare with the allowed exports and the expected imports. The last test goes through
// LoadLibraryA and GetProcAddress instead, so it also covers the start call and a call through an
// exported pointer.
const std::string kLibrary = std::string(QEL_LIB_DIR) + "/libqelui4.so";

// The dynamic symbols of the library: defined ones, or undefined ones.
std::set<std::string> DynamicSymbols(bool defined) {
    // The path is put in single quotes because popen hands the command to a shell.
    const std::string command =
        std::string("nm -D ") + (defined ? "--defined-only" : "--undefined-only") + " '" + kLibrary + "'";
    std::set<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    // Failure gives an empty set, which the callers must not take for a library without symbols.
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // A line of nm ends in the type letter, a space and the name, as in "0000000000001139 T
        // DrvPrinterEvent". The name follows the last space and the letter stands just before it.
        // Undefined symbols have no address, so counting columns from the left would not work for
        // both.
        const size_t space = text.find_last_of(' ');
        const std::string name = space == std::string::npos ? text : text.substr(space + 1);
        const std::string kind = space == std::string::npos || space < 1 ? "" : text.substr(space - 1, 1);
        // Defined code and data only (not the linker's section markers, nor a sanitizer's
        // own "__" symbols).
        if (defined && kind != "T" && kind != "D" && kind != "R" && kind != "B") continue;
        if (defined && name.rfind("__", 0) == 0) continue;
        // An imported name can carry a symbol version after an @, which is cut off so that callers
        // can look up the bare name.
        names.insert(name.substr(0, name.find('@')));
    }
    pclose(pipe);
    return names;
}

TEST(Library, ExportsTheEntryPointsAndTheResourceDirectoryOnly) {
    const std::set<std::string> expected = {
        "DllInitialize",         "DrvDocumentPropertySheets",     "DrvDevicePropertySheets",
        "DrvDocumentProperties", "DrvAdvancedDocumentProperties", "PrinterProperties",
        "DrvUpgradePrinter",     "DrvPrinterEvent",               "QelResourceDirectory",
        "DrvDeviceCapabilities", "DrvConvertDevMode",             "DevQueryPrintEx",
    };
    // Comparing whole sets makes an extra export fail as well as a missing one.
    EXPECT_EQ(DynamicSymbols(true), expected);
}

TEST(Library, ImportsNoEngineService) {
    const std::set<std::string> imports = DynamicSymbols(false);
    // Without this check an nm that printed nothing would let the loop below pass.
    EXPECT_FALSE(imports.empty());
    for (const std::string& name : imports) EXPECT_NE(name.rfind("Eng", 0), 0u) << name;
    EXPECT_EQ(imports.count("CreatePropertySheetPageW"), 1u);
    EXPECT_EQ(imports.count("LoadLibraryA"), 1u);
}

TEST(Library, TheLoaderStartsTheLibraryAndItOpensASheet) {
    // Clearing the record first means that an attach found below belongs to this load.
    standin::ClearDllInitializeCalls();
    HMODULE library = LoadLibraryA("qelui4.dll");
    ASSERT_NE(library, nullptr);
    bool attached = false;
    for (const auto& call : standin::DllInitializeCalls())
        if (call.module.find("qelui4") != std::string::npos && call.reason == DLL_PROCESS_ATTACH) attached = true;
    EXPECT_TRUE(attached);
    auto* documentProperties = reinterpret_cast<decltype(&DrvDocumentProperties)>(
        GetProcAddress(library, "DrvDocumentProperties"));
    ASSERT_NE(documentProperties, nullptr);
    // With a mode of 0 the entry answers the size of the device mode in bytes and needs no printer
    // or buffer, so null arguments are enough.
    EXPECT_EQ(documentProperties(nullptr, nullptr, nullptr, nullptr, nullptr, 0), 672);
    FreeLibrary(library);
}

}  // namespace
}  // namespace ui_test
