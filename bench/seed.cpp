// Writes a diary for the benchmarks: zorvik_seed FILE [ENTRIES [LAST_DAY]].
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "support/diary_seed.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s FILE [ENTRIES [LAST_DAY]]\n", argv[0]);
        return 2;
    }
    int entries = argc > 2 ? std::atoi(argv[2]) : 36500;
    try {
        zorvik::bench::seed_diary(argv[1], entries, argc > 3 ? argv[3] : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
