// Part of the reply reader (see record/reply_fields.h for why its parts are headers): how a step of
// the walk over a reply's bytes ends, and how that ends the whole walk.
#ifndef RIRERUVE_RECORD_SCAN_STEPS_H
#define RIRERUVE_RECORD_SCAN_STEPS_H

namespace rireruve::record {
namespace {

// How a scan ends. `truncated` means the bytes ran out before the text could be judged, so more
// bytes might still make it valid; `invalid` means a byte that no continuation can mend. A NUL
// byte ends the reply text, so wherever one stands the text is cut there: invalid.
enum class Scan { complete, notObject, invalid, truncated };
enum class Step { ok, invalid, truncated };

// How a step that did not succeed ends the whole scan; only called with a failed step.
inline Scan scanEndedBy(Step failed) { return failed == Step::invalid ? Scan::invalid : Scan::truncated; }

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace
}  // namespace rireruve::record

#endif
