// Writes diaries for the benchmarks and the end-to-end tests, with the program's own statements:
//
//   zorvik_seed FILE [ENTRIES [LAST_DAY]]      ENTRIES generated daily entries (default 36500),
//                                              the last on LAST_DAY ("yyyy-MM-dd", default today)
//   zorvik_seed --entries FILE [DAY TEXT]...   exactly these entries, in this order (without
//                                              any, the table alone)
//   zorvik_seed --history FILE [DAY TEXT]...   a history file (Vekta-history.db) holding these
//                                              texts as "削除" removed them from their days, in
//                                              this order (without any, the table alone)
//
// FILE is always written anew.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "support/diary_seed.h"

int main(int argc, char** argv) {
    using namespace zorvik::bench;
    bool history = argc >= 3 && std::strcmp(argv[1], "--history") == 0;
    bool given = history || (argc >= 3 && std::strcmp(argv[1], "--entries") == 0);
    if (given ? argc % 2 != 1 : argc < 2 || argc > 4 || argv[1][0] == '-') {
        std::fprintf(stderr,
                     "usage: %s FILE [ENTRIES [LAST_DAY]]\n       %s --entries FILE [DAY TEXT]...\n"
                     "       %s --history FILE [DAY TEXT]...\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    try {
        if (given) {
            std::vector<SeedEntry> entries;
            for (int i = 3; i + 1 < argc; i += 2)
                entries.push_back({argv[i], argv[i + 1]});
            if (history)
                write_history(argv[2], entries);
            else
                write_diary(argv[2], entries);
        } else {
            seed_diary(argv[1], argc > 2 ? std::atoi(argv[2]) : 36500, argc > 3 ? argv[3] : "");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
