/*
 * Storage for the process's argument count and vector, zero and null until set.
 */
#include "runtime/core/Arguments.h"

int _omviArgc = 0;
char** _omviArgv = nullptr;
