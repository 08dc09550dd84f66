// A small program that the process tests start.
//   process_helper sleep <ms>      sleeps, then ends with 0
//   process_helper <file> [args]   writes every argument it was given, its
//                                  own path first, each ended by a NUL byte,
//                                  into the file
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "sleep") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
        return 0;
    }
    if (argc < 2) return 2;
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f) return 3;
    for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
    return std::fclose(f) == 0 ? 0 : 4;
}
