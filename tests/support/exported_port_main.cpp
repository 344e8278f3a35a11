// main() for test programs that serve the library's fixed port, or need nothing listening there:
// the run takes a network namespace of its own, where that port is free whatever else on the
// machine listens on it. Where no such namespace can be had, no test runs, and the output says so
// in the words by which ctest counts a test as skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/private_network.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does to register them) touches no port.
    if (!::testing::GTEST_FLAG(list_tests)) {
        const std::string why = rireruve::testing::enterPrivateNetwork();
        if (!why.empty()) {
            std::printf("[  SKIPPED ] %s: needs the library's fixed port to itself, and has %s\n", argv[0],
                        why.c_str());
            return 0;
        }
    }
    return RUN_ALL_TESTS();
}
