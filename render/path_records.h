// The records of a path as the engine hands them out, read once so that a path can be
// counted, checked and written without enumerating it again.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

// The records of a path as PATHOBJ_bEnum hands them out, kept in engine memory; their
// points stay the path's.
class PathRecords {
public:
    explicit PathRecords(const PrinterPdev* pdev) : pdev_(pdev) {}
    ~PathRecords();
    PathRecords(const PathRecords&) = delete;
    PathRecords& operator=(const PathRecords&) = delete;

    // Reads every record from the path's start; FALSE without a path, when memory fails,
    // or when the path has more than maxRecords records. The empty record that ends the
    // enumeration is not kept.
    BOOL Read(PATHOBJ* ppo, uint32_t maxRecords = UINT32_MAX);
    const PATHDATA* Data() const { return records_; }
    uint32_t Count() const { return count_; }

private:
    const PrinterPdev* pdev_;
    PATHDATA* records_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};
