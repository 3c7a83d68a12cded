// The model description reader: the keyword-line text of a printer model, read line by
// line from a mapped view or through buffered file reads, into a ModelHeader and a
// ModelParseBody that PackModelData (model_access.h) turns into the ModelData block.
#pragma once

#include <cstdint>

#include "core/model_data.h"
#include "core/name_codes.h"
#include "platform/base/wintypes.h"

// Keywords the reader knows, with their codes, in table order: 56 entries (55 without
// *GrayPattern in the NT 3.51 flavour) and the null-named end entry.
extern const NameCodeEntry* const ModelKeywordTable;
// Number of entries of ModelKeywordTable before its end entry.
uint32_t ModelKeywordCount();

// Zero-fills both records and sets Size to the flavour's header size and Version 1024.
void InitModelParse(ModelHeader* header, ModelParseBody* body);

// Reads the whole input of `ctx` into header and body. The caller sets the input up
// beforehand: Next/BytesLeft over a whole view with Refill null, or BytesLeft 0 and a
// Refill that hands the input in pieces. Returns 1 at the end of the input, -1 when the
// keyword reader met the end.
int32_t ParseModelDescription(ModelHeader* header, ModelParseBody* body, ModelParseContext* ctx);

// Convenience for a whole in-memory view: zero-fills ctx and points it at the bytes.
void SetModelParseView(ModelParseContext* ctx, const void* data, uint32_t size);

// ---- line and token readers (all on ctx) ------------------------------------------

// Reads the next non-blank line into ctx->Line (Cursor at its start); returns AtEnd.
uint32_t ReadModelLine(ModelParseContext* ctx);
// Skips blanks and tabs, reading further lines while the cursor is at a line's end.
void SkipBlanks(ModelParseContext* ctx);
// Reads a blank-delimited token of at most size - 1 characters (':' dropped, ';' ends it).
void ReadToken(ModelParseContext* ctx, char* out, uint32_t size);
// Reads the line's first token and looks it up; 0 unknown, -1 at the end of the input.
int32_t ReadKeyword(ModelParseContext* ctx, const NameCodeEntry* table);
// Reads an option name up to ':' or the line end (at most size - 1 characters, trailing
// blanks removed); writes nothing at the end of the input.
void ReadOptionName(ModelParseContext* ctx, char* out, uint32_t size);
// Reads a font name up to ':' or the line end and looks it up; 0 when unknown or missing.
uint32_t ReadFontCode(ModelParseContext* ctx, const NameCodeEntry* table);
// Reads a double-quoted text that may run over lines, storing at most size - 1
// characters; returns the stored length + 1. A line without a quote gives "".
uint32_t ReadQuotedString(ModelParseContext* ctx, char* out, uint32_t size);
// Reads a decimal number (optional quote, sign, dropped fraction); 0 when there is none.
int32_t ReadNumber(ModelParseContext* ctx);
// Reads width and height into the record's Width and Height.
void ReadPaperDimension(ModelParseContext* ctx, ModelPaperDimension* record);
// Reads lower-left x, lower-left y, upper-right x, upper-right y into left, top, right, bottom.
void ReadImageableArea(ModelParseContext* ctx, int32_t rect[4]);
// Reads eight hexadecimal bytes.
void ReadGrayPatternBytes(ModelParseContext* ctx, uint8_t out[8]);
// Reads one hexadecimal token; its low eight bits.
uint8_t ReadHexByte(ModelParseContext* ctx);

// ---- string helpers ----------------------------------------------------------------

// strlen + 1.
uint32_t AnsiStringSize(const char* s);
// TRUE when both strings are byte for byte equal (both empty included).
BOOL AnsiStringEqual(const char* a, const char* b);
