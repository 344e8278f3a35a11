// main() for test programs that use the exported methods' fixed port: the whole run holds the
// machine-wide lock on it.
#include <gtest/gtest.h>

#include "support/exported_port_lock.h"

int main(int argc, char** argv) {
    const rireruve::testing::ExportedPortLock lock;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
