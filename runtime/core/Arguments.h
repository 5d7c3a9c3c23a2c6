#pragma once

// The process's command line as the application's entry point stored it, for the runtime.
extern int _omviArgc;
extern char** _omviArgv;
