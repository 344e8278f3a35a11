#include "standin/replies/chance_draw.h"

#include <random>

namespace rireruve::standin {

namespace {

// SplitMix64's finaliser: every bit of the input reaches every bit of the output, so neighbouring
// turns and lines draw unrelated numbers.
std::uint64_t mixed(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

// What a draw is for, so that a line's chance and its jitter are not one number.
enum class Purpose : std::uint64_t { chance = 1, jitter = 2 };

std::uint64_t draw(std::uint64_t seed, std::uint64_t round, int line, std::size_t turn, Purpose purpose) {
    std::uint64_t value = mixed(seed);
    for (const std::uint64_t part : {round, static_cast<std::uint64_t>(line), static_cast<std::uint64_t>(turn),
                                     static_cast<std::uint64_t>(purpose)}) {
        value = mixed(value ^ part);
    }
    return value;
}

}  // namespace

std::uint64_t freshSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

ReplyPlan drawn(const ReplyPlan& plan, std::uint64_t seed, std::uint64_t round, std::size_t turn) {
    ReplyPlan result = plan;
    result.drawnFrom = plan.words();
    if (plan.chance > 0 && draw(seed, round, plan.line, turn, Purpose::chance) % 1'000'000 >= plan.chance) {
        result.ending = ReplyPlan::Ending::reply;
        result.cutAt = 0;
    }
    if (plan.jitter.count() > 0) {
        const auto span = static_cast<std::uint64_t>(2 * plan.jitter.count() + 1);
        const auto offset = static_cast<long long>(draw(seed, round, plan.line, turn, Purpose::jitter) % span);
        result.delay = plan.delay - plan.jitter + std::chrono::milliseconds(offset);
    }
    result.chance = 0;
    result.jitter = std::chrono::milliseconds(0);
    return result;
}

}  // namespace rireruve::standin
