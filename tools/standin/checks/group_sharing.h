// The requests of an any-order group's stretch shared among its lines, whatever the order in which
// they came: each request goes to one line that matches it, each line takes at most its most, and
// a line that can have its least has it. A request that two lines match goes to whichever the
// others leave room in: a general line listed before a particular one does not take the one
// request that only the particular line matches. Shared by moving requests along a path of lines
// (an augmenting path of a matching), so that a request is refused only when no way of sharing
// them all holds it.
#ifndef RIRERUVE_STANDIN_CHECKS_GROUP_SHARING_H
#define RIRERUVE_STANDIN_CHECKS_GROUP_SHARING_H

#include <cstddef>
#include <vector>

namespace rireruve::standin {

class GroupSharing {
public:
    // For lines 0 to least.size() - 1, the fewest and the most requests each stands for.
    GroupSharing(std::vector<std::size_t> least, std::vector<std::size_t> most);

    // One more request, which the lines whose `fits` entry is true match. False, with nothing
    // changed, when the requests taken and this one cannot be shared within the lines' most.
    bool add(std::vector<bool> fits);

    // The line of each request taken, in the order they were added, shared so that as many lines
    // as can have their least have it.
    std::vector<std::size_t> lines() const;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Gives `request` a line with room under `cap`, moving others if need be; false when none.
    bool place(std::size_t request, const std::vector<std::size_t>& cap, std::vector<std::size_t>& owner,
               std::vector<std::size_t>& count) const;

    std::vector<std::size_t> least_;
    std::vector<std::size_t> most_;
    std::vector<std::vector<bool>> fits_;  // per request, per line
    std::vector<std::size_t> owner_;       // per request, its line within the most
    std::vector<std::size_t> count_;       // per line, its requests in owner_
};

}  // namespace rireruve::standin

#endif
