// Uses the library through its public headers only: the splitter, which needs no service, the
// request paths against the stand-in service that runs this program, and the version macros.
#include <rireruve/Bean.h>
#include <rireruve/ZEDezizeRarav.h>
#include <rireruve/version.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool passed, const char* what) {
    if (!passed) {
        ++failures;
        std::fprintf(stderr, "consumer: %s failed\n", what);
    }
}

}  // namespace

int main() {
    const std::vector<std::string> apps = ZEDezizeRarav::spliteString("mail|chat||maps|", "|");
    check(apps == std::vector<std::string>{"mail", "chat", "maps"}, "spliteString");

    // The caller owns every reply record a builder returns.
    const std::unique_ptr<Bean> opened(ZEDezizeRarav::getQKOpenVPN("alice", "s3cret"));
    check(opened->flag && opened->msg1 == "getQKOpenVPN ok", "getQKOpenVPN");

    const std::unique_ptr<Bean> balance(ZEDezizeRarav::getQKBalance("alice", "s3cret"));
    check(balance->flag && balance->msg2 == "balance 100.00" && balance->x == 1, "getQKBalance");

    Bean request(0x800a);
    const std::unique_ptr<Bean> status(ZEDezizeRarav::sendMsg(&request));
    check(status->flag && status->msg1 == "getRUZIZStatus ok", "sendMsg");

    check(ZEDezizeRarav::runSuCmd(const_cast<char*>("id")) == "runSuCmd ok", "runSuCmd");

    // scripts/check-consumer.sh compares the text with the package's version; here its parts.
    const std::string version = std::to_string(RIRERUVE_VERSION_MAJOR) + "." +
                                std::to_string(RIRERUVE_VERSION_MINOR) + "." +
                                std::to_string(RIRERUVE_VERSION_PATCH);
    check(version == RIRERUVE_VERSION, "the version macros");

    std::printf("consumer: %s\n", failures == 0 ? "all checks passed" : "checks failed");
    return failures == 0 ? 0 : 1;
}
