// A small program for counting system calls: `count` exchanges on the main thread, through the
// library or the bare client, against a stand-in service on a thread of its own. A tracer that
// follows the main thread alone then sees only the client's calls.
//
//   rireruve_syscall_driver library|bare COUNT
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "bare_client.h"
#include "bench_service.h"
#include "exchange/service_channel.h"
#include "record/reply_reader.h"
#include "sample_messages.h"

int main(int argc, char** argv) {
    using namespace rireruve::bench;
    const bool bare = argc == 3 && std::strcmp(argv[1], "bare") == 0;
    if (argc != 3 || (!bare && std::strcmp(argv[1], "library") != 0)) {
        std::cerr << "usage: " << argv[0] << " library|bare COUNT\n";
        return 2;
    }
    const long count = std::atol(argv[2]);
    const BenchService service(kTypicalReply, 0, 1);
    const Bean request = openVpnRequest();
    const std::string requestText = request.getJson();
    char received[rireruve::record::kReplyCapacity];
    for (long i = 0; i < count; ++i) {
        bool ok;
        if (bare) {
            ok = bareExchange(service.portFile(), requestText.data(), requestText.size(), received, sizeof received) ==
                 static_cast<long>(kTypicalReply.size());
        } else {
            const std::unique_ptr<Bean> reply(rireruve::exchange::exchangeWith(request, service.portFile()));
            ok = reply->flag;
        }
        if (!ok) {
            std::cerr << "exchange " << i << " did not get the service's reply\n";
            return 1;
        }
    }
    return 0;
}
