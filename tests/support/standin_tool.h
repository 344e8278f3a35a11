// The words that start the stand-in tool in the tests, and the tool's first line.
#ifndef RIRERUVE_TESTS_STANDIN_TOOL_H
#define RIRERUVE_TESTS_STANDIN_TOOL_H

#include <string>
#include <vector>

namespace rireruve::testing {

inline const std::string kListening = "rireruve-standin: listening on 127.0.0.1:";

// The words that start the tool with `options`; in a cross build the emulator comes first.
inline std::vector<std::string> tool(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {RIRERUVE_STANDIN_TOOL};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

// The words that run `command` against the tool on a free port, the tool started by `prefix`
// (which may change its user or its namespaces) when there is one.
inline std::vector<std::string> commandAgainstTheTool(const std::vector<std::string>& command,
                                                      const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    for (const std::string& word : tool({"--port", "0", "--"})) argv.push_back(word);
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// A log line without its last word, the time since the tool started (" +1.204s").
inline std::string untimed(const std::string& line) {
    const std::size_t plus = line.rfind(" +");
    if (plus == std::string::npos || line.empty() || line.back() != 's') return line;
    const std::string number = line.substr(plus + 2, line.size() - plus - 3);
    const bool timed = !number.empty() && number.find_first_not_of("0123456789.") == std::string::npos;
    return timed ? line.substr(0, plus) : line;
}

}  // namespace rireruve::testing

#endif
