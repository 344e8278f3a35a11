// A reply text of an exact length, for the edges of the channel's reply limit.
#ifndef RIRERUVE_TESTS_OBJECT_OF_SIZE_H
#define RIRERUVE_TESTS_OBJECT_OF_SIZE_H

#include <cstddef>
#include <string>

namespace rireruve::testing {

// {"flag":true,"msg1":"xxx...x"} padded to exactly `size` bytes.
inline std::string objectOfSize(std::size_t size) {
    const std::string head = R"({"flag":true,"msg1":")", tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

}  // namespace rireruve::testing

#endif
