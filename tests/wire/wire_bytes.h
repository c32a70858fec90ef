// The byte helpers live in tests/support; the fuzz targets, which see only
// this folder, still include them by this name.
#pragma once

#include "../support/wire_bytes.h"
