// The baseline from RapidJSON: its DOM parser building a document from a reply, then the record
// filled from the document's root members by the record's rules for each field's kind.
#ifndef RIRERUVE_BENCH_RAPIDJSON_BASELINE_H
#define RIRERUVE_BENCH_RAPIDJSON_BASELINE_H

#include <cstddef>

#include "rireruve/Bean.h"

namespace rireruve::bench {

// Fills `record` from the reply of `length` bytes at `text`; false when RapidJSON finds the text
// invalid or not an object. Comments are accepted and bytes after the value ignored, as a reply
// allows.
bool rapidJsonFill(const char* text, std::size_t length, Bean& record);

}  // namespace rireruve::bench

#endif
