// What the stand-in tool says when it fails, and the exit statuses, as the help text's table gives
// them.
#ifndef RIRERUVE_STANDIN_PROGRAM_TOOL_STATUS_H
#define RIRERUVE_STANDIN_PROGRAM_TOOL_STATUS_H

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace rireruve::standin {

inline constexpr const char* kProgram = "rireruve-standin";

inline constexpr int kDiffer = 1;
inline constexpr int kNotStarted = 2;
inline constexpr int kCommandOtherwise = 3;
inline constexpr int kBothOtherwise = 4;
// As the timeout command says that its command ran out of time.
inline constexpr int kTimeLimit = 124;
// As a shell answers a command it cannot run.
inline constexpr int kCannotRun = 127;

inline int fail(const std::string& message, int status = kNotStarted) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

inline int exitStatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Ends a run early with `status`, once the step that throws it has said why.
struct RunEnded {
    int status;
};

[[noreturn]] inline void endRun(const std::string& message, int status = kNotStarted) {
    throw RunEnded{fail(message, status)};
}

}  // namespace rireruve::standin

#endif
