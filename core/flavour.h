// Which deliverable this copy of the shared core is compiled for. Exactly one of
// QEL_FLAVOUR_GR4, QEL_FLAVOUR_UI4, QEL_FLAVOUR_GR3, QEL_FLAVOUR_UI3 is defined by the
// build; the logic asks these constants instead of testing the macros.
#pragma once

#include <cstdint>

namespace flavour {

#if defined(QEL_FLAVOUR_GR4)
inline constexpr bool kGraphics = true;
inline constexpr bool kNt351 = false;
#elif defined(QEL_FLAVOUR_UI4)
inline constexpr bool kGraphics = false;
inline constexpr bool kNt351 = false;
#elif defined(QEL_FLAVOUR_GR3)
inline constexpr bool kGraphics = true;
inline constexpr bool kNt351 = true;
#elif defined(QEL_FLAVOUR_UI3)
inline constexpr bool kGraphics = false;
inline constexpr bool kNt351 = true;
#else
#error "the build must choose a flavour of the core"
#endif

// The kernel-mode library runs on engine services; the other three on Win32 services.
inline constexpr bool kKernelMode = kGraphics && !kNt351;
inline constexpr bool kUserInterface = !kGraphics;

// Sizes that differ between the two operating-system generations.
inline constexpr uint32_t kModelHeaderSize = kNt351 ? 68 : 76;
inline constexpr uint16_t kPublicDevmodeSize = kNt351 ? 188 : 220;
inline constexpr uint16_t kPrivateDevmodeSize = 452;
inline constexpr uint32_t kDevmodeSize = kPublicDevmodeSize + kPrivateDevmodeSize;

}  // namespace flavour
