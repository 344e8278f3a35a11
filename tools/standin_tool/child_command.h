// The command the tool runs against its service. It must not outlive the tool: a command left
// running in the tool's private namespace, after the tool was killed, would call a service that
// is gone, and no one would stop it.
#ifndef RIRERUVE_STANDIN_TOOL_CHILD_COMMAND_H
#define RIRERUVE_STANDIN_TOOL_CHILD_COMMAND_H

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace rireruve::standin {

// Starts `command` (its first word looked up in PATH unless it holds a slash) with the signal
// mask `mask`. The command is killed when the thread that started it ends, however the tool ends,
// SIGKILL included: start it from the thread that lives as long as the tool. Throws
// std::runtime_error "cannot run WORD: REASON" when the command cannot be run.
pid_t startCommand(const std::vector<std::string>& command, const sigset_t& mask);

// Sends `signal` to the command `child` and returns its wait status once it has ended. A command
// may ignore that signal; a SIGINT or SIGTERM after it, taken from the blocked signals `waited`
// (SIGCHLD among them), kills it, so that a user is never left without a way to stop the tool.
int stopCommand(pid_t child, int signal, const sigset_t& waited);

}  // namespace rireruve::standin

#endif
