// The exchange against a real stand-in service on 127.0.0.1, through the channel's seam: what the
// service receives and what comes back. Every misbehaviour of the service or of the port file is a
// row of fault_matrix_test.cpp, which meets it through the exported methods and Lua.
#include <gtest/gtest.h>

#include <memory>

#include "exchange/service_channel.h"
#include "rireruve/Bean.h"
#include "support/bean_text.h"
#include "support/test_service.h"

namespace {

using rireruve::exchange::exchangeWith;
using rireruve::testing::answer;
using rireruve::testing::fieldsOf;
using rireruve::testing::TestService;

TEST(ServiceChannel, SendsTheWholeRequestTextThenEndsTheStream) {
    TestService service(answer(R"({"flag":true,"msg1":"ok"})"));
    Bean request(0x8003);
    request.msg1 = "A";
    request.msg2 = "B\n";
    const std::unique_ptr<Bean> reply(exchangeWith(request, service.portFile()));
    // readRequest returns only once the client has ended its sending side.
    EXPECT_EQ(service.lastRequest(), request.getJson());
    Bean expected(0);
    expected.flag = true;
    expected.msg1 = "ok";
    EXPECT_EQ(fieldsOf(*reply), fieldsOf(expected));
    EXPECT_EQ(request.msg2, "B\n") << "the request record is only read";
}

}  // namespace
