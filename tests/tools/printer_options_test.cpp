// The options the tools that set up a printer share: each tool's usage takes the shared
// options' help lines, and one pass reads a tool's own options with the shared ones.
#include "tools/common/printer_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PrinterOptionsTest, EverySharedOptionHasItsHelpLine) {
    qeltool::PrinterOptions options;
    for (const qeltool::OptionSlot& slot : qeltool::PrinterOptionSlots(&options)) {
        const std::string help = qeltool::OptionHelp(slot.name);
        EXPECT_EQ(help.rfind("  " + std::string(slot.name) + " ", 0), 0u) << slot.name << ": " << help;
        EXPECT_EQ(help.back(), '\n') << slot.name;
    }
    EXPECT_EQ(qeltool::OptionHelp("--script"), "");
}

// Reads `args` after a program name into the slots; empty, or what is wrong.
std::string Parse(std::vector<const char*> args, const std::vector<qeltool::OptionSlot>& slots,
                  const qeltool::PrinterOptions& options) {
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    return qeltool::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), slots, options);
}

TEST(PrinterOptionsTest, OnePassReadsTheToolsOwnAndTheSharedOptions) {
    qeltool::PrinterOptions options;
    std::string own;
    bool flag = false;
    std::vector<qeltool::OptionSlot> slots = {{"--own", &own}, {"--flag", nullptr, nullptr, &flag}};
    for (const qeltool::OptionSlot& slot : qeltool::PrinterOptionSlots(&options)) slots.push_back(slot);

    ASSERT_EQ(Parse({"--own", "x", "--set", "dmCopies=2", "--flag", "--set", "dmScale=50", "--printer", "P"}, slots,
                    options),
              "");
    EXPECT_EQ(own, "x");
    EXPECT_TRUE(flag);
    EXPECT_EQ(options.printer, "P");
    EXPECT_EQ(options.settings, (std::vector<std::string>{"dmCopies=2", "dmScale=50"}));

    const struct {
        std::vector<const char*> args;
        const char* wrong;
    } cases[] = {
        {{"--own"}, "--own needs a value"},
        {{"--model", ""}, "--model needs a value"},
        {{"--own", "x", "-x"}, "unknown argument '-x'"},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.args, slots, options), c.wrong) << c.args[0];
}

}  // namespace
