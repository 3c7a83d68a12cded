// Tray status and paper guidance texts.
#include "ui/tray_texts.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/devmode.h"
#include "core/services.h"
#include "ui/paper_names.h"
#include "ui/status_manager.h"
#include "ui/ui_context.h"

namespace {

// Papers that match a tray only when both codes are equal. BuildTrayStatusText also uses the set
// to decide which loaded papers it can name.
constexpr uint16_t kPlainPapers[] = {1, 8, 9, 11, 12, 13, 43, 69, 91};
// Papers that are not accepted in the MP tray: the status text shows "-" for them, and the
// guidance leaves the MP tray out of its candidates. kUnknownMpPaper is a member so that a record
// already overwritten with it gives "-" again on the next call.
constexpr uint16_t kNotForMp[] = {1, 43, 69, 91, kUnknownMpPaper};
constexpr uint16_t kManualFeed = 2001;
constexpr uint16_t kMpTray = 4001;

constexpr uint8_t kLevelEmpty = 0;
constexpr uint8_t kLevelLow = 25;
constexpr uint8_t kLevelNoCassette = 253;

template <size_t N>
bool In(const uint16_t (&set)[N], uint16_t value) {
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// Gives an empty string when the load returns zero or less; callers rely on that to detect a text
// that does not exist.
std::u16string Text(uint32_t id) {
    WCHAR buffer[65] = {};
    const int n = LoadCoreString(id, buffer, 65);
    return std::u16string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// "%s" replaced by the arguments in order.
std::u16string Format(const char16_t* format, const std::u16string& a, const std::u16string& b = {}) {
    // The first "%s" takes a and every later one takes b, so with b left out a second "%s" simply
    // disappears. Arguments are appended without being scanned, so a "%s" inside a paper name
    // stays as it is.
    std::u16string out;
    int used = 0;
    for (const char16_t* c = format; *c != 0; ++c) {
        if (c[0] == u'%' && c[1] == u's') {
            out += used++ == 0 ? a : b;
            ++c;
        } else {
            out += *c;
        }
    }
    // Cuts to 63 characters, which leaves one of the kGuidanceChars places for a terminator.
    return out.substr(0, kGuidanceChars - 1);
}

// What the printer reports of one tray.
struct Tray {
    // While this is false, the zero paper and level mean "nothing known": the tray counts neither
    // as loaded nor as lacking its cassette.
    bool reported = false;
    uint16_t paper = 0;
    uint8_t level = 0;
    std::u16string name;
    // Only these four levels count as loaded; 0, 253 and any unlisted value do not.
    // BuildTrayStatusText repeats the same list, so the two must change together.
    bool HasPaper() const {
        return reported && (level == 25 || level == 50 || level == 100 || level == 254);
    }
    bool CassetteMissing() const { return reported && level == kLevelNoCassette; }
};

// The name is stored before the lookup, so a message can still name a tray that the printer does
// not report.
Tray ReadTray(StatusManagerBlock* block, uint16_t id, std::u16string name) {
    Tray tray;
    tray.name = std::move(name);
    const int index = ReportedTrayIndex(block, id);
    if (index < 0) return tray;
    const uint8_t* record = TrayRecord(block, index);
    tray.reported = true;
    // In a tray record the paper code takes bytes 4 and 5 and the level byte 6. The copy avoids
    // reading a 16-bit value through a byte pointer that may not be aligned.
    std::memcpy(&tray.paper, record + 4, 2);
    tray.level = record[6];
    return tray;
}

bool IsInstalled(const DriverDevmode& dm, uint32_t unit) {
    return (dm.Private.Units[unit].Flags & unit_flag::Installed) != 0;
}

// Compares the displayed short name, not the paper code, so the spelling must be exact. Any other
// name, including the one for user-defined sizes, leads to the MP wording of the guidance.
bool IsHopperPaperName(const std::u16string& name) {
    for (const char16_t* paper : {u"A3", u"A4", u"A5", u"B4", u"B5", u"B4 (JIS)", u"B5 (JIS)", u"Letter"})
        if (name == paper) return true;
    return false;
}

}  // namespace

// Tells whether a tray's paper serves the requested one without reduction. Codes 257 to 270 are
// served by one of the base codes 8, 9, 12 or 13: paper 260 matches a tray holding 9 but not one
// holding 12. Paper 0 matches nothing, and a tray marked kUnknownMpPaper matches no paper.
BOOL PaperMatchesTray(uint16_t paper, uint16_t trayPaper) {
    if (In(kPlainPapers, paper)) return paper == trayPaper ? TRUE : FALSE;
    switch (paper) {
        case 257: case 260: case 264: case 266: case 269: return trayPaper == 9 ? TRUE : FALSE;
        case 258: case 261: case 267: case 270: return trayPaper == 12 ? TRUE : FALSE;
        case 259: case 263: return trayPaper == 8 ? TRUE : FALSE;
        case 262: case 265: case 268: return trayPaper == 13 ? TRUE : FALSE;
        default: return FALSE;
    }
}

// The requested paper comes first and the tray's second, and the relation is not symmetric: 8 fits
// a tray holding 9, but 9 does not fit a tray holding 8. Codes from 257 up never fit.
// ComputePaperGuidance asks only after no candidate matched exactly, so there the equal pairs do
// not occur.
BOOL PaperFitsByReduction(uint16_t paper, uint16_t trayPaper) {
    switch (paper) {
        case 8: return trayPaper == 8 || trayPaper == 9 || trayPaper == 12 ? TRUE : FALSE;
        case 9: return trayPaper == 9 || trayPaper == 13 ? TRUE : FALSE;
        case 12: return trayPaper == 9 || trayPaper == 12 || trayPaper == 13 ? TRUE : FALSE;
        case 1: case 11: case 13: case 43: case 69: case 91: return paper == trayPaper ? TRUE : FALSE;
        default: return FALSE;
    }
}

int BuildTrayStatusText(UiContext* context, WCHAR* name) {
    StatusManagerBlock* block = &context->Status;
    if (!IsConfigFromPrinter(context) || (PrinterExtStatus(block) & kExtStatusGroupPrinter) != 0) return 0;
    const std::u16string tray(name);
    struct Named {
        const char16_t* name;
        uint16_t id;
    };
    // The name must equal one of these exactly. A name that already carries a status no longer
    // does, so a second call on the same buffer returns 0 instead of appending twice.
    static constexpr Named kTrays[] = {{u"ﾎｯﾊﾟ 1", 1}, {u"ﾎｯﾊﾟ 2", 2}, {u"ﾎｯﾊﾟ 3", 3}, {u"MP", kMpTray}, {u"手差し", kManualFeed}};
    const Named* which = nullptr;
    for (const Named& t : kTrays)
        if (tray == t.name) which = &t;
    if (which == nullptr) return 0;
    const int index = ReportedTrayIndex(block, which->id);
    if (index < 0) return 0;
    uint8_t* record = TrayRecord(block, index);
    uint16_t paper = 0;
    std::memcpy(&paper, record + 4, 2);
    const uint8_t level = record[6];
    const bool hasPaper = level == 25 || level == 50 || level == 100 || level == 254;
    std::u16string status;
    // Manual feed reports only empty or loaded; its paper code is not looked at, and a level of
    // 253 gives no status.
    if (which->id == kManualFeed) {
        if (level == kLevelEmpty) status = Text(30000);
        else if (hasPaper) status = Text(30001);
    } else if (level == kLevelEmpty) {
        status = Text(30000);
    } else if (level == kLevelNoCassette) {
        status = Text(30002);
    } else if (hasPaper) {
        if (which->id == kMpTray && In(kNotForMp, paper)) {
            // Letter, a postcard or the envelope are never taken as loaded in the MP tray.
            status = u"-";
            // Writes the marker into the printer's tray record itself, in the field that ReadTray
            // reads. Once this has run, the guidance finds no match for the MP tray, whatever
            // paper was asked for.
            const uint16_t unknown = kUnknownMpPaper;
            std::memcpy(record + 4, &unknown, 2);
        } else if (In(kPlainPapers, paper)) {
            // The paper code doubles as the string id. A loaded paper outside kPlainPapers leaves
            // the status empty, so the name stays unchanged and the result is 0.
            status = Text(paper);
            if (level == kLevelLow) status += u" 用紙残少";
        }
    }
    if (status.empty()) return 0;
    const std::u16string appended = tray + u" (" + status + u")";
    std::copy(appended.begin(), appended.end(), name);
    name[appended.size()] = 0;
    return 1;
}

// Works out the requested paper p and its short name n, reads the five trays, then branches on the
// paper source. Each source branch leaves one sentence in text, and the label is derived from it
// at the end.
BOOL ComputePaperGuidance(UiContext* context, PaperGuidanceText* out) {
    StatusManagerBlock* block = &context->Status;
    if (!IsConfigFromPrinter(context)) return FALSE;
    const uint16_t p = ResolveOutputPaperCode(context, nullptr);
    std::u16string n = p != 0 ? Text(kShortNameBase + p) : std::u16string();
    if (n.empty()) n = u"ﾕｰｻﾞ定義";
    if ((PrinterExtStatus(block) & kExtStatusGroupPrinter) != 0) return FALSE;

    const DriverDevmode& w = context->WorkingDevmode;
    Tray hopper[3] = {ReadTray(block, 1, Text(5001)), ReadTray(block, 2, Text(5002)), ReadTray(block, 3, Text(5003))};
    Tray manual = ReadTray(block, kManualFeed, u"手差し");
    Tray mp = ReadTray(block, kMpTray, Text(9001));
    // Hoppers 2 and 3 count as lacking a cassette only when the device mode has them installed, so
    // an absent option does not produce a request for its cassette. Hopper 1 and the MP tray need
    // no such test.
    const bool missing[3] = {hopper[0].CassetteMissing(), hopper[1].CassetteMissing() && IsInstalled(w, kUnitHopper2),
                             hopper[2].CassetteMissing() && IsInstalled(w, kUnitHopper3)};
    const bool mpMissing = mp.CassetteMissing();

    // The first missing cassette below the tray (MP first), or the success text.
    const auto cassetteCheck = [&](int trayIndex, const std::u16string& success) {
        if (mpMissing) return Format(u"「%s」に 用紙ｶｾｯﾄ をｾｯﾄしてください", mp.name);
        // Hopper index 2 checks hoppers 1 and 2, while index 0 checks no hopper. The MP cassette
        // has been tested above in every case.
        const int below = trayIndex == 3 ? 0 : trayIndex;  // for the MP tray only its own cassette counts
        for (int h = 0; h < below; ++h)
            if (missing[h]) return Format(u"「%s」に 用紙ｶｾｯﾄ をｾｯﾄしてください", hopper[h].name);
        return success;
    };
    const bool bit7 = (w.Private.Flags & devmode_flag::PaperSizeError) != 0;
    const std::u16string ok = u"印刷できます";
    std::u16string text;
    const SHORT source = w.Public.dmDefaultSource;
    if (source == 15) {
        // Candidates: hoppers 1 to 3 (2 and 3 when installed), then the MP tray.
        struct Candidate {
            Tray* tray;
            int index;  // 0-2 hoppers, 3 the MP tray
        };
        // The order is the priority, since both searches below stop at the first hit. They keep
        // pointers into this vector, so nothing may be added after the last push_back.
        std::vector<Candidate> candidates{{&hopper[0], 0}};
        if (IsInstalled(w, kUnitHopper2)) candidates.push_back({&hopper[1], 1});
        if (IsInstalled(w, kUnitHopper3)) candidates.push_back({&hopper[2], 2});
        if (bit7 && !In(kNotForMp, p)) candidates.push_back({&mp, 3});
        const auto isMissing = [&](const Candidate& c) { return c.index == 3 ? mpMissing : missing[c.index]; };
        const Candidate* chosen = nullptr;
        // Only the paper code decides here. An empty tray or a missing cassette can still be
        // chosen, and the branches below turn that into the matching request.
        for (const Candidate& c : candidates)
            if (c.tray->reported && PaperMatchesTray(p, c.tray->paper)) {
                chosen = &c;
                break;
            }
        uint8_t msw10[20];
        std::memcpy(msw10, block->Keys.MSW10, sizeof msw10);
        const bool mswBit = (msw10[12] & 0x80) != 0;
        const auto noTray = [&](bool manualTest) {
            // With bit7 set the MP tray is offered beside the hoppers, and with manualTest a
            // loaded manual feed of the right paper is enough for the success text. Without bit7
            // the manual feed is not considered.
            if (bit7) {
                if (manualTest && PaperMatchesTray(p, manual.paper) && manual.HasPaper()) return ok;
                return IsHopperPaperName(n) ? Format(u"いずれかの 「ﾎｯﾊﾟ」または「MP」 に「%s」をｾｯﾄしてください", n)
                                            : Format(u"「MP」に「%s」をｾｯﾄしてください", n);
            }
            return IsHopperPaperName(n) ? Format(u"いずれかの 「ﾎｯﾊﾟ」 に「%s」をｾｯﾄしてください", n)
                                        : Format(u"「MP」に「%s」をｾｯﾄしてください", n);
        };
        if (chosen != nullptr) {
            if (isMissing(*chosen)) {
                text = Format(u"「%s」に 用紙ｶｾｯﾄ(%s) をｾｯﾄしてください", chosen->tray->name, n);
            } else if (!chosen->tray->HasPaper()) {
                text = Format(u"「%s」に「%s」をｾｯﾄしてください", chosen->tray->name, n);
            } else {
                text = cassetteCheck(chosen->index, ok);
            }
        } else if (mswBit) {
            text = noTray(true);
        } else {
            const Candidate* fit = nullptr;
            for (const Candidate& c : candidates)
                if (c.tray->reported && PaperFitsByReduction(p, c.tray->paper)) {
                    fit = &c;
                    break;
                }
            if (fit == nullptr) {
                text = noTray(false);
            } else {
                // From here the messages name the paper in the tray, not the requested one,
                // because that is what gets printed on. With p 8 and a tray holding 9, r is the
                // short name of 9.
                const std::u16string r = Text(kShortNameBase + fit->tray->paper);
                if (isMissing(*fit)) {
                    text = bit7 ? Format(u"「%s」に 用紙ｶｾｯﾄ(%s) をｾｯﾄしてください", fit->tray->name, r)
                                : Format(u"「%s」に 用紙ｶｾｯﾄ をｾｯﾄしてください", fit->tray->name);
                } else if (!fit->tray->HasPaper()) {
                    text = Format(u"「%s」に「%s」をｾｯﾄしてください", fit->tray->name, r);
                } else {
                    // The reduction sentence differs from ok, so it gets the warning label
                    // although the job can print.
                    text = cassetteCheck(fit->index, Format(u"「%s」に縮小印刷されます", r));
                }
            }
        }
    } else if (source >= 5001 && source <= 5003) {
        // Sources 5001 to 5003 map to hopper indexes 0 to 2, which also assumes that the hopper
        // units are consecutive from kUnitHopper1.
        const int h = source - 5001;
        const uint16_t value = w.Private.Units[kUnitHopper1 + static_cast<uint32_t>(h)].Value;
        static const char16_t* const kSmall[] = {u"A3", u"A4", u"A5", u"B4", u"B5", u"Letter"};
        static const char16_t* const kLarge[] = {u"A3", u"A4", u"B4", u"Letter"};
        bool allowed = false;
        // Unit values 1 and 2 add A5 and B5 to the papers the hopper accepts. This test precedes
        // the tray state, so a request to load paper is never made for a size the hopper refuses.
        if (value == 1 || value == 2) {
            for (const char16_t* paper : kSmall) allowed = allowed || n == paper;
        } else {
            for (const char16_t* paper : kLarge) allowed = allowed || n == paper;
        }
        if (!allowed) {
            text = Format(u"「%s」では「%s」は使用できません", hopper[h].name, n);
        } else if (missing[h]) {
            // A hopper that reports 253 but is not installed does not get this text. It has no
            // paper either, so it falls through to the last branch.
            text = Format(u"「%s」に 用紙ｶｾｯﾄ(%s) をｾｯﾄしてください", hopper[h].name, n);
        } else if (hopper[h].reported && PaperMatchesTray(p, hopper[h].paper) && hopper[h].HasPaper()) {
            text = cassetteCheck(h, ok);
        } else {
            text = Format(u"「%s」に「%s」をｾｯﾄしてください", hopper[h].name, n);
        }
    } else if (source == 7001) {
        // The tray report is not consulted for manual feed, so this source always ends in a
        // request.
        text = Format(u"「手差し」に「%s」をｾｯﾄしてください", n);
    } else if (source == 9001) {
        if (mpMissing) {
            text = Format(u"「MP」に 用紙ｶｾｯﾄ(%s) をｾｯﾄしてください", n);
        } else if (mp.reported && PaperMatchesTray(p, mp.paper) && mp.HasPaper()) {
            text = ok;
        } else {
            text = Format(u"「MP」に「%s」をｾｯﾄしてください", n);
        }
    } else {
        // A source without guidance still returns TRUE, with an empty text and enable off, so
        // BuildPaperGuidance clears the old sentence instead of disabling the items.
        out->label = u"警告 :";
        out->text.clear();
        out->enable = false;
        return TRUE;
    }
    // The label depends on comparing with ok, so a success text worded differently would be shown
    // as a warning.
    out->label = text == ok ? u"情報 :" : u"警告 :";
    out->text = text;
    out->enable = true;
    return TRUE;
}

int BuildPaperGuidance(UiContext* context, HWND dialog) {
    PaperGuidanceText guidance;
    if (!ComputePaperGuidance(context, &guidance)) {
        EnableWindow(GetDlgItem(dialog, kGuidanceLabelItem), FALSE);
        EnableWindow(GetDlgItem(dialog, kGuidanceTextItem), FALSE);
        return 0;
    }
    // The branch without a text leaves the items' enabled state as it is.
    if (guidance.enable) {
        EnableWindow(GetDlgItem(dialog, kGuidanceLabelItem), TRUE);
        EnableWindow(GetDlgItem(dialog, kGuidanceTextItem), TRUE);
    }
    SetDlgItemTextW(dialog, kGuidanceLabelItem, guidance.label.c_str());
    SetDlgItemTextW(dialog, kGuidanceTextItem, guidance.text.c_str());
    return 1;
}
