#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>

#include "exchange/port_file.h"
#include "support/temp_dir.h"

namespace {

using rireruve::exchange::kUnreadablePort;
using rireruve::exchange::parsePortText;
using rireruve::exchange::readPortFile;

TEST(PortFile, ReadsTheTextAsAtoiWouldButSaturates) {
    const std::pair<std::string, int> cases[] = {
        {"8080\n", 8080},
        {"  8080abc", 8080},
        {"\t\v\f\r\n 42", 42},
        {"+17", 17},
        {"-1", -1},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"0", 0},
        {"65536", 65536},
        {std::string("12\0"
                     "34",
                     5),
         12},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"100000000000000000000", INT_MAX},
        {"-100000000000000000000", INT_MIN},
    };
    for (const auto& [text, port] : cases) {
        EXPECT_EQ(parsePortText(text.data(), text.size()), port) << '"' << text << '"';
    }
}

TEST(PortFile, MissingDirectoryOrFileGivesTheDefaultPort) {
    rireruve::testing::TempDir dir;
    EXPECT_EQ(readPortFile((dir.path() / "no-such-dir" / "shell_port").c_str()), 12333);
    EXPECT_EQ(readPortFile((dir.path() / "shell_port").c_str()), 12333);
    // A file where the directory should be is no directory: the port file is missing.
    EXPECT_EQ(readPortFile((dir.write("sdcard", "8080") + "/shell_port").c_str()), 12333);
}

TEST(PortFile, WhatIsNoRegularFileGivesAPortNoExchangeContacts) {
    rireruve::testing::TempDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path().string(), std::string("/dev/null")}) {
        EXPECT_EQ(readPortFile(path.c_str()), kUnreadablePort) << path;
    }
}

// A character device that never ends: the random-number device linked as the port file would
// name a port in about one read of 27 (a first byte that is a digit, a sign or a blank), but for
// the test of the file's kind.
TEST(PortFile, ACharacterDeviceNamesNoPortHoweverOftenItIsRead) {
    rireruve::testing::TempDir dir;
    const std::string linked = (dir.path() / "shell_port").string();
    ASSERT_EQ(::symlink("/dev/urandom", linked.c_str()), 0);
    int ports = 0;
    for (int i = 0; i < 1000; ++i) ports += readPortFile(linked.c_str()) != kUnreadablePort;
    EXPECT_EQ(ports, 0) << "of 1000 reads named a port";
}

// A port file that cannot be opened for a reason other than its absence or its rights says nothing
// about where the service listens: a loop of symbolic links, as well as a path too long to open.
TEST(PortFile, AFailedOpenThatMeansNoAbsenceGivesAPortNoExchangeContacts) {
    rireruve::testing::TempDir dir;
    const std::string first = (dir.path() / "first").string();
    const std::string second = (dir.path() / "second").string();
    ASSERT_EQ(::symlink(second.c_str(), first.c_str()), 0);
    ASSERT_EQ(::symlink(first.c_str(), second.c_str()), 0);
    const std::string tooLong = (dir.path() / std::string(NAME_MAX + 1, 'x')).string();
    for (const std::string& path : {first, tooLong}) {
        EXPECT_EQ(readPortFile(path.c_str()), kUnreadablePort) << path;
    }
}

TEST(PortFile, ReadsOnlyTheFirst1024Bytes) {
    rireruve::testing::TempDir dir;
    EXPECT_EQ(readPortFile(dir.write("shell_port", "8080\n").c_str()), 8080);
    EXPECT_EQ(readPortFile(dir.write("empty", "").c_str()), 0);
    // Digits that start past the first 1024 bytes are never seen.
    EXPECT_EQ(readPortFile(dir.write("late", std::string(1024, ' ') + "99").c_str()), 0);
    // Digits that run up to the 1024th byte name a port only where the file ends there too; else
    // they may be the start of another number (9999 would read 99).
    EXPECT_EQ(readPortFile(dir.write("cut", std::string(1022, ' ') + "9999").c_str()), kUnreadablePort);
    EXPECT_EQ(readPortFile(dir.write("whole", std::string(1020, ' ') + "9999").c_str()), 9999);
}

// procfs gives its files no size: the bytes a read finds count all the same, as they did before
// the size was looked at.
TEST(PortFile, AFileWithoutASizeIsReadForWhatItHolds) {
    const char* const path = "/proc/sys/net/ipv4/ip_local_port_range";
    struct stat status;
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0) {
        GTEST_SKIP() << path << " is no regular file without a size here";
    }
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int port = parsePortText(text.data(), text.size());
    ASSERT_NE(port, 0) << "no number in " << path;
    EXPECT_EQ(readPortFile(path), port);
}

}  // namespace
