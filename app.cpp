#include <rireruve/owned.h>

#include <cstdio>
#include <string>

int main() {
    const rireruve::owned::Reply reply = rireruve::owned::getQKOpenVPN("alice", "s3cret");
    std::printf("%s %s\n", reply->flag ? "true" : "false", reply->msg1.c_str());
    for (const std::string& app : ZEDezizeRarav::spliteString("mail|chat|", "|")) std::puts(app.c_str());
}
