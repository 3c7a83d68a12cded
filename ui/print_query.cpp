// The print query: the job's device mode against the one the driver would print with.
#include "ui/print_query.h"

#include <cstddef>
#include <cstring>

#include "core/devmode_merge.h"
#include "core/forms.h"
#include "core/model_access.h"
#include "core/model_cache.h"
#include "core/services.h"
#include "ui/library.h"
#include "ui/message_format.h"

namespace {

struct ComparedField {
    DWORD Bit;
    size_t Offset;
    UINT Error;
};

// In the order the fields are compared; the first difference is reported.
constexpr ComparedField kComparedFields[] = {
    {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation), kQueryOrientation},
    {DM_DUPLEX, offsetof(DEVMODEW, dmDuplex), kQueryDuplex},
    {DM_COLLATE, offsetof(DEVMODEW, dmCollate), kQueryCollate},
    {DM_TTOPTION, offsetof(DEVMODEW, dmTTOption), kQueryTrueType},
    {DM_COLOR, offsetof(DEVMODEW, dmColor), kQueryColor},
    {DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource), kQuerySource},
    {DM_SCALE, offsetof(DEVMODEW, dmScale), kQueryScale},
    {DM_COPIES, offsetof(DEVMODEW, dmCopies), kQueryCopies},
    {DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality), kQueryQuality},
};

SHORT LoadShort(const void* record, size_t offset) {
    SHORT value = 0;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof(value));
    return value;
}

// Formats the text of an error id into the spooler's buffer, whose sizes are bytes.
void ReportError(DEVQUERYPRINT_INFO* info, UINT error) {
    DWORD needed = 0;
    FormatMessageText(UiModule(), info->pszErrorStr, info->cchErrorStr / sizeof(WCHAR), &needed, u"%!", error);
    info->cchNeeded = needed * static_cast<DWORD>(sizeof(WCHAR));
}

}  // namespace

UINT CompareJobFields(const DEVMODEW* job, const DriverDevmode& effective) {
    const size_t size = job->dmSize;
    if (size < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return 0;
    const DWORD fields = job->dmFields;
    for (const ComparedField& field : kComparedFields) {
        if ((fields & field.Bit) == 0 || field.Offset + sizeof(SHORT) > size) continue;
        if (LoadShort(job, field.Offset) != LoadShort(&effective.Public, field.Offset)) return field.Error;
    }
    return 0;
}

QEL_UI_EXPORT BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->pDevMode == nullptr) return TRUE;
    UINT error = 0;
    ModelData* model = GetModelData(info->hPrinter);
    DriverDevmode* effective = nullptr;
    if (model == nullptr) {
        error = kQueryNoModel;
    } else if ((effective = static_cast<DriverDevmode*>(AllocCoreBlock(sizeof(DriverDevmode)))) == nullptr) {
        error = kQueryNoMemory;
    } else {
        std::memset(effective, 0, sizeof(DriverDevmode));
        WCHAR nickName[128] = {};
        CopyModelNickName(model, nickName, 128);
        // A record that cannot be merged prints with what was built so far, as the driver would.
        BuildEffectiveDevmode(effective, info->pDevMode, info->hPrinter, nickName, model);
        MatchDevmodeForm(info->hPrinter, effective, model);
        error = CompareJobFields(info->pDevMode, *effective);
    }
    if (error != 0) ReportError(info, error);
    ReleaseModelData(model);
    FreeCoreBlock(effective);
    return error == 0 ? TRUE : FALSE;
}
