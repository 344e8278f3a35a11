// What a refusal of the system means to the person who runs the tool, beyond its errno's name.
#ifndef RIRERUVE_STANDIN_SERVER_SYSTEM_WORDS_H
#define RIRERUVE_STANDIN_SERVER_SYSTEM_WORDS_H

#include <cerrno>
#include <string>
#include <system_error>

namespace rireruve::standin {

// EAGAIN from fork or pthread_create says "Resource temporarily unavailable", which names no
// resource: it is the limit on a user's or a container's tasks.
inline std::string systemWords(int error) {
    if (error == EAGAIN) {
        return "the system gives no further process or thread: the limit on tasks is reached (ulimit -u, or a "
               "container's pids limit)";
    }
    return std::system_category().message(error);
}

}  // namespace rireruve::standin

#endif
