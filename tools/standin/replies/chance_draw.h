// The chances and jitters of a run, drawn from its seed. Each draw depends on the seed, the
// replies in force (their round: new replies start another, a reset the first again), the line
// and its turn alone, so that a run of one seed draws the same for each line's requests again,
// whatever other requests come between them or at the same time.
#ifndef RIRERUVE_STANDIN_REPLIES_CHANCE_DRAW_H
#define RIRERUVE_STANDIN_REPLIES_CHANCE_DRAW_H

#include <cstddef>
#include <cstdint>

#include "standin/replies/reply_plan.h"

namespace rireruve::standin {

// A seed of the system's randomness, for a run that is given none.
std::uint64_t freshSeed();

// What `plan` (one that draws()) does for the `turn`-th request (from 0) of its line: its fault
// or, by chance, its reply; its delay within its jitter. The result draws nothing, and its
// drawnFrom names the words it was drawn from.
ReplyPlan drawn(const ReplyPlan& plan, std::uint64_t seed, std::uint64_t round, std::size_t turn);

}  // namespace rireruve::standin

#endif
