#pragma once

#include "platform/foundation/JsonFwd.h"

// A CSS length as pages write sizes: "120px" (any case of "px"), a bare number ("120", 120) or a
// percentage of `reference` ("50%"), with blanks around allowed. -1 for anything else (missing,
// empty, "auto", other units, non-numeric text, booleans). Any thread.
double PT_Parse_GetMeasurement(const Json& value, double reference);
