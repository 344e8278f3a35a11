/*
 * Checks that `ZEDezizeRarav::spliteString` cuts text the way `strtok` does, but without its side
 * effects. A table covers the splitting rules, and the other tests cover what `strtok` would
 * disturb: the caller's buffer, an outer `strtok` loop and calls on other threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "rireruve/ZEDezizeRarav.h"

namespace {

using Tokens = std::vector<std::string>;

TEST(SpliteString, SplitsAtEveryDelimiterCharacterAsStrtokDoes) {
    struct Case {
        const char* text;
        const char* delimiters;
        Tokens expected;
    };
    // Each delimiter character separates on its own and empty tokens are dropped, so `a,b,,c`
    // gives three tokens. The `a\xff` literal is broken before `b` because `b` is a hex digit and
    // would otherwise join the escape.
    const Case cases[] = {
        {"a,b,,c", ",", {"a", "b", "c"}},
        {",a,", ",", {"a"}},
        {"a b;c", " ;", {"a", "b", "c"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"abc", "", {"abc"}},
        {"xaybz", "ab", {"x", "y", "z"}},
        {"no delimiter here", ",", {"no delimiter here"}},
        {"\xe4\xb8\xad|\xe6\x96\x87", "|", {"\xe4\xb8\xad", "\xe6\x96\x87"}},
        {"a\xff"
         "b",
         "\xff",
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZEDezizeRarav::spliteString(c.text, c.delimiters), c.expected)
            << '"' << c.text << "\" at \"" << c.delimiters << '"';
    }
}

TEST(SpliteString, LeavesTheCallersTextAsItWas) {
    const char original[] = "k=v;k2=v2";
    char text[sizeof original];
    std::memcpy(text, original, sizeof original);
    EXPECT_EQ(ZEDezizeRarav::spliteString(text, ";="), (Tokens{"k", "v", "k2", "v2"}));
    EXPECT_EQ(std::memcmp(text, original, sizeof original), 0);
}

TEST(SpliteString, NullTextOrDelimitersGiveNothing) {
    EXPECT_TRUE(ZEDezizeRarav::spliteString(nullptr, ",").empty());
    EXPECT_TRUE(ZEDezizeRarav::spliteString("a,b", nullptr).empty());
}

TEST(SpliteString, KeepsAnEnclosingStrtokLoopInPlace) {
    char outer[] = "one two three";
    std::vector<std::string> seen;
    // `strtok(nullptr, ...)` resumes from a position hidden in the C library. A split that used
    // `strtok` itself would overwrite that position, and the loop would not go on to `two` and
    // `three`.
    for (char* word = std::strtok(outer, " "); word != nullptr; word = std::strtok(nullptr, " ")) {
        seen.emplace_back(word);
        EXPECT_EQ(ZEDezizeRarav::spliteString("x,y", ","), (Tokens{"x", "y"}));
    }
    EXPECT_EQ(seen, (Tokens{"one", "two", "three"}));
}

TEST(SpliteString, ConcurrentCallsDoNotDisturbEachOther) {
    std::vector<std::thread> threads;
    // One `int` per thread, so the threads count without a lock; the vector is read only after the
    // joins.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string text = "t" + std::to_string(t) + ":a:b::c:";
            const Tokens expected = {"t" + std::to_string(t), "a", "b", "c"};
            for (int i = 0; i < 2000; ++i) {
                if (ZEDezizeRarav::spliteString(text.c_str(), ":") != expected) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
