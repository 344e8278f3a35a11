// The descriptors a child process inherits: a program started now lists its own, as exec left
// them, so that a test can show which of this process's descriptors a child would hold.
#ifndef RIRERUVE_TESTS_CHILD_DESCRIPTORS_H
#define RIRERUVE_TESTS_CHILD_DESCRIPTORS_H

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/open_descriptors.h"

namespace rireruve::testing {

// Descriptor number -> target of each descriptor that a program started now holds, its standard
// three and the listing's own directory among them. Empty when the program cannot run.
inline Descriptors descriptorsOfAChild() {
    Descriptors held;
    ChildProcess lister({"find", "/proc/self/fd", "-mindepth", "1", "-printf", "%f %l\\n"});
    for (const std::string& line : lister.remainingLines()) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        held[std::stoi(line.substr(0, space))] = line.substr(space + 1);
    }
    lister.waitForExit();
    return held;
}

}  // namespace rireruve::testing

#endif
