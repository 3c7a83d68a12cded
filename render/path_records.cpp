// The records of a path, read whole from the engine.
#include "render/path_records.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "render/pdev.h"

namespace {
// The first size of a record list; it doubles as it fills.
constexpr uint32_t kFirstRecordCapacity = 16;
}  // namespace

PathRecords::~PathRecords() {
    if (records_ != nullptr) FreeRecordMem(pdev_, records_);
}

// Every record in order, the list grown in engine memory as it fills.
BOOL PathRecords::Read(PATHOBJ* ppo, uint32_t maxRecords) {
    count_ = 0;
    if (ppo == nullptr) return FALSE;
    PATHOBJ_vEnumStart(ppo);
    for (BOOL more = TRUE; more;) {
        PATHDATA record{};
        more = PATHOBJ_bEnum(ppo, &record);
        if (!more && record.count == 0 && record.flags == 0) break;
        if (count_ == maxRecords) return FALSE;
        if (count_ == capacity_) {
            const uint64_t grown = capacity_ == 0 ? kFirstRecordCapacity : uint64_t{capacity_} * 2;
            const uint32_t capacity = static_cast<uint32_t>(std::min<uint64_t>(grown, maxRecords));
            if (uint64_t{capacity} * sizeof(PATHDATA) > ULONG_MAX) return FALSE;
            auto* larger =
                static_cast<PATHDATA*>(AllocRecordMem(pdev_, capacity * sizeof(PATHDATA), false));
            if (larger == nullptr) return FALSE;
            if (records_ != nullptr) {
                std::memcpy(larger, records_, count_ * sizeof(PATHDATA));
                FreeRecordMem(pdev_, records_);
            }
            records_ = larger;
            capacity_ = capacity;
        }
        records_[count_++] = record;
    }
    return TRUE;
}
