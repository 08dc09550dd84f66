// Routing cords across a patcher of 500 boxes, beside the same grid searches
// run by Boost.Graph's A* (astar_search_no_init on an implicit grid), in one
// process:
//
//   cord_route_compare [rounds] [--cpu N]       (default 5 rounds)
//
// The patcher: 500 boxes in 20 rows of 25, a little out of line, and 100
// cords each from a box to one two to eight rows below and up to six columns
// aside, so that every cord has boxes in its way. Each round times, per cord:
// - "route": the whole command (boxes gathered and painted, search, corners
//   made, midpoints set);
// - the boxes gathered and painted for the search (`jpatchline_route_init`);
// - the search alone (`astar_process` on the cord's cells and step prices);
// - Boost's astar_search_no_init from the same start to the same goal, its
//   edge weights priced by the same cord step price (turns read from Boost's
//   predecessor map), its vertices numbered as they are first reached.
// The two searches run in turns (ours first in even rounds, Boost's first in
// odd ones). Their path costs are compared; a difference is counted. The
// median of each is over rounds x cords.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/graph/astar_search.hpp>
#include <boost/iterator/iterator_facade.hpp>
#include <boost/property_map/property_map.hpp>

#include "chain_documents.h"
#include "child_process.h"
#include "editor/cords/cord_routing.h"
#include "patcher_file.h"
#include "qor/qor.h"
#include "qor/qor_app.h"

namespace route_bench {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

constexpr long kInf = 1L << 60;
constexpr long kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr long kDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int kStraight[4] = {1, 3, 5, 7};

struct grid_edge {
    uint32_t u = 0, v = 0;
    int direction = 0;
    bool operator==(const grid_edge &o) const { return u == o.u && v == o.v; }
    bool operator!=(const grid_edge &o) const { return !(*this == o); }
};
class out_iterator;

// The grid as Boost sees it: vertices numbered as they are first reached,
// with their properties in vectors by number.
struct grid {
    typedef uint32_t vertex_descriptor;
    typedef grid_edge edge_descriptor;
    typedef boost::directed_tag directed_category;
    typedef boost::disallow_parallel_edge_tag edge_parallel_category;
    typedef boost::incidence_graph_tag traversal_category;
    typedef out_iterator out_edge_iterator;
    typedef std::size_t degree_size_type;
    typedef std::size_t vertices_size_type;
    typedef std::size_t edges_size_type;
    typedef void in_edge_iterator;
    typedef void vertex_iterator;
    typedef void edge_iterator;
    typedef void adjacency_iterator;
    static vertex_descriptor null_vertex() { return UINT32_MAX; }

    t_jpatchline *cord = nullptr;
    long goalx = 0, goaly = 0;
    mutable std::unordered_map<uint64_t, uint32_t> ids;
    mutable std::vector<std::pair<long, long>> cells;
    mutable std::vector<long> distance, cost;
    mutable std::vector<uint32_t> predecessor;
    mutable std::vector<boost::default_color_type> color;

    void reset() {
        ids.clear();
        cells.clear();
        distance.clear();
        cost.clear();
        predecessor.clear();
        color.clear();
    }
    uint32_t id(long x, long y) const {
        const uint64_t key = (static_cast<uint64_t>(y) << 32) | static_cast<uint32_t>(x);
        auto [it, added] = ids.try_emplace(key, static_cast<uint32_t>(cells.size()));
        if (added) {
            cells.emplace_back(x, y);
            distance.push_back(kInf);
            cost.push_back(kInf);
            predecessor.push_back(it->second);
            color.push_back(boost::white_color);
        }
        return it->second;
    }
};

class out_iterator : public boost::iterator_facade<out_iterator, grid_edge, boost::forward_traversal_tag, grid_edge> {
public:
    out_iterator() = default;
    out_iterator(const grid *g, uint32_t u, int k) : g_(g), u_(u), k_(k) { load(); }

private:
    friend class boost::iterator_core_access;
    grid_edge dereference() const { return edge_; }
    bool equal(const out_iterator &o) const { return k_ == o.k_; }
    void increment() {
        ++k_;
        load();
    }
    void load() {
        if (!g_ || k_ >= 4) return;
        const int w = kStraight[k_];
        const auto [x, y] = g_->cells[u_];
        edge_ = grid_edge{u_, g_->id(x + kDx[w], y + kDy[w]), w};
    }
    const grid *g_ = nullptr;
    uint32_t u_ = 0;
    int k_ = 0;
    grid_edge edge_;
};

std::pair<out_iterator, out_iterator> out_edges(uint32_t u, const grid &g) {
    return {out_iterator(&g, u, 0), out_iterator(&g, u, 4)};
}
std::size_t out_degree(uint32_t, const grid &) { return 4; }
uint32_t source(const grid_edge &e, const grid &) { return e.u; }
uint32_t target(const grid_edge &e, const grid &) { return e.v; }

// A vertex property kept in one of the grid's vectors.
template <typename T>
struct vector_map {
    std::vector<T> *values;
    typedef uint32_t key_type;
    typedef T value_type;
    typedef T &reference;
    typedef boost::read_write_property_map_tag category;
};
template <typename T>
T get(const vector_map<T> &m, uint32_t k) {
    return (*m.values)[k];
}
template <typename T, typename V>
void put(const vector_map<T> &m, uint32_t k, const V &v) {
    (*m.values)[k] = static_cast<T>(v);
}

// The weight of a step: the cord's own step price, the turn read from how
// the step's source was reached; a step onto the goal costs nothing.
struct step_weight {
    const grid *g;
    typedef grid_edge key_type;
    typedef long value_type;
    typedef long reference;
    typedef boost::readable_property_map_tag category;
};
long get(const step_weight &w, const grid_edge &e) {
    const grid &g = *w.g;
    const auto [vx, vy] = g.cells[e.v];
    if (vx == g.goalx && vy == g.goaly) return 0;
    const auto [ux, uy] = g.cells[e.u];
    t_astarnode from{};
    from.x = ux;
    from.y = uy;
    const uint32_t p = g.predecessor[e.u];
    if (p != e.u) {
        const long dx = ux - g.cells[p].first, dy = uy - g.cells[p].second;
        for (int d = 0; d < 8; ++d)
            if (kDx[d] == dx && kDy[d] == dy) from.direction = d;
    }
    return jpatchline_movementcost(g.cord, nullptr, &from, vx, vy, e.direction);
}

struct estimate : boost::astar_heuristic<grid, long> {
    const grid *g;
    explicit estimate(const grid *grid_) : g(grid_) {}
    long operator()(uint32_t v) const {
        const auto [x, y] = g->cells[v];
        return 10 * (std::labs(x - g->goalx) + std::labs(y - g->goaly));
    }
};

struct reached {};
struct stop_at_goal : boost::default_astar_visitor {
    uint32_t goal;
    explicit stop_at_goal(uint32_t goal_) : goal(goal_) {}
    void examine_vertex(uint32_t u, const grid &) const {
        if (u == goal) throw reached{};
    }
};

}  // namespace route_bench


namespace route_bench {

// Boost's search from start to goal; the path's cost, or -1.
long boost_search(grid &g, long sx, long sy) {
    g.reset();
    const uint32_t s = g.id(sx, sy), goal = g.id(g.goalx, g.goaly);
    g.distance[s] = 0;
    g.cost[s] = estimate(&g)(s);
    try {
        boost::astar_search_no_init(g, s, estimate(&g), stop_at_goal(goal), vector_map<uint32_t>{&g.predecessor},
                                    vector_map<long>{&g.cost}, vector_map<long>{&g.distance}, step_weight{&g},
                                    vector_map<boost::default_color_type>{&g.color},
                                    boost::typed_identity_property_map<uint32_t>(), std::less<long>(),
                                    boost::closed_plus<long>(kInf), kInf, 0L);
    } catch (const reached &) {
        return g.distance[goal];
    }
    return -1;
}

std::string patcher_document(std::vector<std::pair<int, int>> *cords) {
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    constexpr int kCols = 25, kRows = 20;
    std::vector<std::string> boxes, lines;
    for (int i = 0; i < kCols * kRows; ++i) {
        const int x = 30 + (i % kCols) * 90 + next(31) - 15, y = 30 + (i / kCols) * 70 + next(21) - 10;
        boxes.push_back(qor::bench::box_json(i + 1, "+ 1", x, y, 2, 1));
    }
    while (cords->size() < 100) {
        const int from = next(kCols * kRows);
        const int row = from / kCols + 2 + next(7), col = from % kCols + next(13) - 6;
        if (row >= kRows || col < 0 || col >= kCols) continue;
        const int to = row * kCols + col;
        cords->emplace_back(from, to);
        lines.push_back(qor::bench::line_json(from + 1, to + 1));
    }
    return qor::bench::patcher_json(boxes, lines, 2400, 1500);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
using qor::bench::percentile;

}  // namespace route_bench

int main(int argc, char **argv) {
    using namespace route_bench;
    const qor::bench::compare_args args = qor::bench::parse_compare_args(argc, argv, 5);
    const int cpu = qor::bench::chosen_cpu(args.asked_cpu);
    qor::bench::run_on_cpu(cpu);
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    std::vector<std::pair<int, int>> pairs;
    const std::filesystem::path doc = std::filesystem::temp_directory_path() / "qor_cord_route.qorpat";
    std::ofstream(doc) << patcher_document(&pairs);
    object *p = qor::bench::read_patcher_file(doc.string());
    if (!p) {
        std::fprintf(stderr, "cord_route_compare: cannot read %s\n", doc.c_str());
        return 1;
    }
    std::vector<t_jpatchline *> cords;
    for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); l; l = jpatchline_get_nextline(l))
        cords.push_back(l);
    std::printf("%ld boxes, %zu cords, %d rounds, cpu %d\n", jpatcher_get_count(p), cords.size(), args.runs, cpu);

    std::vector<double> route_ms, init_ms, search_ms, boost_ms;
    std::vector<double> cells;
    long found = 0, fallbacks = 0, differ = 0, compared = 0;
    for (int round = 0; round < args.runs; ++round) {
        for (t_jpatchline *l : cords) {
            auto t = clock_type::now();
            const long r = reinterpret_cast<long>(object_method(l, gensym("route")));
            route_ms.push_back(ms_since(t));
            (r == 0 ? found : fallbacks) += 1;

            double sx = 0, sy = 0, ex = 0, ey = 0;
            jpatchline_getstartpoint(l, &sx, &sy);
            jpatchline_getendpoint(l, &ex, &ey);
            const long startx = static_cast<long>(sx) / 3, starty = static_cast<long>(sy) / 3 + 1;
            const long goalx = static_cast<long>(ex) / 3, goaly = static_cast<long>(ey) / 3 - 1;
            t = clock_type::now();
            jpatchline_route_init(l);
            init_ms.push_back(ms_since(t));

            // Ours and Boost's in turns, first one then the other, so that
            // neither always finds the caches warmed by the other.
            long ours = -1, theirs = -1;
            grid g;
            g.cord = l;
            g.goalx = goalx;
            g.goaly = goaly;
            auto run_ours = [&] {
                const auto at = clock_type::now();
                t_astar *search = astar_new(&l->ob, 1500);
                astar_setorthogonal(search, 1);
                astar_process(search, startx, starty, goalx, goaly);
                ours = astar_pathcost(search);
                cells.push_back(static_cast<double>(astar_nodecount(search)));
                astar_free(search);
                search_ms.push_back(ms_since(at));
            };
            auto run_boost = [&] {
                const auto at = clock_type::now();
                theirs = boost_search(g, startx, starty);
                boost_ms.push_back(ms_since(at));
            };
            if (round % 2 == 0) {
                run_ours();
                run_boost();
            } else {
                run_boost();
                run_ours();
            }
            jpatchline_route_uninit(l);
            ++compared;
            if (ours != theirs) ++differ;
        }
    }
    std::printf("%-34s %10s %10s %10s\n", "per cord (ms)", "median", "p90", "max");
    auto row = [](const char *what, const std::vector<double> &v) {
        std::printf("%-34s %10.3f %10.3f %10.3f\n", what, median(v), percentile(v, 0.9),
                    v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
    };
    row("route (whole command)", route_ms);
    row("boxes gathered and painted", init_ms);
    row("search alone (astar_process)", search_ms);
    row("Boost astar_search_no_init", boost_ms);
    std::printf("cells made per search: median %.0f, max %.0f\n", median(cells),
                cells.empty() ? 0.0 : *std::max_element(cells.begin(), cells.end()));
    std::printf("routes found %ld, fallbacks %ld; path costs differing from Boost's: %ld of %ld\n", found, fallbacks,
                differ, compared);
    std::fflush(stdout);
    _exit(0);  // the shut-down is not what is measured
}
