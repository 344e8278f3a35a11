// The records and reply texts that every benchmark works on, so that the JSON figures and the
// exchange figures speak of the same bytes.
#ifndef RIRERUVE_BENCH_SAMPLE_MESSAGES_H
#define RIRERUVE_BENCH_SAMPLE_MESSAGES_H

#include <string>

#include "rireruve/Bean.h"

namespace rireruve::bench {

// The request an app sends most: open the VPN with an account and its password.
inline Bean openVpnRequest() {
    Bean request(0x8003);
    request.msg1 = "vpn_user_0042";
    request.msg2 = "s3cr3t-Pa55w0rd";
    return request;
}

// A note in Chinese over two lines: UTF-8 and a control byte that both need care in the text.
inline Bean addNoteRequest() {
    Bean request(0x8007);
    request.msg1 = "vpn_user_0042";
    request.msg2 = "s3cr3t-Pa55w0rd";
    request.msg3 = "line-7";
    request.msg4 = "\xe5\xae\xb6\xe9\x87\x8c\xe7\x9a\x84\xe7\xbd\x91\n\xe5\x85\xac\xe5\x8f\xb8\xe7\x9a\x84\xe7\xbd\x91";
    return request;
}

// What the service answers to an opened VPN: every field, written the way the library writes.
inline const std::string kTypicalReply =
    "{\"flag\":true,\"height\":-1,\"msg1\":\"\xe8\xbf\x9e\xe6\x8e\xa5\xe6\x88\x90\xe5\x8a\x9f\","
    "\"msg2\":\"10.8.0.6\",\"msg3\":\"\",\"msg4\":\"\",\"msg5\":\"\",\"type\":32771,\"width\":-1,"
    "\"x\":0,\"y\":-1}\n";

// The largest reply the library reads, exactly kReplyCapacity bytes: a balance answer whose msg1
// carries a long list of application names with an escape here and there.
std::string fourKibReply();

}  // namespace rireruve::bench

#endif
