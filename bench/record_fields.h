// The eleven keys of a record for the baselines that fill one from another library's parse, so
// that each baseline only says how its library reads each kind of value.
#ifndef RIRERUVE_BENCH_RECORD_FIELDS_H
#define RIRERUVE_BENCH_RECORD_FIELDS_H

#include "rireruve/Bean.h"

namespace rireruve::bench {

// Fills the field that the member's key names: `named(key)` tells whether the key is that text,
// and `value` has readType, readText, readFlag and readInt32, each of which leaves its field alone
// when the value is not of an accepted kind. Other keys are ignored.
template <typename Named, typename Value>
void fillField(Bean& record, const Named& named, Value& value) {
    // One test per key, each with its literal, so that the compiler sees every length.
    if (named("type")) return value.readType(record.type);
    if (named("msg1")) return value.readText(record.msg1);
    if (named("msg2")) return value.readText(record.msg2);
    if (named("msg3")) return value.readText(record.msg3);
    if (named("msg4")) return value.readText(record.msg4);
    if (named("msg5")) return value.readText(record.msg5);
    if (named("flag")) return value.readFlag(record.flag);
    if (named("x")) return value.readInt32(record.x);
    if (named("y")) return value.readInt32(record.y);
    if (named("width")) return value.readInt32(record.width);
    if (named("height")) return value.readInt32(record.height);
}

}  // namespace rireruve::bench

#endif
