// The graphics library's version resource, which the settings library's version
// dialog reads from the installed file.
#pragma once

#include "platform/base/resources.h"
#include "resources/version_info.h"

extern const ResourceEntry kVersionResourceEntry;
