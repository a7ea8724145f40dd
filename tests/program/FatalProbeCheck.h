#pragma once
// The probe's failing check sits in a header reached through an absolute
// include folder, as most engine headers are.
#include "core/Log.h"

inline void probeCheck(int argc) { ENGINE_CHECK(argc == 0); }
