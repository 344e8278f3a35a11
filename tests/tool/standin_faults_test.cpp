// The stand-in's words met by the library itself: for each fault and timing word, what the
// library's caller receives, which the tool's help and docs/testing-scripts.md promise; turns of
// replies, and that a connection which waits, on either side, holds up no other.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/service_channel.h"
#include "standin/handler/standin_service.h"
#include "standin/program/command_line.h"
#include "standin/replies/reply_plan.h"
#include "standin/replies/reply_table.h"
#include "standin/server/standin_server.h"
#include "support/bean_text.h"
#include "support/loopback_connection.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using rireruve::standin::ReplyTable;
using rireruve::standin::StandInService;
using rireruve::testing::fieldsOf;

constexpr const char* kReply = R"({"flag": true, "msg1": "from the file", "msg2": "two"})";

// The tool's service in this process, on a free port, with a port file naming it.
class ToolService {
public:
    explicit ToolService(const std::string& replies, std::chrono::milliseconds patience = 5s, std::uint64_t seed = 0)
        : service_(
              ReplyTable::fromText(replies), [this](const std::string&) { ++lines_; }, settings(patience, seed)),
          server_([this](rireruve::standin::Connection& c) { service_.handle(c); }, 0, 4),
          portFile_(dir_.write("shell_port", std::to_string(server_.port()))) {}

    std::unique_ptr<Bean> call(std::int64_t code) const { return call(Bean(code)); }
    std::unique_ptr<Bean> call(const Bean& request) const {
        return std::unique_ptr<Bean>(rireruve::exchange::exchangeWith(request, portFile_.c_str()));
    }
    std::uint16_t port() const { return server_.port(); }
    std::size_t accepted() const { return server_.accepted(); }
    std::size_t handled() const { return service_.handled(); }
    void stop() { server_.stop(); }
    void useReplies(const std::string& replies) { service_.useReplies(ReplyTable::fromText(replies)); }
    void mergeReplies(const std::string& replies) { service_.mergeReplies(ReplyTable::fromText(replies)); }
    void restart(const std::string& replies) { service_.restart(ReplyTable::fromText(replies)); }

private:
    static StandInService::Settings settings(std::chrono::milliseconds patience, std::uint64_t seed) {
        StandInService::Settings settings;
        settings.patience = patience;
        settings.seed = seed;
        return settings;
    }

    std::atomic<std::size_t> lines_{0};  // log lines, from handlers running at once
    StandInService service_;
    rireruve::testing::TempDir dir_;
    rireruve::standin::Server server_;
    std::string portFile_;
};

Bean fileReply() {
    Bean reply(0x8003);
    reply.flag = true;
    reply.msg1 = "from the file";
    reply.msg2 = "two";
    return reply;
}

TEST(StandInFaults, EachWordGivesTheCallerWhatTheHelpSays) {
    struct Case {
        std::string words;
        bool replyArrives;  // else the default reply
    };
    const std::vector<Case> cases = {
        {"", true},
        {"close", false},
        {"no-reply", false},
        {"reset", false},
        {"reset-after-read", false},
        {"garbage", false},
        {"garbage pieces=3/1", false},
        {"too-long", false},
        {"delay=50", true},
        {"pieces=5/2", true},
        {"pieces=1/0 keep-open", true},
        {"keep-open", true},
        {"delay=20 no-reply", false},
        {"cut=20", false},
        {"cut=1 pieces=1/0", false},
        // Seed 0 draws the reply first, the fault in a million.
        {"chance=0.0001% cut=20", true},
        {"delay=10~10 no-reply", false},
        {"template", true},
        {"template cut=30", false},
        {"state=start", true},
        {"then=start no-reply", false},
    };
    // Every word of the help and of docs/testing-scripts.md is met here.
    for (const auto& word : rireruve::standin::kPlanWords) {
        const std::string name = std::string(word.word).substr(0, std::string(word.word).find('='));
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&name](const Case& c) {
            return c.words.find(name) != std::string::npos;
        })) << word.word;
    }
    for (const Case& c : cases) {
        const bool sendsText =
            c.words.find("close") == std::string::npos && c.words.find("reset") == std::string::npos &&
            c.words.find("no-reply") == std::string::npos && c.words.find("garbage") == std::string::npos;
        // A template's placeholder stands for the request's msg1, which is empty.
        const std::string text = c.words.find("template") != std::string::npos
                                     ? R"({"flag": true, "msg1": "from the {{msg1}}file", "msg2": "two"})"
                                     : kReply;
        ToolService service("openVPN " + c.words + (sendsText ? " " + text : ""));
        const auto reply = service.call(0x8003);
        EXPECT_EQ(fieldsOf(*reply), fieldsOf(c.replyArrives ? fileReply() : Bean(0))) << c.words;
        EXPECT_EQ(service.accepted(), 1u) << c.words;
    }
}

// The testing page's table of words is the help's: each row as kPlanWords gives it, which the
// test above holds to what the library does.
TEST(StandInFaults, TheTestingPageListsEachWordAsTheHelpDoes) {
    std::ifstream file(RIRERUVE_TESTING_PAGE);
    ASSERT_TRUE(file) << RIRERUVE_TESTING_PAGE;
    std::vector<std::string> rows;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("| `", 0) == 0) rows.push_back(line);
    }
    for (const auto& word : rireruve::standin::kPlanWords) {
        const std::string row = std::string("| `") + word.word + "` | " + word.does + " | " + word.scriptSees + " |";
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
    }
}

// The count words and matchers of the files, each in the help and in a row of the testing page's
// tables, and the any-order group in both.
TEST(StandInFaults, TheHelpAndTheTestingPageNameEachCountWordAndMatcher) {
    const std::string help = rireruve::standin::usageText("rireruve-standin");
    std::ifstream file(RIRERUVE_TESTING_PAGE);
    ASSERT_TRUE(file) << RIRERUVE_TESTING_PAGE;
    std::string page, rows;
    for (std::string line; std::getline(file, line);) {
        page += line + "\n";
        if (line.rfind("| `", 0) == 0) rows += line + "\n";
    }
    for (const std::string word : {"times=N", "at-least=N", "at-most=N", "never"}) {
        EXPECT_NE(help.find("\n  " + word + " "), std::string::npos) << word;
        EXPECT_NE(rows.find("| `" + word + "` |"), std::string::npos) << word;
    }
    for (const std::string matcher : {"{\"contains\": \"", "{\"matches\": \"", "{\"equals-ignoring-case\": \"",
                                      "{\"present\": true}", "{\"absent\": true}"}) {
        EXPECT_NE(help.find("\n  " + matcher), std::string::npos) << matcher;
        EXPECT_NE(rows.find("| `" + matcher), std::string::npos) << matcher;
    }
    EXPECT_NE(help.find("\"any-order {\""), std::string::npos);
    EXPECT_NE(page.find("`any-order {`"), std::string::npos);
    EXPECT_NE(help.find("reads the journal"), std::string::npos);
    EXPECT_NE(page.find("`standin.journal()`"), std::string::npos);
}

// The page's block of exit statuses, marked for the name exit-statuses.txt, is the help's table.
TEST(StandInFaults, TheTestingPageListsTheExitStatusesAsTheHelpDoes) {
    std::ifstream file(RIRERUVE_TESTING_PAGE);
    ASSERT_TRUE(file) << RIRERUVE_TESTING_PAGE;
    std::vector<std::string> block;
    bool marked = false, inside = false;
    for (std::string line; std::getline(file, line);) {
        if (line == "<!-- ci: file exit-statuses.txt -->") {
            marked = true;
        } else if (marked && !inside && line.rfind("```", 0) == 0) {
            inside = true;
        } else if (inside && line.rfind("```", 0) == 0) {
            break;
        } else if (inside) {
            block.push_back(line);
        }
    }
    ASSERT_FALSE(block.empty()) << "no block marked exit-statuses.txt";
    const std::string help = rireruve::standin::usageText("rireruve-standin");
    for (const std::string& row : block) EXPECT_NE(help.find("\n  " + row + "\n"), std::string::npos) << row;
}

TEST(StandInFaults, FailsTwiceThenSucceedsAndStaysSo) {
    ToolService service("openVPN reset\nopenVPN no-reply\nopenVPN " + std::string(kReply));
    for (const bool arrives : {false, false, true, true}) {
        EXPECT_EQ(fieldsOf(*service.call(0x8003)), fieldsOf(arrives ? fileReply() : Bean(0)));
    }
    // Each operation has turns of its own.
    Bean balance = rireruve::standin::defaultReply(0x8006);
    EXPECT_EQ(fieldsOf(*service.call(0x8006)), fieldsOf(balance));
}

// One state spans the operations: the status answers as the last open or close left it, and new
// replies start the scenario again.
TEST(StandInFaults, AScenarioAnswersAsTheRequestsBeforeLeftIt) {
    const std::string scenario =
        "getRUZIZStatus {\"flag\": true, \"msg1\": \"never opened\"}\n"
        "getRUZIZStatus state=open {\"flag\": true, \"msg1\": \"open\"}\n"
        "getRUZIZStatus state=closed {\"flag\": true, \"msg1\": \"closed\"}\n"
        "openVPN reset then=open\n"
        "closeRUZIZ then=closed\n";
    ToolService service(scenario);
    const auto status = [&service] { return service.call(0x800a)->msg1; };
    EXPECT_EQ(status(), "never opened");
    // A fault's line moves the state too: the line was chosen, whatever it sent.
    EXPECT_EQ(fieldsOf(*service.call(0x8003)), fieldsOf(Bean(0)));
    EXPECT_EQ(status(), "open");
    EXPECT_EQ(status(), "open");
    EXPECT_TRUE(service.call(0x8009)->flag);
    EXPECT_EQ(status(), "closed");
    service.call(0x8003);
    EXPECT_EQ(status(), "open");
    // New replies, merged or in place, start in start.
    service.mergeReplies("toast {}");
    EXPECT_EQ(status(), "never opened");
    service.call(0x8009);
    service.useReplies(scenario);
    EXPECT_EQ(status(), "never opened");
}

// A template's reply carries the request's own values, whatever bytes they hold, through the
// library's writer and reader; each request gets its own.
TEST(StandInFaults, ATemplateRepliesWithTheRequestsFields) {
    ToolService service(
        "openVPN template {\"flag\": true, \"msg1\": \"welcome, {{msg1}}\", \"msg2\": \"{{msg1}}/{{msg2}}/{{type}}\"}\n"
        "toast template cut=60 {\"msg1\": \"{{width}} wide\"}\n");
    for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
             {"alice", "s3cret"}, {"b\"o\\b \xC3\xA9\n", "{{msg1}}"}, {"", ""}}) {
        Bean request(0x8003);
        request.msg1 = user;
        request.msg2 = password;
        const auto reply = service.call(request);
        EXPECT_TRUE(reply->flag) << user;
        EXPECT_EQ(reply->msg1, "welcome, " + user);
        // A value that looks like a placeholder is sent as it came, not filled again.
        EXPECT_EQ(reply->msg2, user + "/" + password + "/32771");
    }
}

// A line's chances are its own: with one seed, each operation meets the same faults in the same
// turns however the requests of the two interleave, and another seed draws others.
TEST(StandInFaults, AChanceFaultIsTheSeedsWhateverComesBetween) {
    const std::string replies =
        "openVPN chance=50% reset {\"flag\": true}\n"
        "getBalance chance=50% no-reply {\"flag\": true}\n";
    // Each operation's replies, as true for the line's reply and false for the fault's default.
    using Faults = std::map<std::int64_t, std::vector<bool>>;
    const auto run = [&replies](std::uint64_t seed, const std::vector<std::int64_t>& order) {
        ToolService service(replies, 5s, seed);
        Faults seen;
        for (const std::int64_t code : order) seen[code].push_back(service.call(code)->flag);
        return seen;
    };
    std::vector<std::int64_t> apart(16, 0x8003), alternating;
    apart.insert(apart.end(), 16, 0x8006);
    for (int i = 0; i < 16; ++i) alternating.insert(alternating.end(), {0x8006, 0x8003});
    const Faults first = run(7, apart);
    EXPECT_EQ(run(7, alternating), first);
    for (const auto& [code, replies] : first) {
        EXPECT_EQ(replies.size(), 16u);
        EXPECT_NE(std::count(replies.begin(), replies.end(), true), 0) << code << ": never the reply";
        EXPECT_NE(std::count(replies.begin(), replies.end(), false), 0) << code << ": never the fault";
    }
    EXPECT_NE(run(8, apart), first);
    // New replies draw afresh: a test's replies do not repeat the draws of the test before.
    ToolService service(replies, 5s, 7);
    for (int round = 0; round < 2; ++round) {
        std::vector<bool> seen;
        for (int i = 0; i < 16; ++i) seen.push_back(service.call(0x8003)->flag);
        EXPECT_EQ(seen == first.at(0x8003), round == 0) << round;
        service.useReplies(replies);
    }
    // Counted from the last reset: a test run alone (after its reset) draws what it drew after
    // other tests, so that its seed replays it.
    const auto afterAReset = [&replies](int testsBefore) {
        ToolService suite(replies, 5s, 7);
        for (int test = 0; test < testsBefore; ++test) {
            suite.restart(replies);
            suite.useReplies(replies);
            suite.call(0x8003);
        }
        suite.restart(replies);
        suite.useReplies(replies);
        std::vector<bool> seen;
        for (int i = 0; i < 16; ++i) seen.push_back(suite.call(0x8003)->flag);
        return seen;
    };
    EXPECT_EQ(afterAReset(2), afterAReset(0));
}

// A raw client's view of one connection: what arrived, and whether the service ended its side.
struct Arrival {
    std::string bytes;
    bool ended = false;
};

// Reads from `fd` until `wanted` bytes have come or the service ends its side, waiting at most
// `bound` for each further byte, so that a fault can never hang the test.
Arrival receive(int fd, std::size_t wanted, std::chrono::milliseconds bound) {
    Arrival arrival;
    while (arrival.bytes.size() < wanted) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(bound.count())) <= 0) break;
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, wanted - arrival.bytes.size()), 0);
        if (got <= 0) {
            arrival.ended = true;
            break;
        }
        arrival.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return arrival;
}

// Whether the service ends its side, or sends more, within `bound` (past the bytes expected).
bool anythingMoreWithin(int fd, std::chrono::milliseconds bound) {
    pollfd readable{fd, POLLIN, 0};
    return ::poll(&readable, 1, static_cast<int>(bound.count())) > 0;
}

// The request is sent without ending the client's sending side, so that only a close by the
// client itself could end keep-open.
int sendRequest(std::uint16_t port) {
    const int fd = rireruve::testing::connectToLoopback(port);
    const std::string request = Bean(0x8003).getJson();
    if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(StandInFaults, EachWordPutsItsBytesOnTheWire) {
    struct Case {
        std::string words;
        std::string bytes;
        bool keptOpen;  // else the service closes right after the bytes
    };
    const std::string reply = fileReply().getJson();
    const std::string garbage(rireruve::standin::kGarbage);
    const std::vector<Case> cases = {
        {std::string(" ") + kReply, reply, false},
        {std::string(" pieces=5/0 ") + kReply, reply, false},
        {std::string(" pieces=1/1 ") + kReply, reply, false},
        {std::string(" keep-open ") + kReply, reply, true},
        {std::string(" pieces=4/0 keep-open ") + kReply, reply, true},
        {" garbage", garbage, false},
        {" garbage pieces=3/0", garbage, false},
        {" garbage keep-open", garbage, true},
        {std::string(" cut=7 ") + kReply, reply.substr(0, 7), false},
        {" cut=30", rireruve::standin::defaultReply(0x8003).getJson().substr(0, 30), false},
        {std::string(" cut=9 pieces=2/0 ") + kReply, reply.substr(0, 9), false},
        {std::string(" cut=12 keep-open ") + kReply, reply.substr(0, 12), true},
    };
    for (const Case& c : cases) {
        ToolService service("openVPN" + c.words);
        const int fd = sendRequest(service.port());
        ASSERT_GE(fd, 0) << c.words;
        // One byte more than expected where the service closes, so that its end is seen too.
        const Arrival arrival = receive(fd, c.bytes.size() + (c.keptOpen ? 0 : 1), 10s);
        EXPECT_EQ(arrival.bytes, c.bytes) << c.words;
        if (c.keptOpen) {
            // The service never closes by itself within the hour keep-open allows, so a short look
            // that finds the connection ended or more bytes can only be a fault.
            EXPECT_FALSE(arrival.ended) << c.words;
            EXPECT_FALSE(anythingMoreWithin(fd, 200ms)) << c.words << ": ended or sent more while kept open";
            EXPECT_EQ(service.handled(), 0u) << c.words << ": the connection was let go while the client kept it";
            ::close(fd);
            for (int i = 0; i < 1000 && service.handled() == 0; ++i) std::this_thread::sleep_for(10ms);
            EXPECT_EQ(service.handled(), 1u) << c.words << ": still held after the client closed";
        } else {
            EXPECT_TRUE(arrival.ended) << c.words << ": not closed after its bytes";
            ::close(fd);
        }
    }
}

// Each piece goes out in a write of its own: with an hour between pieces, the first piece is all
// that can arrive, whole, until the service stops.
TEST(StandInFaults, PiecesSendOnePieceAtATime) {
    const std::string reply = fileReply().getJson();
    for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
        ToolService service("openVPN pieces=" + std::to_string(size) + "/3600000 " + kReply);
        const int fd = sendRequest(service.port());
        ASSERT_GE(fd, 0);
        const Arrival first = receive(fd, size, 10s);
        EXPECT_EQ(first.bytes, reply.substr(0, size)) << size;
        EXPECT_FALSE(anythingMoreWithin(fd, 200ms)) << size << ": more than one piece before the pause ended";
        service.stop();
        const Arrival rest = receive(fd, reply.size(), 10s);
        EXPECT_EQ(rest.bytes, "") << size;
        EXPECT_TRUE(rest.ended) << size;
        ::close(fd);
    }
}

// With a patience of an hour, a service that served one connection at a time behind these would
// keep the exchange waiting for hours; the bound only turns that into a failure instead of a hang.
TEST(StandInFaults, IdleAndDrippingConnectionsHoldUpNoExchange) {
    auto running = std::make_unique<ToolService>("getBalance delay=3600000\n", 1h);
    ToolService& service = *running;
    std::vector<int> idle, dripping;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(rireruve::testing::connectToLoopback(service.port()));
        dripping.push_back(rireruve::testing::connectToLoopback(service.port()));
        ASSERT_GE(idle.back(), 0);
        ASSERT_GE(dripping.back(), 0);
    }
    std::atomic<bool> done{false};
    std::thread dripper([&] {
        while (!done.load()) {
            for (const int fd : dripping) ::send(fd, "{", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(20ms);
        }
    });
    // And a request whose reply waits on purpose.
    auto delayed = std::async(std::launch::async, [&service] { return service.call(0x8006); });

    auto exchange = std::async(std::launch::async, [&service] { return service.call(0x8003); });
    const bool answered = exchange.wait_for(60s) == std::future_status::ready;
    done.store(true);
    dripper.join();
    for (const int fd : idle) ::close(fd);
    for (const int fd : dripping) ::close(fd);
    // The service ends first, which ends every wait in it: the delayed reply's too, which its
    // caller meets as no reply.
    const std::unique_ptr<Bean> reply = answered ? exchange.get() : nullptr;
    const std::size_t accepted = service.accepted();
    running.reset();
    ASSERT_TRUE(answered) << "the exchange waited behind the idle connections";
    EXPECT_EQ(fieldsOf(*reply), fieldsOf(rireruve::standin::defaultReply(0x8003)));
    EXPECT_EQ(fieldsOf(*delayed.get()), fieldsOf(Bean(0)));
    EXPECT_GE(accepted, 201u) << "the connections before the exchange were all taken";
}

}  // namespace
