// The command the tool runs against its service, and every process it starts. None may outlive
// the tool: a command left running in the tool's private namespace, after the tool was killed,
// would call a service that is gone, and no one would stop it.
//
// The command leads a process group of its own, which its children join, so that the tool ends
// them all with one signal. SIGKILL of the tool gives it no chance to: a watchdog process in the
// group, with nothing but a pipe from the tool, sees that pipe end when the tool does, removes
// what the tool leaves behind and kills the group. Being a member, it holds the group's number
// while it lives, so no signal of the tool's ever reaches a group that reused the number. A
// process that leaves the group (with setsid) gets the group's signals too, found through its
// parents while they live; one whose parents have all ended (a daemon), or one left when the tool
// was killed, leaves its fate to itself.
#ifndef RIRERUVE_STANDIN_PROGRAM_CHILD_COMMAND_H
#define RIRERUVE_STANDIN_PROGRAM_CHILD_COMMAND_H

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "standin/server/unique_descriptor.h"

namespace rireruve::standin {

struct CommandGroup {
    pid_t command = -1;  // its id names the group
    pid_t watchdog = -1;
    UniqueDescriptor toolAlive;  // the pipe the watchdog watches, open as long as the tool lives
};

// Starts `command` (its first word looked up in PATH unless it holds a slash) with the signal
// mask `mask`, in a group of its own with its watchdog, which removes `leftBehind` (files, then
// an emptied folder last) should the tool be killed. Start it from the thread that lives as long
// as the tool: the command's death signal follows the thread that started it. Throws
// std::runtime_error "cannot run WORD: REASON" when the command cannot be run.
CommandGroup startCommand(const std::vector<std::string>& command, const sigset_t& mask,
                          const std::vector<std::string>& leftBehind);

// Sends `signal` to the command's group and returns the command's wait status once it has ended.
// A command may ignore that signal; a SIGINT, SIGTERM or SIGHUP after it, taken from the blocked
// signals `waited` (SIGCHLD among them), kills the group, so that a user is never left without a
// way to stop the tool. With `killAfter`, the group is killed, too, once that long has passed
// without the command's end.
int stopCommand(const CommandGroup& group, int signal, const sigset_t& waited,
                std::chrono::milliseconds killAfter = std::chrono::milliseconds(0));

// Kills whatever is left of the group, the watchdog with it, and reaps the watchdog: for the end
// of the run, once the command has ended.
void endGroup(CommandGroup& group);

// "status 3", or "killed by SIGTERM", for a wait status.
std::string describeEnd(int waitStatus);

}  // namespace rireruve::standin

#endif
