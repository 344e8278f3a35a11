// <rireruve/owned.h> held to the methods it wraps: each function, given a distinct value in every
// argument, sends what its method sends with the same values and hands back the same reply, so
// that two arguments passed in the wrong order show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rireruve/ZEDezizeRarav.h"
#include "rireruve/owned.h"
#include "support/bean_text.h"
#include "support/test_service.h"

namespace {

using rireruve::testing::answer;
using rireruve::testing::exportedPort;
using rireruve::testing::fieldsOf;
using rireruve::testing::TestService;
using Z = ZEDezizeRarav;
namespace owned = rireruve::owned;

struct Pair {
    const char* name;
    std::function<owned::Reply()> function;
    std::function<Bean*()> method;
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

Bean request() {
    Bean b(0x8007);
    b.msg1 = "one";
    b.msg5 = "five";
    b.flag = true;
    b.height = 4;
    return b;
}

const std::vector<Pair> kPairs = {
    {"sendMsg", [] { return owned::sendMsg(request()); },
     [] {
         const Bean b = request();
         return Z::sendMsg(&b);
     }},
    {"getRUZIZVersions", [] { return owned::getRUZIZVersions(); }, [] { return Z::getRUZIZVersions(); }},
    {"getRUZIZ", [] { return owned::getRUZIZ("user", "password", 7); },
     [] { return Z::getRUZIZ("user", "password", 7); }},
    {"getQKOpenVPN", [] { return owned::getQKOpenVPN("o1", "o2"); }, [] { return Z::getQKOpenVPN("o1", "o2"); }},
    {"getQKChangeLink", [] { return owned::getQKChangeLink("l1", "l2", "l3"); },
     [] { return Z::getQKChangeLink("l1", "l2", "l3"); }},
    {"getQKChangeISP", [] { return owned::getQKChangeISP("i1", "i2", "i3"); },
     [] { return Z::getQKChangeISP("i1", "i2", "i3"); }},
    {"getQKBalance", [] { return owned::getQKBalance("b1", "b2"); }, [] { return Z::getQKBalance("b1", "b2"); }},
    {"getQKAddNote", [] { return owned::getQKAddNote("n1", "n2", "n3", "n4"); },
     [] { return Z::getQKAddNote("n1", "n2", "n3", "n4"); }},
    {"getQKUnbind", [] { return owned::getQKUnbind("u1", "u2", "u3"); },
     [] { return Z::getQKUnbind("u1", "u2", "u3"); }},
    {"getQKCloseVpn", [] { return owned::getQKCloseVpn(); }, [] { return Z::getQKCloseVpn(); }},
    {"getRUZIZStatus", [] { return owned::getRUZIZStatus(); }, [] { return Z::getRUZIZStatus(); }},
    {"getQKchangeDynamicIP", [] { return owned::getQKchangeDynamicIP(); }, [] { return Z::getQKchangeDynamicIP(); }},
    {"getQKBypassAddrs", [] { return owned::getQKBypassAddrs("10.0.0.1|10.0.0.2"); },
     [] { return Z::getQKBypassAddrs("10.0.0.1|10.0.0.2"); }},
    {"setProxySwitch", [] { return owned::setProxySwitch(3); }, [] { return Z::setProxySwitch(3); }},
    {"setProxyApps", [] { return owned::setProxyApps("mail|chat|"); }, [] { return Z::setProxyApps("mail|chat|"); }},
};

class OwnedFunctions : public ::testing::TestWithParam<Pair> {};

TEST_P(OwnedFunctions, SendWhatTheirMethodSendsAndHandBackItsReply) {
    TestService service(answer(R"({"type":9,"flag":true,"msg1":"ok","msg3":"three","y":2})"), exportedPort());
    const owned::Reply reply = GetParam().function();
    const std::unique_ptr<Bean> methodReply(GetParam().method());
    const std::vector<std::string> requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requests[1]);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(fieldsOf(*reply), fieldsOf(*methodReply));
    EXPECT_EQ(reply->msg3, "three") << "the service's reply itself";
}

INSTANTIATE_TEST_SUITE_P(Table, OwnedFunctions, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
