// The name a user most likely meant, for "did you mean" in the tool's messages.
#ifndef RIRERUVE_STANDIN_NOTATION_NEAR_NAME_H
#define RIRERUVE_STANDIN_NOTATION_NEAR_NAME_H

#include <string>
#include <string_view>
#include <vector>

namespace rireruve::standin {

// The name of `names` nearest to `word`: one that differs only in letter case, else one a
// letter or two away (a letter changed, added, dropped, or two swapped); empty when none is near.
std::string_view nearestName(std::string_view word, const std::vector<std::string_view>& names);

// " (did you mean \"X\"?)" for the nearest name, or "".
std::string didYouMean(std::string_view word, const std::vector<std::string_view>& names);

}  // namespace rireruve::standin

#endif
