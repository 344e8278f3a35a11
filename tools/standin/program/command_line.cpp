#include "standin/program/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "standin/notation/operation_names.h"
#include "standin/notation/request_reading.h"
#include "standin/program/seconds_text.h"
#include "standin/replies/reply_plan.h"

namespace rireruve::standin {

namespace {

std::uint64_t number(const std::string& option, const std::string& text, std::uint64_t lowest, std::uint64_t highest) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
        throw std::invalid_argument(option + " takes a whole number from " + std::to_string(lowest) + " to " +
                                    std::to_string(highest) + ", not \"" + text + "\"");
    }
    return value;
}

void setFile(const std::string& option, const std::string& value, std::string& path) {
    if (value.empty()) throw std::invalid_argument(option + " needs a file name");
    path = value;
}

// The options that take a value, each with what it sets and its help. "@PORT@" and "@PORT_FILE@"
// in a help text stand for the library's default port and port file.
struct ValueOption {
    const char* name;
    const char* value;
    void (*set)(Options& options, const std::string& option, const std::string& value);
    const char* help;
};

constexpr ValueOption kValueOptions[] = {
    {"--port", "N",
     [](Options& o, const std::string& option, const std::string& value) {
         o.port = static_cast<std::uint16_t>(number(option, value, 0, 65535));
     },
     R"(listen on port N (default @PORT@, the port the library uses when the device
                  has no port file); 0 picks a free port. The first line printed names the port.)"},
    {"--replies", "FILE",
     [](Options& o, const std::string& option, const std::string& value) { setFile(option, value, o.repliesPath); },
     R"(answer from FILE: one line per reply, the operation (its name, its Lua
                  function's name or its type code, decimal or 0x8003), the words below,
                  then the reply text, a JSON object, for example
                    openVPN {"flag": false, "msg1": "wrong password"}
                    0x8006 {"flag": true, "msg2": "balance 0.00", "x": 0}
                    getBalance delay=3000 no-reply
                  Several lines for one operation answer its requests in turn, and the
                  last one answers all that follow: "fails twice, then succeeds" is two
                  no-reply lines and a reply. Blank lines and lines that start with # are
                  skipped. The library's own reader reads each reply: fields a reply leaves
                  out, or gives in a kind the library skips, hold a new record's values
                  (texts empty, flag false, integers -1); a skipped field is kept and
                  warned of, with what the script sees. A line without a reply text sends
                  the default reply (below), as does an operation the file leaves out.
                  "when" and a JSON object of request fields, before the reply, make a
                  line answer only the requests with those fields, before the lines
                  without "when":
                    getBalance when {"msg1": "bob"} {"flag": true, "msg2": "0.00"}
                  Whatever the tool cannot take refuses the file, naming the line and
                  column: a key twice in an object, a type code no operation uses, a
                  "when" that could never match (a field its operation never sends).)"},
    {"--expect", "FILE",
     [](Options& o, const std::string& option, const std::string& value) { setFile(option, value, o.expectPath); },
     R"(check the requests: FILE names those the run must bring, in order, one
                  line each, written as in a replies file: the operation, then a JSON
                  object of the fields that matter, for example
                    openVPN {"msg1": "alice", "msg2": "s3cret"}
                    getBalance
                  When the command or the tool ends, every difference is printed (a
                  request missing, moved or unexpected, the fields of a request that
                  differ), and the exit status says so (below), whatever the command's.)"},
    {"--command-status", "N",
     [](Options& o, const std::string& option, const std::string& value) {
         o.commandStatus = static_cast<int>(number(option, value, 0, 255));
     },
     R"(the status that COMMAND should end with (default 0): a fault-path
                  test of a script that exits 2 on purpose gives --command-status 2)"},
    {"--log-json", "FILE",
     [](Options& o, const std::string& option, const std::string& value) { setFile(option, value, o.jsonLogPath); },
     R"(write each request to FILE as one JSON object per line: its number, its
                  time in seconds, its operation, every field it carried, and what was sent
                  back ("sent": "reply" with "reply", a fault's words, or "nothing") with
                  the replies line that gave it ("line", none for the tool's own default);
                  bytes that are no UTF-8 are written as \u00XX)"},
    {"--log", "FILE",
     [](Options& o, const std::string& option, const std::string& value) { setFile(option, value, o.logPath); },
     R"(write the tool's own lines (the port, each request, the stop) to FILE,
                  not to the standard output, which COMMAND then has to itself: the output
                  of busted -o json or -o junit stays valid. Messages stay on stderr)"},
    {"--count", "N",
     [](Options& o, const std::string& option, const std::string& value) {
         o.count = static_cast<std::size_t>(number(option, value, 1, SIZE_MAX));
     },
     R"(answer N requests, then stop serving; bad requests count too. Without
                  COMMAND the tool then exits; with one it waits for COMMAND to end, and
                  later requests find no service. A request that arrives past N is not
                  answered, but --expect checks it)"},
    {"--seed", "N",
     [](Options& o, const std::string& option, const std::string& value) {
         o.seed = number(option, value, 0, UINT64_MAX);
     },
     R"(draw the replies' chances (chance=P%) and jitters (delay=MS~J) from N:
                  a run with the seed of another gives each line's requests what that one
                  gave them. Without it the tool draws a seed, and names it in its first
                  lines once a line draws)"},
    {"--time-limit", "SECONDS",
     [](Options& o, const std::string& option, const std::string& value) {
         const auto limit = secondsFromText(value);
         if (!limit) {
             throw std::invalid_argument(
                 option + " takes seconds from 0.001 to 86400, with up to three decimals, not \"" + value + "\"");
         }
         o.timeLimit = *limit;
     },
     R"(end the run once it has lasted SECONDS (0.5, 2, 600; at most 86400),
                  whatever waits: COMMAND's process group gets SIGTERM, and SIGKILL 2
                  seconds later if anything of it is left; without COMMAND the tool stops
                  serving. The differences are reported as ever, and the tool exits with
                  124, saying that the time limit ran out)"},
    {"--record-replies", "FILE",
     [](Options& o, const std::string& option, const std::string& value) {
         setFile(option, value, o.recordRepliesPath);
     },
     R"(write to FILE, at the end of the run, a replies file of what the run
                  answered: one line per request, in turn for each operation, with the
                  fault's words and the reply the script got. Given to --replies, it
                  answers the same script the same way again)"},
    {"--record-expect", "FILE",
     [](Options& o, const std::string& option, const std::string& value) {
         setFile(option, value, o.recordExpectPath);
     },
     R"(write to FILE, at the end of the run, an expectations file of the
                  requests the run received, in order, each with every field its operation
                  sends. Given to --expect, it passes the same script and fails a script
                  whose requests changed: a golden test. What no line can name (bytes that
                  are no request, a type code no operation uses) is said and left out)"},
};

const ValueOption* valueOption(const std::string& name) {
    for (const ValueOption& option : kValueOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<const ValueOption*> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        if (option == "--") {
            options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            if (options.command.empty()) throw std::invalid_argument("-- must be followed by a command");
            break;
        }
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--quiet" || option == "-q") {
            options.quiet = true;
            continue;
        }
        if (option == "--strict") {
            options.strict = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        if (const auto equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
            inlineValue = true;
        }
        const ValueOption* known = valueOption(option);
        if (known == nullptr) throw std::invalid_argument("unknown option \"" + arguments[i] + "\"");
        // Each takes one value, and a second would drop the first: expectations never checked, a
        // replies file never read, a limit that never holds.
        if (std::find(given.begin(), given.end(), known) != given.end()) {
            throw std::invalid_argument(option +
                                        " given twice: it takes one value, and the second would drop the first");
        }
        given.push_back(known);
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) throw std::invalid_argument(option + " needs a value");
            value = arguments[++i];
        }
        known->set(options, option, value);
    }
    if (options.quiet && !options.logPath.empty()) throw std::invalid_argument("--quiet and --log exclude each other");
    return options;
}

std::string usageText(const std::string& program) {
    const std::string defaultPort = std::to_string(exchange::kDefaultPort);
    const std::string portFile = exchange::kPortFilePath;
    std::string text = "Usage: " + program + R"( [OPTIONS] [-- COMMAND [ARGUMENTS...]]

A stand-in for the local VPN and proxy service, for trying and testing the rireruve library on
a desktop. It listens on 127.0.0.1, answers each request with one reply and prints one line per
request: its number, the operation, the fields that differ from a new record's values, and the
time since the start (+1.204s).

Options:
)";
    for (const ValueOption& option : kValueOptions) {
        const std::string name = std::string(option.name) + " " + option.value;
        char column[64];
        std::snprintf(column, sizeof column, "  %-15s ", name.c_str());
        // A name too long for its column has its text start on the next line, under the others'.
        text += (name.size() > 15 ? "  " + name + "\n" + std::string(18, ' ') : std::string(column)) +
                std::string(option.help) + "\n";
    }
    text += R"(  --strict        fail the run for what is otherwise only reported: a warning (a reply
                  field the library skips refuses the file), a replies line that never
                  answered, a request that the tool's own default answered while replies or
                  expectations were given
  -q, --quiet     print none of the tool's own lines, as --log without a file
  -h, --help      show this text and exit
  -- COMMAND      run COMMAND once the service listens and stop the service when it ends;
                  without --expect and --command-status, exit with its status. COMMAND runs in
                  a process group of its own, killed with all it started when the tool ends,
                  however it ends (SIGKILL included: a watchdog in the group sees to it). A
                  process killed by a signal ended with no status: --command-status 137 does
                  not take a COMMAND killed by SIGKILL. When the library
                  would not call the tool's port (another --port, or a )" +
            portFile + R"(
                  naming another), COMMAND runs in a private mount namespace in which
                  )" +
            portFile + R"( names the tool's port; the machine's own file stays
                  as it is. Where the system allows no such namespace, the tool says so and
                  runs nothing. COMMAND finds in RIRERUVE_STANDIN_CONTROL the folder of the
                  tool's control channel, through which the Lua helper rireruve.standin
                  changes the replies, checks the requests and reads the journal (each
                  request since the last reset, with its fields) test by test, and bounds
                  a test's time (standin.limit).

Words of a replies line, and what the script then sees:
)";
    for (const PlanWord& word : kPlanWords) {
        char line[64];
        std::snprintf(line, sizeof line, "  %-17s ", word.word);
        text += line + std::string(word.does) + "\n                    script sees " + word.scriptSees + "\n";
    }
    text += "  A line takes one of " + endingWords() + R"(, delay before it and chance with it;
  pieces and keep-open go with a reply, garbage, too-long or cut. The script sees the default reply
  whenever the service fails it: false and "" from most functions; the process goes on.

Count words of an expectations line, before its object:
  times=N           N such requests in a row, in the line's place: the line written N times
  at-least=N        N or more in a row; with at-most=M as well, N to M
  at-most=N         none to N in a row
  never             no such request in the whole run, wherever the line stands
  A counted line takes every request it matches in a row, up to its most, and names the
  requests it saw when they are too few or too many. The lines between a line "any-order {"
  and a line "}" come in any order among themselves, each with its count, in one stretch.

Matchers: a field's value in an expectation or a "when" may be a JSON object that tests it:
  {"contains": "tok-"}               a text that holds tok-
  {"matches": "^[0-9]+$"}            a text in which the regular expression is found (POSIX
                                     extended, as grep -E reads it: [0-9], not \d)
  {"equals-ignoring-case": "Alice"}  the text, letters A to Z in either case
  {"present": true}                  another value than a new record's (a text not empty)
  {"absent": true}                   a new record's value (an empty text, an integer -1)
  A matcher that cannot hold refuses the file: a name that is none, a text matcher of an
  integer, a regular expression that does not compile, a field its operation never sends.

Default replies: flag true and msg1 "<operation> ok"; getQKBalance also sets msg2, msg3 and
x 1. A type code that no operation uses gets flag false and msg1 naming the code.
Requests longer than )" +
            std::to_string(kRequestLimit >> 20) + " MiB (" + std::to_string(kRequestLimit) +
            R"( bytes) are refused, as bytes that are not a request are:
they get a log line and a closed connection, no reply. A client that waits, or a reply that
waits on purpose, holds up no other client.
SIGINT, SIGTERM and SIGHUP stop the service cleanly. Without COMMAND the tool then exits as below
(0 without --expect); with one, the signal goes to COMMAND's process group, and the tool ends once
COMMAND has: without --expect and --command-status, with COMMAND's status, or 128 + the signal's
number for a COMMAND it killed (143 for SIGTERM). A second one kills the group.

Exit status:
  0    the requests were as expected and COMMAND ended with its expected status
  1    the requests differ from the expectations; COMMAND ended as expected
  2    the tool did not start: a wrong option, a file refused, the port taken
  3    COMMAND ended with another status than expected; the requests as expected
  4    both: the requests differ and COMMAND ended otherwise than expected
  124  the time limit ran out (--time-limit): the run was ended, COMMAND's group with it
  127  COMMAND cannot be run
  Without --expect and --command-status, a run with COMMAND ends with COMMAND's status.

Operations, the Lua functions that send them, and their type codes:
)";
    for (const OperationName& entry : kOperationNames) {
        char line[80];
        std::snprintf(line, sizeof line, "  %-22s %-18s 0x%llx\n", entry.method,
                      entry.luaFunction != nullptr ? entry.luaFunction : "-",
                      static_cast<unsigned long long>(entry.code));
        text += line;
    }
    replaceAll(text, "@PORT@", defaultPort);
    return text;
}

}  // namespace rireruve::standin
