// Scripts of the property-sheet tool: one user action a line, played on the sheet the
// tool opens. '#' outside a quoted text starts a comment; blank lines are skipped.
//
//   page 7011            choose the page with that template id (a click on its tab)
//   click 7753           click a control
//   check 7753 on|off    click a check box or radio button when its state differs
//   type 7755 "HELLO"    click at the end of an edit, then type the text
//   settext 7755 "AB"    select all of an edit, then type the text
//   choose 7300 2        choose an item of a combo or list box by index, or "by text" (in a
//                        list box, the text before an item's first tab)
//   spin 7301 down 2     press an up-down control's arrow N times (1 without N); the older
//                        form "spin 7301 -2" gives signed steps (positive: up)
//   focus 7755           move the focus to a control
//   key 7755 enter       press a key on a control: enter, tab, escape, space, up, down,
//                        left, right, home, end, back, delete, f1, or a number
//   answer ok            answer the message box on the screen: ok, cancel, yes, no,
//                        abort, retry, ignore
//   picture NAME         write a picture of the sheet (its current page) as NAME.png
//   dump                 print every control of the current page
//   ok | cancel | apply  press the sheet's button (apply only where the sheet has it)
//   retrieve             open the printer-information dialog (9005) on the open sheet's
//                        current page, as its "get printer information" button does
//   reply                the status manager answers the refresh it was asked for
//   wait MS              the virtual clock moves on MS milliseconds (timers fall due)
//   htui raise|noraise   the halftone dialogs raise an exception after an edit, or not
//   htui missing|present the halftone library is not installed, or is again
//   htui noentry|entry   the library lacks its device-dialog entry, or has it again
//   open-dialog 9003 [read-only]
//                        open a table dialog (9001 TrueType, 9002 brand substitution,
//                        9003 output paper) on the open sheet's context, editable or as
//                        a read-only view; later lines act on it until it closes
// (the halftone dialogs themselves are answered with settext, ok and cancel)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace props_script {

enum class Action {
    Page, Click, Check, Type, SetText, Choose, Spin, Focus, Key, Answer, Picture, Dump, Ok, Cancel, Apply,
    Retrieve, Reply, Wait, Htui, OpenDialog
};

struct Statement {
    Action action = Action::Dump;
    int line = 0;
    int control = 0;        // the control or page id; wait: the milliseconds
    int number = 0;         // check: 1 on; choose: the index; spin: the steps; key and answer: the code;
                            // open-dialog: 1 read-only
    bool byText = false;    // choose: by the item's text
    std::u16string text;    // type, settext, choose by text; picture: the file name
};

struct Script {
    std::string file;  // as named on the command line, for messages
    std::vector<Statement> statements;
};

// Parses a whole script. Empty, or "FILE:LINE: what is wrong".
std::string ParseScript(const std::string& file, std::string_view text, Script* out);

// The statement's words as the script writes them, for messages ("type 7755").
std::string Describe(const Statement& statement);

}  // namespace props_script
