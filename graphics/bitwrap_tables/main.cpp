// Writes the source of the resampling filters' sample tables at build time:
//
//     qor_bitwrap_tables <output .cpp>
//
// Each sample is the weight the library's own filter function gives (the same
// code, graphics/bitwrap_filters.h), written exactly as a hexadecimal number.
#include <cmath>
#include <cstdio>

#include "graphics/bitwrap_filters.h"

namespace bw = qor::graphics::bitwrap;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qor_bitwrap_tables OUTPUT\n");
        return 2;
    }
    const char *path = argv[1];
    std::FILE *out = std::fopen(path, "w");
    if (!out) {
        std::perror(path);
        return 1;
    }
    std::fprintf(out,
                 "// Generated at build time by qor_bitwrap_tables (graphics/bitwrap_tables/main.cpp):\n"
                 "// each resampling filter sampled %ld times a unit. Do not edit.\n"
                 "#include \"graphics/bitwrap_filters.h\"\n\n"
                 "namespace qor::graphics::bitwrap {\n",
                 bw::kSamplesPerUnit);
    for (const bw::filter_description &f : bw::kFilters) {
        const long count = bw::sample_count(f.support);
        std::fprintf(out, "\ntable_block<%ld> %s_table = {{%ld, 0x%llx}, {\n", count, f.name,
                     count * static_cast<long>(sizeof(double)), static_cast<unsigned long long>(qor::kernel::kBlockCheckWord));
        for (long i = 0; i < count; ++i) {
            double v = f.fn(static_cast<double>(i) / bw::kSamplesPerUnit);
            if (i == count - 1 && !std::isnan(f.last)) v = f.last;
            std::fprintf(out, "%a,\n", v);
        }
        std::fprintf(out, "}};\n");
    }
    std::fprintf(out, "\n}  // namespace qor::graphics::bitwrap\n");
    if (std::fclose(out) != 0) {
        std::perror(path);
        std::remove(path);
        return 1;
    }
    return 0;
}
