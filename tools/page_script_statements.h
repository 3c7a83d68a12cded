// What the page-script reader and the statements share: one statement's words, the
// state of a script being read, and the statement table's look-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/page_script.h"

namespace page_script {

// One statement: its line and its words, the statement's name first.
struct Statement {
    int line = 0;
    std::vector<std::string> words;
};

// The state of a script being read.
struct Builder {
    Script* script;
    bool inPage = false;
    int pageLine = 0;
    std::vector<FieldSetting> pending{};  // "set" between pages, not yet a reset
    int pendingLine = 0;
    // The drawing state: the path being built and what the next figure is drawn with.
    std::vector<ScriptSubpath> path{};
    bool subpathOpen = false;  // the last subpath takes more lines and curves
    int pathLine = 0;          // where the path began
    ScriptPen pen{};
    ScriptBrush brush{};
    ScriptClip clip{};
    uint32_t mix = 0x0D0D;
    bool winding = false;
    // The font of the text statements; none until a font statement.
    ScriptFont font{};
    bool hasFont = false;

    // Makes the settings read since the last page one device reset, in script order.
    void FlushReset() {
        if (pending.empty()) return;
        ScriptStep step;
        step.kind = StepKind::Reset;
        step.line = pendingLine;
        step.settings = std::move(pending);
        pending.clear();
        script->steps.push_back(std::move(step));
    }
};

// A statement's handler: reads its words into the script; empty, or what is wrong.
using StatementParser = std::string (*)(const Statement&, Builder*);

// The text statements (page_script_text.cpp).
std::string ParseFont(const Statement& s, Builder* b);
std::string ParseText(const Statement& s, Builder* b);

// The handler of a statement name (case-sensitive), or null.
StatementParser FindStatement(std::string_view name);

}  // namespace page_script
