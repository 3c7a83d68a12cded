// The server's form list, shared by every printer: enumeration at level 1, user forms
// added and deleted. Built-in forms cannot be deleted, so the paper ids of the list (the
// 1-based positions) never move.
#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/service.h"
#include "platform/spooler/winspool.h"

namespace standin::spooler {
namespace {

struct FormRow {
    std::u16string name;
    FORM_INFO_1W info;  // pName unset
};

// The whole form list in its order; false when the store cannot be read.
bool LoadForms(std::vector<FormRow>* forms) {
    Statement query(
        "SELECT name, flags, cx, cy, area_left, area_top, area_right, area_bottom FROM forms ORDER BY position");
    int step;
    while ((step = query.Step()) == SQLITE_ROW) {
        FormRow row{query.Text(0), {}};
        row.info.Flags = static_cast<DWORD>(query.Integer(1));
        row.info.Size = {static_cast<LONG>(query.Integer(2)), static_cast<LONG>(query.Integer(3))};
        row.info.ImageableArea = {static_cast<LONG>(query.Integer(4)), static_cast<LONG>(query.Integer(5)),
                                  static_cast<LONG>(query.Integer(6)), static_cast<LONG>(query.Integer(7))};
        forms->push_back(std::move(row));
    }
    return step == SQLITE_DONE;
}

// Lays out the FORM_INFO_1W array and then the names; measures when buffer is null.
size_t LayOutForms(const std::vector<FormRow>& forms, BYTE* buffer) {
    BufferLayout layout(buffer);
    BYTE* records = layout.Place(forms.size() * sizeof(FORM_INFO_1W), alignof(FORM_INFO_1W));
    for (size_t i = 0; i < forms.size(); ++i) {
        FORM_INFO_1W info = forms[i].info;
        info.pName = layout.String(forms[i].name);
        if (records != nullptr) std::memcpy(records + i * sizeof(FORM_INFO_1W), &info, sizeof(info));
    }
    return layout.used();
}

// Whether the caller may change the forms: a printer's handle only while its user has
// the right to change the printer (the server's handle always).
bool MayChangeForms(HANDLE handle) {
    PrinterHandle* live = FindHandle(handle);
    if (live == nullptr) return false;
    if (live->printer.empty()) return true;
    PrinterRecord record;
    return LoadPrinter(live->printer, &record) && record.mayAdminister;
}

}  // namespace

namespace service {

// The server's form list at level 1 in the caller's buffer.
QEL_SPOOL_SERVICE_API BOOL EnumForms(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize,
                                     LPDWORD needed, LPDWORD returned) {
    std::lock_guard guard(SpoolerLock());
    if (FindHandle(printer) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (needed == nullptr || returned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *returned = 0;
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::vector<FormRow> forms;
    if (!LoadForms(&forms)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const size_t size = LayOutForms(forms, nullptr);
    *needed = static_cast<DWORD>(size);
    if (buffer == nullptr || bufferSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    LayOutForms(forms, buffer);
    *returned = static_cast<DWORD>(forms.size());
    return TRUE;
}

}  // namespace service
}  // namespace standin::spooler

using namespace standin::spooler;

// EnumForms with its fault point.
QEL_SPOOL_API BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed,
                              LPDWORD returned) {
    if (standin::ShouldFail(standin::Service::EnumForms)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return service::EnumForms(printer, level, buffer, bufferSize, needed, returned);
}

// Adds a form at the end of the list.
QEL_SPOOL_API BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form) {
    if (standin::ShouldFail(standin::Service::AddForm)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::lock_guard guard(SpoolerLock());
    if (FindHandle(printer) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!MayChangeForms(printer)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (form == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FORM_INFO_1W info;
    std::memcpy(&info, form, sizeof(info));
    if (info.pName == nullptr || info.pName[0] == 0) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    const RECTL& area = info.ImageableArea;
    if (info.Size.cx <= 0 || info.Size.cy <= 0 || area.left > area.right || area.top > area.bottom) {
        SetLastError(ERROR_INVALID_FORM_SIZE);
        return FALSE;
    }
    const std::u16string name(info.pName);
    Statement exists("SELECT 1 FROM forms WHERE name = ?");
    exists.Bind(1, name);
    const int step = exists.Step();
    if (step == SQLITE_ROW) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    // A driver may add printer forms; anything else a caller adds is a user form, never a
    // built-in one.
    const DWORD flags = info.Flags == FORM_PRINTER ? FORM_PRINTER : FORM_USER;
    Statement insert(
        "INSERT INTO forms (name, flags, cx, cy, area_left, area_top, area_right, area_bottom)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, name)
        .Bind(2, static_cast<long long>(flags))
        .Bind(3, info.Size.cx)
        .Bind(4, info.Size.cy)
        .Bind(5, area.left)
        .Bind(6, area.top)
        .Bind(7, area.right)
        .Bind(8, area.bottom);
    if (step != SQLITE_DONE || !insert.Run()) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

// Deletes a form that is not built in.
QEL_SPOOL_API BOOL DeleteFormW(HANDLE printer, LPWSTR formName) {
    if (standin::ShouldFail(standin::Service::DeleteForm)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::lock_guard guard(SpoolerLock());
    if (FindHandle(printer) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!MayChangeForms(printer)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (formName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Statement query("SELECT flags FROM forms WHERE name = ?");
    query.Bind(1, std::u16string(formName));
    if (query.Step() != SQLITE_ROW) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    if ((query.Integer(0) & FORM_BUILTIN) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Statement remove("DELETE FROM forms WHERE name = ?");
    remove.Bind(1, std::u16string(formName));
    if (!remove.Run()) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
