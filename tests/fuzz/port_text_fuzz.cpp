// Any bytes as the port file. The text reads as the C library's strtol reads it in base 10
// (leading blanks, a sign, digits), clamped to the int range where atoi would overflow; read
// from a file, only its first 1024 bytes count, and a number cut by that limit names no port.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/port_file.h"
#include "fuzz/fuzz_check.h"

namespace {

int referencePort(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The file's first 1024 bytes as referencePort reads them, but no port where the number's digits
// run up to the last of them and the file goes on: the number may go on too.
int referenceFilePort(const std::string& bytes) {
    const std::string read = bytes.substr(0, 1024);
    if (bytes.size() > read.size() && read.find('\0') == std::string::npos) {
        char* end = nullptr;
        std::strtol(read.c_str(), &end, 10);
        const bool converted = end != read.c_str();
        if (converted && end == read.c_str() + read.size()) return 0;
    }
    return referencePort(read);
}

// The same bytes as a file, through the path the library opens.
int portFromFile(const std::string& bytes) {
    const int fd = ::memfd_create("port-file", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "memfd_create failed");
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "short write");
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int port = rireruve::exchange::readPortFile(path.c_str());
    ::close(fd);
    return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const int parsed = rireruve::exchange::parsePortText(bytes.data(), bytes.size());
    FUZZ_CHECK(parsed == referencePort(bytes),
               "text gives " + std::to_string(parsed) + ", strtol " + std::to_string(referencePort(bytes)));
    const int fromFile = portFromFile(bytes);
    FUZZ_CHECK(fromFile == referenceFilePort(bytes), "file gives " + std::to_string(fromFile));
    return 0;
}
