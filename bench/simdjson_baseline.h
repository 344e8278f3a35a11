// The baseline from simdjson: its on-demand parser filling a record from a reply, field by field,
// by the record's rules for each field's kind.
#ifndef RIRERUVE_BENCH_SIMDJSON_BASELINE_H
#define RIRERUVE_BENCH_SIMDJSON_BASELINE_H

#include <simdjson.h>

#include "rireruve/Bean.h"

namespace rireruve::bench {

// Fills `record` from the reply in `text` (simdjson wants its padding, so the caller keeps the
// text padded); false when simdjson finds the text invalid or not an object.
bool simdjsonFill(simdjson::ondemand::parser& parser, const simdjson::padded_string& text, Bean& record);

}  // namespace rireruve::bench

#endif
