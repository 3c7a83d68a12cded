// The text output's integer math: square roots and vector lengths, the angle of a
// sine, the sine and cosine tables in ten-thousandths, and the character-width and
// emulation-offset lookups of the single-byte printer fonts.
#pragma once

#include <cstdint>

struct PrinterPdev;

// The integer square root by Newton's iteration from 1, stopping at the first value
// that repeats an earlier value of the sequence or equals n / x; 0 for 0.
uint64_t IntSqrt(uint64_t n);
// |b| when a is 0, |a| when b is 0, else IntSqrt (a * a + b * b), in 64-bit arithmetic.
uint64_t Hypot(int64_t a, int64_t b);
// The length of (a, b) rounded up, as the font queries measure it (at most 0x7FFFFFFF).
int32_t ApproxHypot(int32_t a, int32_t b);
// The degree 0..90 whose sine x 10000 is nearest |v| (90 beyond 10000); 360 - that
// degree for negative v.
int32_t ArcSineDegrees(int64_t v);
// Sine and cosine of an angle in degrees (any value, taken modulo 360) x 10000.
int32_t SineTimes10000(int64_t degrees);
int32_t CosineTimes10000(int64_t degrees);
// The sine for the printer's downward y axis: -SineTimes10000.
int32_t DownSineTimes10000(int64_t degrees);
// The angle in degrees normalised to 0..359.
int32_t NormaliseDegrees(int64_t degrees);

// How far a single-byte printer font's character `code` is moved back along the
// escapement, in pixels, so that the printer's fixed cell matches the font's advance;
// 0 outside 0x20-0x7F and for the monospaced faces (Courier, OCR-B).
int32_t GetEmulationOffsets(const PrinterPdev* pdev, uint32_t code);
