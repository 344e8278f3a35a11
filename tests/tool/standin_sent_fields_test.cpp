// The fields the tool holds each operation to send, which decide the `when` objects it refuses as
// never matching, against what the exported methods send: a field the table leaves out would
// refuse a `when` that does match, one it adds would take a `when` that never does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rireruve/ZEDezizeRarav.h"
#include "standin/notation/bean_fields.h"
#include "standin/notation/operation_names.h"
#include "support/bean_text.h"
#include "support/test_service.h"

namespace {

using Z = ZEDezizeRarav;

// Each method called with values unlike a new record's in every parameter.
const std::vector<std::pair<std::int64_t, std::function<void()>>> kCalls = {
    {0x8001, [] { delete Z::getRUZIZVersions(); }},
    {0x8002, [] { delete Z::getRUZIZ("a", "b", 5); }},
    {0x8003, [] { delete Z::getQKOpenVPN("a", "b"); }},
    {0x8004, [] { delete Z::getQKChangeLink("a", "b", "c"); }},
    {0x8005, [] { delete Z::getQKChangeISP("a", "b", "c"); }},
    {0x8006, [] { delete Z::getQKBalance("a", "b"); }},
    {0x8007, [] { delete Z::getQKAddNote("a", "b", "c", "d"); }},
    {0x8008, [] { delete Z::getQKUnbind("a", "b", "c"); }},
    {0x8009, [] { delete Z::getQKCloseVpn(); }},
    {0x800a, [] { delete Z::getRUZIZStatus(); }},
    {0x800b, [] { delete Z::getQKchangeDynamicIP(); }},
    {0x800c, [] { delete Z::getQKBypassAddrs("a|b"); }},
    {0x800d, [] { delete Z::setProxySwitch(1); }},
    {0x800e, [] { delete Z::setProxyApps("a|b"); }},
    {0x2000a, [] { (void)Z::runSuCmd("id"); }},
    {0x800, [] { Z::toast("hi", 3); }},
};

TEST(StandInSentFields, EachOperationSendsTheFieldsTheToolExpects) {
    rireruve::testing::TestService service(rireruve::testing::answer(R"({"flag": true})"),
                                           rireruve::testing::exportedPort());
    ASSERT_EQ(kCalls.size(), std::size(rireruve::standin::kOperationNames));
    for (const auto& [code, call] : kCalls) {
        call();
        Bean request(0);
        rireruve::testing::decode(request, service.lastRequest());
        ASSERT_EQ(request.type, code) << std::hex << code;
        const Bean fresh(code);
        for (const auto& field : rireruve::standin::kBeanFields) {
            EXPECT_EQ(!field.same(request, fresh) || field.name == std::string("type"),
                      rireruve::standin::operationSends(code, field.name))
                << rireruve::standin::operationLabel(code) << " " << field.name;
        }
    }
}

}  // namespace
