// Uses the library through its public headers only, as a native program without Lua does: every
// request against the stand-in service that runs this program, through the owning helpers and the
// const forms of the calls, the exchange with its outcome, the splitter, which needs no service, and the versions.
#include <rireruve/Bean.h>
#include <rireruve/ZEDezizeRarav.h>
#include <rireruve/outcome.h>
#include <rireruve/owned.h>
#include <rireruve/version.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool passed, const std::string& what) {
    if (!passed) {
        ++failures;
        std::fprintf(stderr, "consumer: %s failed\n", what.c_str());
    }
}

namespace owned = rireruve::owned;

// The stand-in answers each operation with its own type code, flag true and "NAME ok".
struct Request {
    const char* name;
    std::int64_t type;
    std::function<owned::Reply()> send;
};

void checkReply(const Request& request, const Bean& reply) {
    check(reply.type == request.type && reply.flag && reply.msg1 == std::string(request.name) + " ok", request.name);
}

}  // namespace

int main() {
    const std::vector<Request> requests = {
        {"getRUZIZVersions", 0x8001, [] { return owned::getRUZIZVersions(); }},
        {"getRUZIZ", 0x8002, [] { return owned::getRUZIZ("alice", "s3cret", 7); }},
        {"getQKOpenVPN", 0x8003, [] { return owned::getQKOpenVPN("alice", "s3cret"); }},
        {"getQKChangeLink", 0x8004, [] { return owned::getQKChangeLink("alice", "s3cret", "l2"); }},
        {"getQKChangeISP", 0x8005, [] { return owned::getQKChangeISP("alice", "s3cret", "isp"); }},
        {"getQKBalance", 0x8006, [] { return owned::getQKBalance("alice", "s3cret"); }},
        {"getQKAddNote", 0x8007, [] { return owned::getQKAddNote("alice", "s3cret", "a", "b"); }},
        {"getQKUnbind", 0x8008, [] { return owned::getQKUnbind("alice", "s3cret", "dev"); }},
        {"getQKCloseVpn", 0x8009, [] { return owned::getQKCloseVpn(); }},
        {"getRUZIZStatus", 0x800a, [] { return owned::getRUZIZStatus(); }},
        {"getQKchangeDynamicIP", 0x800b, [] { return owned::getQKchangeDynamicIP(); }},
        {"getQKBypassAddrs", 0x800c, [] { return owned::getQKBypassAddrs("10.0.0.1|10.0.0.2"); }},
        {"setProxySwitch", 0x800d, [] { return owned::setProxySwitch(1); }},
        {"setProxyApps", 0x800e, [] { return owned::setProxyApps("mail|chat|"); }},
        {"getRUZIZStatus", 0x800a, [] { return owned::sendMsg(Bean(0x800a)); }},
    };
    for (const Request& request : requests) checkReply(request, *request.send());

    const owned::Reply balance = owned::getQKBalance("alice", "s3cret");
    check(balance->msg2 == "balance 100.00" && balance->x == 1, "getQKBalance's fields");

    // The const forms: a const record, a text's c_str(), a literal.
    const Bean constRequest(0x8009);
    const owned::Reply closed(ZEDezizeRarav::sendMsg(&constRequest));
    checkReply(requests[8], *closed);
    check(ZEDezizeRarav::runSuCmd("id") == "runSuCmd ok", "runSuCmd");
    const std::string replyText = R"({"msg1":"from a const text","x":5})";
    Bean parsed(0);
    parsed.setJson(replyText.c_str());
    check(parsed.msg1 == "from a const text" && parsed.x == 5, "setJson");
    ZEDezizeRarav::toast("hello", 3);
    // The stand-in shows this program a port file naming its port.
    const int port = ZEDezizeRarav::readRogPort();
    check(port >= 1 && port <= 65535, "readRogPort");

    // The exchange that tells its outcome, within a deadline.
    rireruve::CallOptions options;
    options.deadline = std::chrono::seconds(10);
    const owned::Answer answer = owned::exchange(constRequest, options);
    checkReply(requests[8], *answer.reply);
    check(answer.outcome == rireruve::Outcome::answered && answer.error == 0, "exchange's outcome");
    check(std::strcmp(rireruve::outcomeWord(answer.outcome), "answered") == 0, "outcomeWord");

    const std::vector<std::string> apps = ZEDezizeRarav::spliteString("mail|chat||maps|", "|");
    check(apps == std::vector<std::string>{"mail", "chat", "maps"}, "spliteString");

    // scripts/check-consumer.sh compares the text with the package's version; here its parts,
    // and the library this program runs with against the headers it was compiled with.
    const std::string version = std::to_string(RIRERUVE_VERSION_MAJOR) + "." + std::to_string(RIRERUVE_VERSION_MINOR) +
                                "." + std::to_string(RIRERUVE_VERSION_PATCH);
    check(version == RIRERUVE_VERSION, "the version macros");
    check(std::strcmp(rireruve_version(), RIRERUVE_VERSION) == 0, "rireruve_version");

    std::printf("consumer: %s\n", failures == 0 ? "all checks passed" : "checks failed");
    return failures == 0 ? 0 : 1;
}
