// Resampling filters and the two-pass resampler: for each destination column
// (then row) a list of source columns (rows) and their weights, a horizontal
// pass into single-precision floats and a vertical pass back to bytes.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "graphics/bitwrap_filters.h"
#include "qor/qor.h"
#include "qor/qor_bitwrap.h"

namespace bw = qor::graphics::bitwrap;

extern "C" {

double *bitwrap_lanczos3_kernel = nullptr;
double *bitwrap_mitchell_kernel = nullptr;
double *bitwrap_bspline_kernel = nullptr;
double *bitwrap_bell_kernel = nullptr;
double *bitwrap_triangle_kernel = nullptr;
double *bitwrap_filter_kernel = nullptr;
double *bitwrap_box_kernel = nullptr;

double bitwrap_filter_filter(double x) { return bw::filter_filter(x); }
double bitwrap_box_filter(double x) { return bw::box_filter(x); }
double bitwrap_triangle_filter(double x) { return bw::triangle_filter(x); }
double bitwrap_bell_filter(double x) { return bw::bell_filter(x); }
double bitwrap_bspline_filter(double x) { return bw::bspline_filter(x); }
double bitwrap_mitchell_filter(double x) { return bw::mitchell_filter(x); }
double bitwrap_lanczos3_filter(double x) { return bw::lanczos3_filter(x); }

}  // extern "C"

namespace {

// The seven filters, in the order of their descriptions, with where their
// tables are published.
struct known_filter {
    t_bitwrap_filter fn;
    double **table;
    double *samples;
};

const known_filter kFilters[] = {
    {bitwrap_lanczos3_filter, &bitwrap_lanczos3_kernel, bw::lanczos3_table.samples},
    {bitwrap_mitchell_filter, &bitwrap_mitchell_kernel, bw::mitchell_table.samples},
    {bitwrap_bspline_filter, &bitwrap_bspline_kernel, bw::bspline_table.samples},
    {bitwrap_bell_filter, &bitwrap_bell_kernel, bw::bell_table.samples},
    {bitwrap_triangle_filter, &bitwrap_triangle_kernel, bw::triangle_table.samples},
    {bitwrap_filter_filter, &bitwrap_filter_kernel, bw::filter_table.samples},
    {bitwrap_box_filter, &bitwrap_box_kernel, bw::box_table.samples},
};
static_assert(std::size(kFilters) == std::size(bw::kFilters));

const known_filter *known(t_bitwrap_filter fn) {
    for (const known_filter &k : kFilters)
        if (k.fn == fn) return &k;
    return nullptr;
}

double support_of(const known_filter &k) { return bw::kFilters[&k - kFilters].support; }

struct contribution {
    int32_t index;
    double weight;
};

// The contributions of the source positions to each of the n destination
// positions of one axis (source size m).
std::vector<std::vector<contribution>> contributions(int32_t m, int32_t n, t_bitwrap_filter filter, double support) {
    std::vector<std::vector<contribution>> lists(static_cast<size_t>(n));
    if (m == 1) {
        // One source position: every destination position is it.
        for (auto &list : lists) list.push_back({0, 1.0});
        return lists;
    }
    // One destination position samples the middle of the source as a
    // shrink to 1/m would.
    const double scale = n == 1 ? 1.0 / m : static_cast<double>(n - 1) / static_cast<double>(m - 1);
    const bool shrinking = scale < 1.0;
    const double reach = shrinking ? support / scale : support;
    for (int32_t i = 0; i < n; ++i) {
        const double centre = n == 1 ? (m - 1) / 2.0 : i / scale;
        // Past a source width either side a sample can only repeat an edge
        // column: the bounds keep absurd supports finite.
        const double lo = std::fmax(std::ceil(centre - reach), -static_cast<double>(m));
        const double hi = std::fmin(std::floor(centre + reach), 2.0 * m);
        auto &list = lists[static_cast<size_t>(i)];
        for (double jd = lo; jd <= hi; jd += 1.0) {
            const double weight = shrinking ? filter((centre - jd) * scale) * scale : filter(centre - jd);
            auto j = static_cast<int64_t>(jd);
            if (j < 0) j = -j;
            if (j >= m) j = 2 * static_cast<int64_t>(m) - j - 1;
            // A narrow source may reflect a far sample outside again.
            if (j < 0) j = 0;
            if (j >= m) j = m - 1;
            list.push_back({static_cast<int32_t>(j), weight});
        }
    }
    return lists;
}

bool usable(const t_bitwrap_image *im) {
    return im->data && im->width > 0 && im->height > 0 &&
           static_cast<int64_t>(im->rowbytes) >= 4 * static_cast<int64_t>(im->width);
}

}  // namespace

extern "C" {

t_bitwrap_filter bitwrap_filter_default(void) { return bitwrap_mitchell_filter; }

// The tables were sampled when the library was built; making them is
// publishing them.
void bitwrap_init(void) {
    for (const known_filter &k : kFilters) *k.table = k.samples;
}

void bitwrap_quit(void) {
    for (const known_filter &k : kFilters) *k.table = nullptr;
}

long bitwrap_interp(t_bitwrap_image *src, t_bitwrap_image *dst, t_bitwrap_filter filter, double support) {
    if (!src || !dst || !filter) return -1;
    if (src->bytesperpixel != dst->bytesperpixel || src->bitspercomponent != dst->bitspercomponent ||
        src->bytesperpixel != 4)
        return -1;
    if (const known_filter *k = known(filter)) {
        if (!*k->table) return -1;
        support = support_of(*k);
    } else if (!std::isfinite(support) || support < 0) {
        return -1;
    }
    if (!usable(src) || !usable(dst)) return -1;

    const int32_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
    std::vector<float> middle;  // dw x sh x 4
    std::vector<std::vector<contribution>> across, down;
    try {
        across = contributions(sw, dw, filter, support);
        down = contributions(sh, dh, filter, support);
        // Both sides are below 2^31, so the count cannot wrap; too many throws.
        middle.resize(static_cast<size_t>(dw) * static_cast<size_t>(sh) * 4);
    } catch (const std::exception &) {  // no memory, or more than a vector holds
        return -1;
    }

    for (int32_t y = 0; y < sh; ++y) {
        const unsigned char *row = src->data + static_cast<int64_t>(y) * src->rowbytes;
        float *out = middle.data() + static_cast<size_t>(y) * static_cast<size_t>(dw) * 4;
        for (int32_t i = 0; i < dw; ++i) {
            double sum[4] = {0, 0, 0, 0};
            for (const contribution &c : across[static_cast<size_t>(i)]) {
                const unsigned char *p = row + static_cast<int64_t>(c.index) * 4;
                for (int b = 0; b < 4; ++b) sum[b] += c.weight * p[b];
            }
            for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<float>(sum[b]);
        }
    }
    for (int32_t y = 0; y < dh; ++y) {
        unsigned char *row = dst->data + static_cast<int64_t>(y) * dst->rowbytes;
        const auto &list = down[static_cast<size_t>(y)];
        for (int32_t x = 0; x < dw; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (const contribution &c : list) {
                const float *p = middle.data() + (static_cast<size_t>(c.index) * static_cast<size_t>(dw) + x) * 4;
                for (int b = 0; b < 4; ++b) sum[b] += c.weight * p[b];
            }
            for (int b = 0; b < 4; ++b) {
                const double v = std::fmin(std::fmax(sum[b] + 0.5, 0.0), 255.0);
                row[static_cast<int64_t>(x) * 4 + b] = static_cast<unsigned char>(v);
            }
        }
    }
    return 0;
}

long bitwrap_wrap_gworld(void *, t_bitwrap_image *) {
    bug("bitwrap_wrap_gworld: no longer supported");
    return 1;
}

}  // extern "C"
