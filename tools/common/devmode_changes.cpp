// Device-mode fields that differ, by name.
#include "tools/common/devmode_changes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/paths.h"

namespace qeltool {

namespace {

// The public size of a record: its dmSize, where the private part begins.
constexpr size_t kSizeAt = 68;

// The record's own dmSize, read as two little-endian bytes: DC 00 gives 220. A record too short to
// hold them gives 0, which ChangedFields takes as nothing to compare.
size_t PublicSize(const std::vector<uint8_t>& record) {
    if (record.size() < kSizeAt + 2) return 0;
    return size_t{record[kSizeAt]} | size_t{record[kSizeAt + 1]} << 8;
}

}  // namespace

// Checks no bounds itself: `at` must point to field.size readable bytes, which ChangedFields makes
// sure of before it calls. Text ends at the first zero code or at the end of the field, so a field
// without a terminator is not read past.
std::string FieldValueText(const FieldPlace& field, const uint8_t* at) {
    switch (field.kind) {
        case FieldKind::Text8: {
            std::string text = "\"";
            for (uint32_t i = 0; i < field.size && at[i] != 0; ++i) {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "\\x%02X", at[i]);
                text += at[i] >= 0x20 && at[i] < 0x7F && at[i] != '"' ? std::string(1, static_cast<char>(at[i]))
                                                                      : std::string(hex);
            }
            return text + "\"";
        }
        case FieldKind::Text16: {
            std::u16string text;
            for (uint32_t i = 0; i + 1 < field.size; i += 2) {
                const auto c = static_cast<char16_t>(at[i] | at[i + 1] << 8);
                if (c == 0) break;
                text += c;
            }
            return "\"" + standin::Utf16ToUtf8(text) + "\"";
        }
        default: break;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(field.size, 4); ++i) value |= uint32_t{at[i]} << (8 * i);
    if (field.kind == FieldKind::Signed) {
        // The narrowing cast brings the sign back: the 2-byte pattern FFFF is gathered as 65535
        // and written as -1.
        return std::to_string(field.size == 2 ? static_cast<int16_t>(value) : static_cast<int32_t>(value));
    }
    if (field.bits != nullptr) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%08X", value);
        return hex;
    }
    return std::to_string(value);
}

std::vector<FieldChange> ChangedFields(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                       const std::vector<std::string>& names) {
    std::vector<FieldChange> changes;
    std::vector<std::string> seen;
    const size_t beforePublic = PublicSize(before);
    const size_t afterPublic = PublicSize(after);
    if (beforePublic == 0 || afterPublic == 0) return changes;
    for (const std::string& name : names) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        FieldPlace field;
        if (!FindField(name, &field)) continue;
        // Each private offset counts from its own record's dmSize, so records with public parts of
        // different lengths still line up: offset 8 is compared at byte 228 after a dmSize of 220
        // and at byte 164 after one of 156.
        const size_t was = field.offset + (field.inPrivate ? beforePublic : 0);
        const size_t is = field.offset + (field.inPrivate ? afterPublic : 0);
        if (was + field.size > before.size() || is + field.size > after.size()) continue;
        // Raw bytes decide, not the written values, so two texts that differ only after their
        // terminator are reported with the same text before and after.
        if (std::memcmp(before.data() + was, after.data() + is, field.size) == 0) continue;
        changes.push_back({name, FieldValueText(field, before.data() + was), FieldValueText(field, after.data() + is)});
    }
    return changes;
}

}  // namespace qeltool
