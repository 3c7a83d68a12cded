// The text output's integer math and the sine tables.
#include "render/text_math.h"

#include <cstdlib>

#include "render/font_resources.h"
#include "render/pdev.h"

namespace {

// sin(d) x 10000 and cos(d) x 10000 for d = 0..180, rounded.
constexpr int16_t kSine[181] = {
    0, 175, 349, 523, 698, 872, 1045, 1219, 1392, 1564,
    1736, 1908, 2079, 2250, 2419, 2588, 2756, 2924, 3090, 3256,
    3420, 3584, 3746, 3907, 4067, 4226, 4384, 4540, 4695, 4848,
    5000, 5150, 5299, 5446, 5592, 5736, 5878, 6018, 6157, 6293,
    6428, 6561, 6691, 6820, 6947, 7071, 7193, 7314, 7431, 7547,
    7660, 7771, 7880, 7986, 8090, 8192, 8290, 8387, 8480, 8572,
    8660, 8746, 8829, 8910, 8988, 9063, 9135, 9205, 9272, 9336,
    9397, 9455, 9511, 9563, 9613, 9659, 9703, 9744, 9781, 9816,
    9848, 9877, 9903, 9925, 9945, 9962, 9976, 9986, 9994, 9998,
    10000, 9998, 9994, 9986, 9976, 9962, 9945, 9925, 9903, 9877,
    9848, 9816, 9781, 9744, 9703, 9659, 9613, 9563, 9511, 9455,
    9397, 9336, 9272, 9205, 9135, 9063, 8988, 8910, 8829, 8746,
    8660, 8572, 8480, 8387, 8290, 8192, 8090, 7986, 7880, 7771,
    7660, 7547, 7431, 7314, 7193, 7071, 6947, 6820, 6691, 6561,
    6428, 6293, 6157, 6018, 5878, 5736, 5592, 5446, 5299, 5150,
    5000, 4848, 4695, 4540, 4384, 4226, 4067, 3907, 3746, 3584,
    3420, 3256, 3090, 2924, 2756, 2588, 2419, 2250, 2079, 1908,
    1736, 1564, 1392, 1219, 1045, 872, 698, 523, 349, 175,
    0,
};
constexpr int16_t kCosine[181] = {
    10000, 9998, 9994, 9986, 9976, 9962, 9945, 9925, 9903, 9877,
    9848, 9816, 9781, 9744, 9703, 9659, 9613, 9563, 9511, 9455,
    9397, 9336, 9272, 9205, 9135, 9063, 8988, 8910, 8829, 8746,
    8660, 8572, 8480, 8387, 8290, 8192, 8090, 7986, 7880, 7771,
    7660, 7547, 7431, 7314, 7193, 7071, 6947, 6820, 6691, 6561,
    6428, 6293, 6157, 6018, 5878, 5736, 5592, 5446, 5299, 5150,
    5000, 4848, 4695, 4540, 4384, 4226, 4067, 3907, 3746, 3584,
    3420, 3256, 3090, 2924, 2756, 2588, 2419, 2250, 2079, 1908,
    1736, 1564, 1392, 1219, 1045, 872, 698, 523, 349, 175,
    0, -175, -349, -523, -698, -872, -1045, -1219, -1392, -1564,
    -1736, -1908, -2079, -2250, -2419, -2588, -2756, -2924, -3090, -3256,
    -3420, -3584, -3746, -3907, -4067, -4226, -4384, -4540, -4695, -4848,
    -5000, -5150, -5299, -5446, -5592, -5736, -5878, -6018, -6157, -6293,
    -6428, -6561, -6691, -6820, -6947, -7071, -7193, -7314, -7431, -7547,
    -7660, -7771, -7880, -7986, -8090, -8192, -8290, -8387, -8480, -8572,
    -8660, -8746, -8829, -8910, -8988, -9063, -9135, -9205, -9272, -9336,
    -9397, -9455, -9511, -9563, -9613, -9659, -9703, -9744, -9781, -9816,
    -9848, -9877, -9903, -9925, -9945, -9962, -9976, -9986, -9994, -9998,
    -10000,
};

// The per-code emulation factor of codes 0x20-0x7F.
constexpr uint8_t kEmulation[96] = {
    0, 6, 5, 2, 2, 2, 2, 5, 7, 3, 3, 3, 7, 3, 7, 5,
    2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 7, 6, 4, 4, 4, 4,
    1, 2, 2, 1, 2, 1, 1, 1, 1, 7, 2, 0, 2, 1, 2, 2,
    2, 2, 2, 2, 1, 1, 1, 0, 1, 1, 2, 9, 2, 3, 5, 1,
    6, 2, 2, 2, 1, 2, 4, 1, 3, 8, 4, 2, 7, 1, 3, 3,
    2, 2, 5, 3, 5, 2, 3, 2, 3, 3, 3, 8, 6, 2, 0, 0,
};

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

}  // namespace

uint64_t IntSqrt(uint64_t n) {
    if (n == 0) return 0;
    uint64_t x = 1;
    uint64_t before = 0;  // the value before x; 0 is never one of the sequence
    for (;;) {
        const uint64_t q = n / x;
        if (q == x) return x;
        // (x + q) / 2 without overflow.
        const uint64_t next = x / 2 + q / 2 + (x & q & 1);
        // From 1 the sequence climbs once, then falls to the root and settles on one
        // value or swings between two: a repeat is always of one of the last two.
        if (next == x || next == before) return next;
        before = x;
        x = next;
    }
}

uint64_t Hypot(int64_t a, int64_t b) {
    if (a == 0) return Magnitude(b);
    if (b == 0) return Magnitude(a);
    const uint64_t ma = Magnitude(a);
    const uint64_t mb = Magnitude(b);
    // Lengths beyond 2^31 are not the printer's: the squares stay in 64 bits.
    const uint64_t limit = 0xFFFFFFFFull;
    const uint64_t ca = ma > limit ? limit : ma;
    const uint64_t cb = mb > limit ? limit : mb;
    const uint64_t sa = ca * ca;
    const uint64_t sb = cb * cb;
    return IntSqrt(sa > UINT64_MAX - sb ? UINT64_MAX : sa + sb);
}

int32_t ApproxHypot(int32_t a, int32_t b) { return ApproxVectorLength(a, b); }

int32_t NormaliseDegrees(int64_t degrees) {
    const int64_t d = degrees % 360;
    return static_cast<int32_t>(d < 0 ? d + 360 : d);
}

int32_t ArcSineDegrees(int64_t v) {
    // The nearest degree rather than the first one at or above |v|: the root under the
    // sine is rounded down, which pushes |v| a little high, and the first degree above
    // it would turn text drawn at 30 degrees by 31.
    const uint64_t m = Magnitude(v);
    int32_t d = 90;
    for (int32_t i = 0; i <= 90; ++i) {
        if (static_cast<uint64_t>(kSine[i]) < m) continue;
        d = i;
        if (i > 0 && m - static_cast<uint64_t>(kSine[i - 1]) < static_cast<uint64_t>(kSine[i]) - m) d = i - 1;
        break;
    }
    return v < 0 ? 360 - d : d;
}

int32_t SineTimes10000(int64_t degrees) {
    const int32_t d = NormaliseDegrees(degrees);
    return d <= 180 ? kSine[d] : -kSine[d - 180];
}

int32_t CosineTimes10000(int64_t degrees) {
    const int32_t d = NormaliseDegrees(degrees);
    return d <= 180 ? kCosine[d] : kCosine[360 - d];
}

int32_t DownSineTimes10000(int64_t degrees) { return -SineTimes10000(degrees); }

int32_t GetEmulationOffsets(const PrinterPdev* pdev, uint32_t code) {
    if (code < 0x20 || code > 0x7F) return 0;
    const char last = pdev->Text.szFontCode[7];
    if (last == '2' || last == '4') return 0;
    const int64_t t = kEmulation[code - 0x20];
    const int64_t resolution = pdev->dm.Public.dmPrintQuality;
    return static_cast<int32_t>(-(t * pdev->Text.lCellWidth1) / 100 * resolution / 240);
}
