// The run-time version: the one the library was built with, which a program compares with the
// version it was compiled against.

#include "rireruve/version.h"

const char* rireruve_version(void) { return RIRERUVE_VERSION; }
