// The port file: decimal text naming the local service's TCP port.
#ifndef RIRERUVE_EXCHANGE_PORT_FILE_H
#define RIRERUVE_EXCHANGE_PORT_FILE_H

#include <cstddef>

namespace rireruve::exchange {

// What readPortFile gives for a port file that exists but names no port it can vouch for: one
// that cannot be read without waiting or at all, one that changed under every reading, or one
// whose number may be cut short. A port that no exchange contacts, so the caller gets the default
// reply and nothing is sent.
inline constexpr int kUnreadablePort = 0;

// The port the file at `path` names: the default port when this process has no such file (none
// there, or one it may not read); kUnreadablePort when the file is not a regular file, when
// opening or reading it fails otherwise (an interruption that keeps coming included), when it
// changes during every one of a few readings, or when its number reaches the last byte read of a
// file that holds more; else its first kPortFileReadLimit bytes, all of one version of the file
// (read whole, however short each read is), as parsePortText reads them.
int readPortFile(const char* path) noexcept;

// The value of `text` as the C library's atoi reads it (leading blanks, an optional sign, digits
// up to the first other byte; 0 when no digit comes), but saturating at the int limits where atoi
// would overflow.
int parsePortText(const char* text, std::size_t length) noexcept;

}  // namespace rireruve::exchange

#endif
