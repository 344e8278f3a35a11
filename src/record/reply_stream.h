// Where a reply's bytes come from: the service channel's receives, or a test's pieces. Apart from
// the reader's entry points so that the walk, which pulls the bytes, needs nothing above it.
#ifndef RIRERUVE_RECORD_REPLY_STREAM_H
#define RIRERUVE_RECORD_REPLY_STREAM_H

#include <cstddef>

namespace rireruve::record {

// Where a reply's bytes come from while the reader reads them.
class ReplyStream {
public:
    virtual ~ReplyStream() = default;
    // Brings more of the reply right after the bytes brought so far; returns how many came, 0
    // once no more will.
    virtual std::size_t receiveMore() = 0;
};

}  // namespace rireruve::record

#endif
