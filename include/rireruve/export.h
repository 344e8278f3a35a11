// Symbol visibility of the public API. The library is built with hidden visibility by default, so
// only what is marked here leaves the shared object.
#ifndef RIRERUVE_EXPORT_H
#define RIRERUVE_EXPORT_H

#if defined(RIRERUVE_BUILDING_LIBRARY)
#define RIRERUVE_API __attribute__((visibility("default")))
#else
#define RIRERUVE_API
#endif

#endif
