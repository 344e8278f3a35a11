// The baselines from JsonCpp: the request text as Json::FastWriter writes it, the fix-ups that
// make that text the library's exact request text, and a bare Json::Reader parse of a reply.
#ifndef RIRERUVE_BENCH_JSONCPP_BASELINE_H
#define RIRERUVE_BENCH_JSONCPP_BASELINE_H

#include <json/json.h>

#include <string>

#include "rireruve/Bean.h"

namespace rireruve::bench {

// The record as a JsonCpp object, built member by member; texts end at their first NUL byte.
Json::Value toJsonValue(const Bean& record);

// FastWriter's text of the record, as it comes: control bytes escaped with lower-case hex digits,
// every character from U+0080 up escaped as \uXXXX.
std::string fastWriterText(Json::FastWriter& writer, const Bean& record);

// FastWriter's text mended into the exact request text: upper-case hex digits in the escapes of
// control bytes, and the UTF-8 bytes back in place of escaped characters. Exact for texts of
// valid UTF-8; bytes that are not, FastWriter has already replaced by U+FFFD beyond repair.
std::string exactFastWriterText(Json::FastWriter& writer, const Bean& record);

// The mending step alone, on a text that FastWriter wrote.
std::string mendFastWriterText(const std::string& written);

// A reply parsed by Json::Reader with its default features, into a value tree and nothing more.
bool readerParse(Json::Reader& reader, const std::string& text, Json::Value& root);

// The record's fields from a parsed reply's root members, for checking what the parse read.
void fillFromTree(const Json::Value& root, Bean& record);

}  // namespace rireruve::bench

#endif
