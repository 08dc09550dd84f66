// Searching files: a generated tree of 10,000 files in 200 folders indexed
// (the first build in this process and a second one), then a word search, a
// kind search and a date search through the file search, each side by side
// in the same run with the command-line tools a user would reach for on the
// same tree: `find TREE -type f` for the walk, `find TREE -iname '*word*'`
// and `grep -r -l word TREE` for the search. The word search is also run as
// its compiled statement over every row, as the search ran it before plain
// words were looked up in the index's folded names.
//
//   file_search_compare [rounds]
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "content/database/file_index.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_search.h"
#include "content/search/search_entry.h"

namespace {

namespace fs = std::filesystem;
using qor::bench::median;

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 200 folders of 50 files: names of two words from a small vocabulary and a
// kind's extension; every 97th file holds the searched word "zephyr"; dates
// spread over three years.
std::vector<fs::path> make_tree(const fs::path &root) {
    static const char *const words[] = {"drum", "bass", "kick", "snare", "pad", "lead", "loop", "noise",
                                        "hat", "vox", "keys", "string", "brass", "fx", "sweep", "chord"};
    static const char *const extensions[] = {".wav", ".aif", ".txt", ".qorpat", ".json", ".png", ".mov", ".mid"};
    std::vector<fs::path> folders;
    long n = 0;
    for (int f = 0; f < 200; ++f) {
        const fs::path folder = root / ("set " + std::to_string(f));
        fs::create_directories(folder);
        folders.push_back(folder);
        for (int i = 0; i < 50; ++i, ++n) {
            std::string name = std::string(words[n % 16]) + " " + words[(n / 16) % 16];
            if (n % 97 == 0) name += " zephyr";
            name += " " + std::to_string(n) + extensions[n % 8];
            const fs::path file = folder / name;
            std::ofstream(file) << "x";
            const std::time_t when = 1640995200 + static_cast<std::time_t>(n) * 9461;  // 2022 to 2024
            utimbuf times{when, when};
            utime(file.c_str(), &times);
        }
    }
    return folders;
}

std::vector<qor::content::index_folder> index_folders(const std::vector<fs::path> &folders) {
    std::vector<qor::content::index_folder> out;
    for (const fs::path &folder : folders) {
        t_path path = 0;
        char name[QOR_FILENAME_CHARS] = {0};
        if (path_frompathname(folder.c_str(), &path, name) == 0) out.push_back({path, false});
    }
    return out;
}

double run_ms(const std::vector<std::string> &args) {
    std::string reply;
    const double start = now_ms();
    qor::bench::program_output(args[0].c_str(), args, reply);
    return now_ms() - start;
}

// The word search as its statement run over every row.
long statement_rows_of(const char *text) {
    std::string optimized;
    const std::string statement = qor::content::file_search_statement(text, optimized, nullptr);
    t_db_result *r = nullptr;
    if (statement.empty() || qordb_query_direct(&r, statement.c_str()) != 0) return -1;
    t_dictionary *d = dictionary_new();
    qor::content::db_result_to_dictionary(r, d);
    const long n = db_result_numrecords(r);
    db_result_free(r);
    object_free(d);
    return n;
}

long rows_of(const char *text) {
    t_dictionary *d = dictionary_new();
    long n = -1;
    if (unibrowser_search_dosearch(text, d) == 0) {
        long ac = 0;
        atom *av = nullptr;
        n = dictionary_getatoms(d, gensym("sqlresult"), &ac, &av) == 0 ? ac : 0;
    }
    object_free(d);
    return n;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    char pattern[] = "/tmp/qor_filesearch_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    const auto folders = index_folders(make_tree(root));
    if (folders.size() != 200) {
        std::fprintf(stderr, "file_search_compare: the tree's folders were not found\n");
        return 1;
    }

    std::printf("File search over 10,000 files in 200 folders (median of %d; ms)\n\n", rounds);
    const double first_start = now_ms();
    qor::content::file_index_build(folders, {});
    const double first = now_ms() - first_start;
    std::vector<double> builds, walks;
    for (int r = 0; r < rounds; ++r) {
        const double start = now_ms();
        qor::content::file_index_build(folders, {});
        builds.push_back(now_ms() - start);
        walks.push_back(run_ms({"find", root.string(), "-type", "f"}));
    }
    std::printf("%-34s %9s %9s %7s\n", "", "Qor", "anchor", "ratio");
    std::printf("%-34s %9.1f %9.1f %6.1fx  (find -type f)\n", "index build, first in the process", first,
                median(walks), first / median(walks));
    std::printf("%-34s %9.1f %9.1f %6.1fx  (find -type f)\n", "index build, again", median(builds), median(walks),
                median(builds) / median(walks));

    const struct {
        const char *label, *text;
        long (*run)(const char *);
    } searches[] = {{"word search \"zephyr\"", "zephyr", rows_of},
                    {"  the same, statement over all rows", "zephyr", statement_rows_of},
                    {"word search \"fx\" (word starts)", "fx", rows_of},
                    {"  the same, statement over all rows", "fx", statement_rows_of},
                    {"kind search \"kind:audio\"", "kind:audio", rows_of},
                    {"date search \"before:2023-1-1\"", "before:2023-1-1", rows_of}};
    std::vector<double> finds, greps;
    for (int r = 0; r < rounds; ++r) {
        finds.push_back(run_ms({"find", root.string(), "-iname", "*zephyr*"}));
        greps.push_back(run_ms({"grep", "-r", "-l", "zephyr", root.string()}));
    }
    for (const auto &s : searches) {
        std::vector<double> times;
        long found = 0;
        for (int r = 0; r < rounds; ++r) {
            const double start = now_ms();
            found = s.run(s.text);
            times.push_back(now_ms() - start);
        }
        std::printf("%-34s %9.2f %9.1f %6.2fx  (find -iname; %ld files)\n", s.label, median(times), median(finds),
                    median(times) / median(finds), found);
    }
    std::printf("%-34s %9s %9.1f %7s  (grep -r -l)\n", "grep of the tree's contents", "", median(greps), "");
    fs::remove_all(root);
    return 0;
}
