// The stand-in's check of a run's requests at 30,000 expected lines by 30,000 requests, with a
// few requests missing, extra and changed along the run: the time it takes and the peak memory
// of the process, which must stay linear in the two lists (no table of lines times requests).
//   rireruve_expectations_memory [LINES]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "standin/checks/expectations.h"

int main(int argc, char** argv) {
    using rireruve::standin::Expectations;
    using rireruve::standin::ReceivedRequest;
    const int lines = argc > 1 ? std::atoi(argv[1]) : 30000;
    std::string text;
    std::vector<ReceivedRequest> received;
    const auto add = [&received](const std::string& msg1) {
        ReceivedRequest request;
        request.number = received.size() + 1;
        Bean bean(0x8007);
        bean.msg1 = msg1;
        request.request = bean;
        received.push_back(std::move(request));
    };
    for (int n = 0; n < lines; ++n) {
        text += "addNote {\"msg1\": \"" + std::to_string(n) + "\"}\n";
        if (n % 10000 == 5000) continue;                         // missing
        add(n % 10000 == 7000 ? "changed" : std::to_string(n));  // a field differs
        if (n % 10000 == 9000) add("extra");                     // unexpected
    }
    const Expectations expectations = Expectations::fromText(text);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> differences = expectations.differences(received);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%d expected x %zu received: %zu differences in %.2f s, peak memory %.1f MB\n", lines, received.size(),
                differences.size(), seconds, static_cast<double>(usage.ru_maxrss) / 1024.0);
    return differences.size() == static_cast<std::size_t>(3 * ((lines + 4999) / 10000)) ? 0 : 1;
}
