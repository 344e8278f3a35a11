// The port file: decimal text naming the local service's TCP port.
#ifndef RIRERUVE_EXCHANGE_PORT_FILE_H
#define RIRERUVE_EXCHANGE_PORT_FILE_H

#include <cstddef>

namespace rireruve::exchange {

// The port the file at `path` names: the default port when it cannot be opened, otherwise its
// first bytes read as parsePortText reads them.
int readPortFile(const char* path) noexcept;

// The value of `text` as the C library's atoi reads it (leading blanks, an optional sign, digits
// up to the first other byte; 0 when no digit comes), but saturating at the int limits where atoi
// would overflow.
int parsePortText(const char* text, std::size_t length) noexcept;

}  // namespace rireruve::exchange

#endif
