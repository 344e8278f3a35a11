// main() for test programs that use the exported methods' fixed port: the whole run holds the
// machine-wide lock on it.
#include <gtest/gtest.h>

#include <memory>

#include "support/exported_port_lock.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does to register them) touches no port, and must not wait
    // for a test run that holds the lock.
    std::unique_ptr<rireruve::testing::ExportedPortLock> lock;
    if (!::testing::GTEST_FLAG(list_tests)) lock = std::make_unique<rireruve::testing::ExportedPortLock>();
    return RUN_ALL_TESTS();
}
