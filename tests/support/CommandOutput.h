#pragma once

// The command runner lives in testing/, where the benchmarks and the media probe reach it too.
#include "testing/CommandOutput.h"
