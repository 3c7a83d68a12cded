// The paper page's pictures (RT_BITMAP resources): one for each paper and orientation,
// 128 x 128 pixels, made at build time by generators/gen_paper_pictures.cpp. Each is a
// bottom-up one-bit DIB as the resource stores it: a 40-byte BITMAPINFOHEADER, two
// colour-table entries (black, white) and 128 rows of 16 bytes.
//
// Ids: 4000 + row for a paper printed portrait, 14000 + row landscape, the rows in the
// order of the paper codes 8, 9, 11, 12, 13, 1, 43, 69, 91, 257 to 270; row 23 for any
// other paper. The line-printer conversions (rows 21, 22) print landscape only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kPaperPictureSide = 128;
inline constexpr uint32_t kPaperPictureBytesEach = 40 + 8 + kPaperPictureSide * kPaperPictureSide / 8;

inline constexpr uint16_t kPaperPictureIds[] = {
    4000,  4001,  4002,  4003,  4004,  4005,  4006,  4007,  4008,  4009,  4010,  4011,  4012,  4013,  4014,  4015,
    4016,  4017,  4018,  4019,  4020,  4023,  14000, 14001, 14002, 14003, 14004, 14005, 14006, 14007, 14008, 14009,
    14010, 14011, 14012, 14013, 14014, 14015, 14016, 14017, 14018, 14019, 14020, 14021, 14022, 14023,
};
inline constexpr uint32_t kPaperPictureCount = sizeof(kPaperPictureIds) / sizeof(kPaperPictureIds[0]);

extern const uint8_t kPaperPictureBytes[kPaperPictureCount * kPaperPictureBytesEach];

// The bytes of picture number i of kPaperPictureIds.
constexpr const uint8_t* PaperPictureAt(uint32_t i) { return kPaperPictureBytes + i * kPaperPictureBytesEach; }
