// What a literal 0 or NULL matches where a call takes a pointer to const and a pointer to non-const
// alike: such a literal converts to both equally well, so the call would not compile without a
// form of its own, which this selects.
#ifndef RIRERUVE_NULL_LITERAL_H
#define RIRERUVE_NULL_LITERAL_H

#include <cstddef>
#include <type_traits>

namespace rireruve {
namespace detail {

// Enables a form for the types of the null literals only: int (0, and NULL where it is 0) and
// NULL's own type where it has another (long, for GCC's and Clang's __null on 64-bit targets).
// Any other type, a bool, a char or an unsigned number among them, still finds no form.
template <typename Literal>
using IfNullLiteral =
    typename std::enable_if<std::is_same<Literal, int>::value || std::is_same<Literal, decltype(NULL)>::value,
                            int>::type;

}  // namespace detail
}  // namespace rireruve

#endif
