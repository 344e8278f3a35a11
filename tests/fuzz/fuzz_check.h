// What a fuzz target asserts: on a broken property it prints what broke and aborts, which both
// libFuzzer and the corpus runner report as a failure with the input that caused it.
#ifndef RIRERUVE_TESTS_FUZZ_CHECK_H
#define RIRERUVE_TESTS_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition, detail)                                                                \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", __FILE__, __LINE__, #condition, \
                         std::string(detail).c_str());                                               \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)

#endif
