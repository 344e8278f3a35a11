// A fuzz target as an ordinary test: runs its entry point once over every file of the inputs
// named on the command line (files, or directories read recursively, in name order). An input
// written "?PATH" may be absent, and is then skipped with a message.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::size_t total = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        const bool optional = !argument.empty() && argument[0] == '?';
        if (optional) argument.erase(0, 1);
        std::error_code error;
        if (!fs::exists(argument, error)) {
            if (optional) {
                std::printf("skipped, not present: %s\n", argument.c_str());
                continue;
            }
            std::fprintf(stderr, "no such input: %s\n", argument.c_str());
            return 1;
        }
        std::vector<fs::path> files;
        if (fs::is_directory(argument)) {
            for (const auto& entry : fs::recursive_directory_iterator(argument)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        } else {
            files.emplace_back(argument);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
        std::printf("%zu inputs from %s\n", files.size(), argument.c_str());
        total += files.size();
    }
    if (total == 0) {
        std::fprintf(stderr, "no inputs at all\n");
        return 1;
    }
    return 0;
}
