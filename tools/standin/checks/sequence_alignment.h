// The best pairing of two sequences in order, each pair worth what `weight` says (0: no pair),
// found in memory linear in the sequences' lengths: equal ends are paired first, and the rest is
// split in halves at the best crossing point (Hirschberg's method), so that no table of
// rows times columns is ever held.
#ifndef RIRERUVE_STANDIN_CHECKS_SEQUENCE_ALIGNMENT_H
#define RIRERUVE_STANDIN_CHECKS_SEQUENCE_ALIGNMENT_H

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace rireruve::standin {

// `weight(i, j)` for item i of the first sequence and item j of the second, at most `best`.
// Returns the pairs (i, j), both rising.
template <typename Weight>
class SequenceAlignment {
public:
    SequenceAlignment(std::size_t firstSize, std::size_t secondSize, unsigned best, Weight weight)
        : firstSize_(firstSize), secondSize_(secondSize), best_(best), weight_(std::move(weight)) {}

    std::vector<std::pair<std::size_t, std::size_t>> pairs() {
        std::vector<std::pair<std::size_t, std::size_t>> out;
        std::size_t head = 0;
        // A pair of the best worth at either end belongs to some best pairing: keeping it loses
        // at most one crossing pair, worth no more.
        while (head < firstSize_ && head < secondSize_ && weight_(head, head) == best_) {
            out.emplace_back(head, head);
            ++head;
        }
        std::size_t firstEnd = firstSize_, secondEnd = secondSize_;
        std::vector<std::pair<std::size_t, std::size_t>> tail;
        while (firstEnd > head && secondEnd > head && weight_(firstEnd - 1, secondEnd - 1) == best_) {
            tail.emplace_back(--firstEnd, --secondEnd);
        }
        split(head, firstEnd, head, secondEnd, out);
        out.insert(out.end(), tail.rbegin(), tail.rend());
        return out;
    }

private:
    using Row = std::vector<unsigned long long>;

    // Best worth of first[f0, f1) against each prefix second[s0, s0 + k).
    Row forward(std::size_t f0, std::size_t f1, std::size_t s0, std::size_t s1) {
        Row row(s1 - s0 + 1, 0);
        for (std::size_t i = f0; i < f1; ++i) {
            unsigned long long diagonal = row[0];
            for (std::size_t k = 1; k < row.size(); ++k) {
                const unsigned long long above = row[k];
                row[k] = std::max({above, row[k - 1], diagonal + weight_(i, s0 + k - 1)});
                diagonal = above;
            }
        }
        return row;
    }

    // Best worth of first[f0, f1) against each suffix second[s0 + k, s1).
    Row backward(std::size_t f0, std::size_t f1, std::size_t s0, std::size_t s1) {
        Row row(s1 - s0 + 1, 0);
        for (std::size_t i = f1; i-- > f0;) {
            unsigned long long diagonal = row.back();
            for (std::size_t k = row.size() - 1; k-- > 0;) {
                const unsigned long long below = row[k];
                row[k] = std::max({below, row[k + 1], diagonal + weight_(i, s0 + k)});
                diagonal = below;
            }
        }
        return row;
    }

    void split(std::size_t f0, std::size_t f1, std::size_t s0, std::size_t s1,
               std::vector<std::pair<std::size_t, std::size_t>>& out) {
        if (f0 == f1 || s0 == s1) return;
        if (f1 - f0 == 1) {
            std::size_t chosen = s1;
            unsigned worth = 0;
            for (std::size_t j = s0; j < s1; ++j) {
                const unsigned w = weight_(f0, j);
                if (w > worth) {
                    worth = w;
                    chosen = j;
                }
            }
            if (chosen != s1) out.emplace_back(f0, chosen);
            return;
        }
        const std::size_t middle = f0 + (f1 - f0) / 2;
        std::size_t cut = 0;
        {
            const Row before = forward(f0, middle, s0, s1);
            const Row after = backward(middle, f1, s0, s1);
            unsigned long long bestSum = 0;
            for (std::size_t k = 0; k < before.size(); ++k) {
                if (before[k] + after[k] > bestSum || k == 0) {
                    bestSum = before[k] + after[k];
                    cut = k;
                }
            }
        }
        split(f0, middle, s0, s0 + cut, out);
        split(middle, f1, s0 + cut, s1, out);
    }

    std::size_t firstSize_;
    std::size_t secondSize_;
    unsigned best_;
    Weight weight_;
};

template <typename Weight>
std::vector<std::pair<std::size_t, std::size_t>> alignSequences(std::size_t firstSize, std::size_t secondSize,
                                                                unsigned best, Weight weight) {
    return SequenceAlignment<Weight>(firstSize, secondSize, best, std::move(weight)).pairs();
}

}  // namespace rireruve::standin

#endif
