// The library finds the service only through its port file, so a command that the tool runs is
// shown a port file of its own: the tool moves itself into a private mount namespace whose port
// file names the tool's port, and the command inherits it. The machine's own files stay as they
// are.
#ifndef RIRERUVE_STANDIN_PROGRAM_PRIVATE_PORT_FILE_H
#define RIRERUVE_STANDIN_PROGRAM_PRIVATE_PORT_FILE_H

#include <cstdint>

namespace rireruve::standin {

// Moves this process into a mount namespace of its own (inside a user namespace of its own where
// it lacks the privilege for one alone) in which the port file's directory is a private tmpfs,
// every entry of the real one still in place except the port file. Must run before the process
// starts a thread: the kernel gives a user namespace to single-threaded processes only. Throws
// std::runtime_error saying which step the system refused.
void enterPrivatePortFile();

// Writes `port` into the private port file and checks that the library reads it back.
void writePrivatePortFile(std::uint16_t port);

}  // namespace rireruve::standin

#endif
