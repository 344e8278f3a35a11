// A program that uses the library as an app does, for the stand-in tool to run as its command:
// it prints what one operation answered.
#include <cstdio>
#include <memory>

#include "rireruve/ZEDezizeRarav.h"

int main() {
    const std::unique_ptr<Bean> reply(ZEDezizeRarav::getQKOpenVPN("alice", "s3cret"));
    std::printf("%s %s\n", reply->flag ? "true" : "false", reply->msg1.c_str());
}
