/*
 * Holds the process's argument count and vector: zero and null until something assigns them.
 */
#include "runtime/core/SLXArguments.h"

int _omviArgc = 0;
char** _omviArgv = nullptr;
