#include "standin/checks/group_sharing.h"

#include <deque>
#include <utility>

namespace rireruve::standin {

GroupSharing::GroupSharing(std::vector<std::size_t> least, std::vector<std::size_t> most)
    : least_(std::move(least)), most_(std::move(most)), count_(least_.size(), 0) {}

bool GroupSharing::place(std::size_t request, const std::vector<std::size_t>& cap, std::vector<std::size_t>& owner,
                         std::vector<std::size_t>& count) const {
    // A search over the lines, breadth first: from each line the request matches, then from a
    // full line to the lines that match one of its requests, until a line with room; `via` holds
    // the request each line on the way would take.
    const std::size_t lines = cap.size();
    for (std::size_t k = 0; k < lines; ++k) {
        if (fits_[request][k] && count[k] < cap[k]) {
            owner[request] = k;
            ++count[k];
            return true;
        }
    }
    std::vector<std::size_t> via(lines, kNone);
    std::deque<std::size_t> queue;
    for (std::size_t k = 0; k < lines; ++k) {
        if (fits_[request][k] && cap[k] > 0) {
            via[k] = request;
            queue.push_back(k);
        }
    }
    while (!queue.empty()) {
        const std::size_t k = queue.front();
        queue.pop_front();
        if (count[k] < cap[k]) {
            // Each request on the way moves into the line that reached it; only `k` grows.
            for (std::size_t line = k;;) {
                const std::size_t moved = via[line];
                const std::size_t from = owner[moved];
                owner[moved] = line;
                if (from == kNone) break;
                line = from;
            }
            ++count[k];
            return true;
        }
        for (std::size_t q = 0; q < owner.size(); ++q) {
            if (owner[q] != k) continue;
            for (std::size_t b = 0; b < lines; ++b) {
                if (fits_[q][b] && cap[b] > 0 && via[b] == kNone) {
                    via[b] = q;
                    queue.push_back(b);
                }
            }
        }
    }
    return false;
}

bool GroupSharing::add(std::vector<bool> fits) {
    fits_.push_back(std::move(fits));
    owner_.push_back(kNone);
    if (place(owner_.size() - 1, most_, owner_, count_)) return true;
    fits_.pop_back();
    owner_.pop_back();
    return false;
}

std::vector<std::size_t> GroupSharing::lines() const {
    // The leasts first, as many as the requests allow; then the rest within the most, which only
    // ever adds to a line's requests, so that every least met stays met.
    std::vector<std::size_t> owner(owner_.size(), kNone);
    std::vector<std::size_t> count(least_.size(), 0);
    std::size_t leastsLeft = 0;
    for (const std::size_t least : least_) leastsLeft += least;
    for (std::size_t r = 0; r < owner.size() && leastsLeft > 0; ++r) {
        if (place(r, least_, owner, count)) --leastsLeft;
    }
    for (std::size_t r = 0; r < owner.size(); ++r) {
        if (owner[r] == kNone) place(r, most_, owner, count);
    }
    return owner;
}

}  // namespace rireruve::standin
