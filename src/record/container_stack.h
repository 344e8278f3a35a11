// Part of the reply reader (see record/reply_fields.h for why its parts are headers): the open
// containers of a nested value that the walk skips.
#ifndef RIRERUVE_RECORD_CONTAINER_STACK_H
#define RIRERUVE_RECORD_CONTAINER_STACK_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rireruve::record {
namespace {

// One bit per open container: set for an array, clear for an object. The first 64 levels live in
// place; deeper ones, which no reply of the service has, spill to the heap.
class ContainerStack {
public:
    void push(bool isArray) {
        const std::size_t word = depth_ / 64;
        const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
        if (word > spill_.size()) spill_.push_back(0);
        std::uint64_t& bits = word == 0 ? inPlace_ : spill_[word - 1];
        bits = isArray ? bits | bit : bits & ~bit;
        ++depth_;
    }
    void pop() { --depth_; }
    bool empty() const { return depth_ == 0; }
    bool topIsArray() const {
        const std::size_t index = depth_ - 1;
        const std::size_t word = index / 64;
        const std::uint64_t bits = word == 0 ? inPlace_ : spill_[word - 1];
        return (bits >> (index % 64)) & 1;
    }

private:
    std::uint64_t inPlace_ = 0;
    std::vector<std::uint64_t> spill_;
    std::size_t depth_ = 0;
};

}  // namespace
}  // namespace rireruve::record

#endif
