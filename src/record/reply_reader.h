// The reply reader's view for the service channel, and for the tests that reach behind setJson.
#ifndef RIRERUVE_RECORD_REPLY_READER_H
#define RIRERUVE_RECORD_REPLY_READER_H

#include <cstddef>

#include "record/reply_stream.h"
#include "rireruve/Bean.h"

namespace rireruve::record {

// Replies are read up to this many bytes; a longer reply is cut, which makes it invalid. The
// reader keeps the texts of a reply this long in place; the channel receives no more.
inline constexpr std::size_t kReplyCapacity = 4096;

// How the reader finds where a run of plain bytes in a string ends: with the machine's vector
// instructions where it has them (SSE2, NEON), or with plain C++ that every machine has. Both read
// alike; only tests choose, to run both on one machine.
enum class ByteSearch { native, plain };

// Decodes into `reply`, as setJson decodes a text, the reply whose bytes `stream` brings to
// `received`, at most `capacity` of them, in one pass as they come: the reader asks for more
// only while the bytes in hand leave the reply unsettled (below), and carries where it stands in
// the text from one receive to the next. So a service that answers and keeps the
// connection open does not hold the caller, and no receive makes the reader start again. True
// when the bytes were one JSON object, which the record then holds.
bool readReply(const char* received, std::size_t capacity, ReplyStream& stream, Bean& reply,
               ByteSearch search = ByteSearch::native);

// The first `length` bytes of a reply settle it when they already decide what it decodes to,
// whatever bytes may follow: they hold one complete JSON value, a root that is not an object, a
// syntax error, or a NUL byte (where the reply text ends). Then this decodes them into `reply` as
// setJson would and returns true; otherwise it changes nothing and returns false. readReply stops
// receiving at the first such length.
bool decodeIfSettled(const char* received, std::size_t length, Bean& reply, ByteSearch search = ByteSearch::native);

}  // namespace rireruve::record

#endif
