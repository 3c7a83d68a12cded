// The graphics library's version resource: file version 4.0, 1.2000 and the project's
// copyright, in Japanese (0x0411) with UTF-16 text (code page 1200).
#include "render/version_resource.h"

namespace {
constexpr VersionInfoSpec kGraphicsVersion{0x00040000, (1u << 16) | 2000, 0x0411, 1200,
                                           u"Copyright (C) 2026 The Tessaline driver project"};
constexpr auto kGraphicsVersionBytes = EncodeVersionInfo<kGraphicsVersion>();
}  // namespace

const ResourceEntry kVersionResourceEntry = {RT_VERSION_ID, 1, kGraphicsVersionBytes.data(),
                                             static_cast<uint32_t>(kGraphicsVersionBytes.size())};
