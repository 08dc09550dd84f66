// Cord routing: the grid search and the cord's "route".
//
// The search keeps its open cells in a binary heap ordered by f, lowest
// first, and among equal f the cell entered last first (each entry carries a
// serial number; a cell whose cost improves is entered again and its older
// entry is passed over when it surfaces). Cells are found through one hash
// table from the cell to its node, which tells whether the cell is open or
// closed. The table, the nodes and the heap of one search are kept for the
// next (searches run one at a time on the main thread).
//
// The cord's step price asks, for each cell, whether it overlaps a box or
// comes within 10 pixels of one. The boxes are painted once per route into a
// table of cells around the cord's two ends, so that the common question is
// one lookup; cells outside it are asked of the boxes one by one.
#include "editor/cords/cord_routing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/model/object_model.h"

// The search's own records, named apart from the sources built beside this one.
namespace qor::cords::astar_detail {

// A search makes at most this many cells (with its table and heap some
// 200 MB at the most). A route through a patcher makes a few thousand; only
// a cord whose ends lie very far apart comes near it, and it then fails as
// one out of time does.
constexpr size_t kRouteMaxCells = size_t{1} << 20;

// Points further out than this (or not numbers at all, as a damaged document
// may hold) are not routed: the cord gets the plain layout.
constexpr double kRouteCoordinateLimit = 1.0e6;

// Box rectangles are clamped to this before they become integers.
constexpr double kRouteRectLimit = 1.0e12;

// The cells painted around the cord's ends: this many beyond them on every
// side, and never more than kRouteRasterMaxCells in all.
constexpr int64_t kRouteRasterReach = 100;
constexpr int64_t kRouteRasterMaxCells = int64_t{16} << 20;

constexpr long kRouteDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr long kRouteDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

uint64_t cell_key(long px, long py) {
    return (static_cast<uint64_t>(py) << 32) | static_cast<uint32_t>(px);
}

// Open addressing from a cell's key to its node. A slot counts only when it
// was filled in the current round, so emptying the table between searches
// costs nothing.
class cell_table {
public:
    cell_table() { slots_.resize(1024); }
    void reset() {
        used_ = 0;
        if (++round_ == 0) {
            for (slot &s : slots_) s.round = 0;
            round_ = 1;
        }
    }
    size_t capacity() const { return slots_.size(); }
    t_astarnode *find(uint64_t key) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = mix(key) & mask;; i = (i + 1) & mask) {
            const slot &s = slots_[i];
            if (s.round != round_) return nullptr;
            if (s.key == key) return s.node;
        }
    }
    void insert(uint64_t key, t_astarnode *node) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        place(key, node);
        ++used_;
    }

private:
    struct slot {
        uint64_t key = 0;
        t_astarnode *node = nullptr;
        uint32_t round = 0;
    };
    static size_t mix(uint64_t k) {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return static_cast<size_t>(k);
    }
    void place(uint64_t key, t_astarnode *node) {
        const size_t mask = slots_.size() - 1;
        size_t i = mix(key) & mask;
        while (slots_[i].round == round_) i = (i + 1) & mask;
        slots_[i] = slot{key, node, round_};
    }
    void grow() {
        std::vector<slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const slot &s : old)
            if (s.round == round_) place(s.key, s.node);
    }
    std::vector<slot> slots_;
    size_t used_ = 0;
    uint32_t round_ = 1;
};

// The nodes of a search, in blocks that stay put (nodes point at each other)
// and are kept for the next search.
class node_pool {
public:
    t_astarnode *make() {
        if (used_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<t_astarnode[]>(kBlock));
        t_astarnode *n = &blocks_[used_ / kBlock][used_ % kBlock];
        ++used_;
        return n;
    }
    size_t size() const { return used_; }
    void clear() { used_ = 0; }

private:
    static constexpr size_t kBlock = 4096;
    std::vector<std::unique_ptr<t_astarnode[]>> blocks_;
    size_t used_ = 0;
};

struct open_entry {
    long f;
    uint64_t serial;
    t_astarnode *node;
};

// Lower priority: a higher f, or the same f entered earlier.
struct open_after {
    bool operator()(const open_entry &a, const open_entry &b) const {
        return a.f > b.f || (a.f == b.f && a.serial < b.serial);
    }
};

struct search_state {
    node_pool nodes;
    cell_table cells;
    std::vector<open_entry> open;
    uint64_t serial = 0;
    t_astarnode *reached = nullptr;
};

}  // namespace qor::cords::astar_detail

struct t_astar {
    object ob;
    object *owner;
    long startx, starty, goalx, goaly;
    long orthogonal;
    long timelimit;
    // Set by the route: the cord's step price of this source, whatever
    // "movementcost" the cord's class answers.
    long (*movement)(t_jpatchline *, t_astar *, t_astarnode *, long, long, long);
    qor::cords::astar_detail::search_state *state;
};

namespace qor::cords {

namespace {

using qor::kernel::as_method;
using qor::kernel::fn_cast;
using namespace astar_detail;

qorclass *g_astar_class = nullptr;

// The state of the last search, kept for the next one unless it grew large
// (searches run on the main thread, one at a time).
search_state *g_spare_search = nullptr;
constexpr size_t kKeptCells = size_t{1} << 16;

search_state *take_search_state() {
    search_state *s = g_spare_search ? g_spare_search : new search_state;
    g_spare_search = nullptr;
    return s;
}

void astar_release(t_astar *x) {
    search_state *s = x->state;
    x->state = nullptr;
    if (!s) return;
    if (!g_spare_search && s->nodes.size() <= kKeptCells && s->cells.capacity() <= 4 * kKeptCells) {
        s->nodes.clear();
        s->cells.reset();
        s->open.clear();
        s->reached = nullptr;
        g_spare_search = s;
    } else {
        delete s;
    }
}

qorclass *astar_class() {
    if (!g_astar_class) {
        g_astar_class = class_new("astar", nullptr, as_method(astar_release), sizeof(t_astar), nullptr, 0);
        class_register(gensym("nobox"), g_astar_class);
    }
    return g_astar_class;
}

using movement_fn = long (*)(object *, t_astar *, t_astarnode *, long, long, long);
using estimate_fn = long (*)(object *, t_astar *, long, long);

// --- The boxes a route avoids ----------------------------------------------------------------

struct cell_rect {
    int64_t x, y, width, height;
};

constexpr uint8_t kCellFree = 0, kCellNear = 1, kCellBox = 2;

struct route_obstacles {
    std::vector<cell_rect> boxes;    // the boxes' rectangles
    std::vector<cell_rect> margins;  // the same grown by 10 on every side
    // The margins' extent in cells (first and last row and column); no cell
    // outside it is near a box.
    int64_t minx = 0, miny = 0, maxx = -1, maxy = -1;
    // The painted cells: cols x rows from (x0, y0).
    int64_t x0 = 0, y0 = 0, cols = 0, rows = 0;
    std::vector<uint8_t> raster;

    uint8_t classify(int64_t cx, int64_t cy) const {
        if (cx < minx || cx > maxx || cy < miny || cy > maxy) return kCellFree;
        const int64_t rx = cx - x0, ry = cy - y0;
        if (rx >= 0 && rx < cols && ry >= 0 && ry < rows) return raster[static_cast<size_t>(ry * cols + rx)];
        return ask(cx, cy);
    }
    // The cell (3cx, 3cy, 3, 3) against each rectangle.
    uint8_t ask(int64_t cx, int64_t cy) const {
        for (const cell_rect &r : boxes)
            if (overlaps(r, cx, cy)) return kCellBox;
        for (const cell_rect &r : margins)
            if (overlaps(r, cx, cy)) return kCellNear;
        return kCellFree;
    }
    static bool overlaps(const cell_rect &r, int64_t cx, int64_t cy) {
        const int64_t x = cx * 3, y = cy * 3;
        return std::max(x, r.x) < std::min(x + 3, r.x + r.width) && std::max(y, r.y) < std::min(y + 3, r.y + r.height);
    }
};

int64_t floor_div3(int64_t v) { return v >= 0 ? v / 3 : -((-v + 2) / 3); }

// The first and last columns (or rows) of cells a span [at, at + extent) overlaps.
std::pair<int64_t, int64_t> cell_span(int64_t at, int64_t extent) {
    return {floor_div3(at), floor_div3(at + extent - 1)};
}

void paint_cells(route_obstacles &o, const cell_rect &r, uint8_t kind) {
    auto [fx, lx] = cell_span(r.x, r.width);
    auto [fy, ly] = cell_span(r.y, r.height);
    fx = std::max(fx, o.x0);
    fy = std::max(fy, o.y0);
    lx = std::min(lx, o.x0 + o.cols - 1);
    ly = std::min(ly, o.y0 + o.rows - 1);
    for (int64_t y = fy; y <= ly; ++y) {
        uint8_t *row = o.raster.data() + (y - o.y0) * o.cols;
        for (int64_t x = fx; x <= lx; ++x) row[x - o.x0] = std::max(row[x - o.x0], kind);
    }
}

// The painted cells' storage of the last route, kept for the next one.
std::vector<uint8_t> &spare_raster() {
    static auto *kept = new std::vector<uint8_t>;
    return *kept;
}

// Paints the cells around the cells a and b.
void paint_around(route_obstacles &o, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    o.raster.swap(spare_raster());
    o.raster.clear();
    o.cols = o.rows = 0;
    const int64_t x0 = std::max(std::min(ax, bx) - kRouteRasterReach, o.minx);
    const int64_t y0 = std::max(std::min(ay, by) - kRouteRasterReach, o.miny);
    const int64_t x1 = std::min(std::max(ax, bx) + kRouteRasterReach, o.maxx);
    const int64_t y1 = std::min(std::max(ay, by) + kRouteRasterReach, o.maxy);
    if (x1 < x0 || y1 < y0) return;
    const int64_t cols = x1 - x0 + 1, rows = y1 - y0 + 1;
    if (cols > kRouteRasterMaxCells / rows) return;
    o.x0 = x0;
    o.y0 = y0;
    o.cols = cols;
    o.rows = rows;
    o.raster.assign(static_cast<size_t>(cols * rows), kCellFree);
    for (const cell_rect &r : o.margins) paint_cells(o, r, kCellNear);
    for (const cell_rect &r : o.boxes) paint_cells(o, r, kCellBox);
}

// A box rectangle in whole pixels; false when it holds a value that is not a number.
bool whole_rect(const t_rect &r, cell_rect *out) {
    const double v[4] = {r.x, r.y, r.width, r.height};
    int64_t w[4];
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(v[i])) return false;
        w[i] = static_cast<int64_t>(std::clamp(v[i], -kRouteRectLimit, kRouteRectLimit));
    }
    *out = cell_rect{w[0], w[1], w[2], w[3]};
    return true;
}

bool encloses(const t_rect &outer, const t_rect &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::unordered_map<t_jpatchline *, route_obstacles *> &obstacles_by_cord() {
    static auto *table = new std::unordered_map<t_jpatchline *, route_obstacles *>;
    return *table;
}

// The last cord asked for, as each step of its search asks again.
t_jpatchline *g_route_last_cord = nullptr;
route_obstacles *g_route_last_obstacles = nullptr;

route_obstacles *obstacles_of(t_jpatchline *l) {
    if (l == g_route_last_cord) return g_route_last_obstacles;
    auto &table = obstacles_by_cord();
    auto it = table.find(l);
    g_route_last_cord = l;
    g_route_last_obstacles = it == table.end() ? nullptr : it->second;
    return g_route_last_obstacles;
}

// --- The cord's ends -------------------------------------------------------------------------

struct route_ends {
    double sx = 0, sy = 0, ex = 0, ey = 0;
    long startx = 0, starty = 0, goalx = 0, goaly = 0;
};

bool routable(double v) { return std::isfinite(v) && std::fabs(v) <= kRouteCoordinateLimit; }

// The cord's end points and the cells the search runs between: one row
// below the outlet and one above the inlet. False when a point cannot be
// routed.
bool ends_of(t_jpatchline *l, route_ends *e) {
    jpatchline_getstartpoint(l, &e->sx, &e->sy);
    jpatchline_getendpoint(l, &e->ex, &e->ey);
    if (!routable(e->sx) || !routable(e->sy) || !routable(e->ex) || !routable(e->ey)) return false;
    e->startx = static_cast<long>(e->sx) / 3;
    e->starty = static_cast<long>(e->sy) / 3 + 1;
    e->goalx = static_cast<long>(e->ex) / 3;
    e->goaly = static_cast<long>(e->ey) / 3 - 1;
    return true;
}

long give_lineup(t_jpatchline *l) {
    jpatchline_lineup(l);
    return -1;
}

// The corners of a path of cells, in pixels, with the ends fixed to the
// outlet's and inlet's x.
std::vector<std::pair<double, double>> route_corners(const long *cells, long count, const route_ends &e) {
    std::vector<std::pair<long, long>> p;
    for (long i = 0; i < count; ++i) p.emplace_back(cells[2 * i], cells[2 * i + 1]);
    if (p.size() == 1) p.push_back(p[0]);
    std::vector<std::pair<double, double>> out;
    auto keep = [&out](const std::pair<long, long> &c) { out.emplace_back(c.first * 3.0, c.second * 3.0); };
    keep(p.front());
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        const bool turns = p[i].first - p[i - 1].first != p[i + 1].first - p[i].first ||
                           p[i].second - p[i - 1].second != p[i + 1].second - p[i].second;
        if (turns) keep(p[i]);
    }
    keep(p.back());
    if (out.size() == 2) {
        out[1].second = out[0].second;
    } else {
        if (out[out.size() - 1].first == out[out.size() - 2].first) out.pop_back();
        if (out.size() >= 2 && out[0].first == out[1].first) out.erase(out.begin());
    }
    out.front().first = e.sx;
    out.back().first = e.ex;
    return out;
}

}  // namespace

double route_clock_ms() {
    static symbol *const hook = gensym("##route_clock##");
    // A receive a patch made on the name is no clock.
    if (void *fn = hook->binding; fn && !qor::kernel::could_be_object(fn)) return reinterpret_cast<double (*)()>(fn)();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long route_until(t_jpatchline *l, double deadline) {
    if (!l) return -1;
    route_ends e;
    if (!ends_of(l, &e)) return give_lineup(l);
    const double left = deadline - route_clock_ms();
    if (!(left > 0)) return give_lineup(l);
    jpatchline_route_init(l);
    t_astar *search = astar_new(&l->ob, static_cast<long>(std::min(left, kRouteTimeLimit)));
    long count = 0;
    long *cells = nullptr;
    long result = -1;
    if (search) {
        astar_setorthogonal(search, 1);
        search->movement = jpatchline_movementcost;
        if (astar_process(search, e.startx, e.starty, e.goalx, e.goaly) == 0) astar_getpath(search, &count, &cells);
    }
    if (count > 0) {
        std::vector<std::pair<double, double>> points = route_corners(cells, count, e);
        std::vector<atom> a(points.size() * 2);
        for (size_t i = 0; i < points.size(); ++i) {
            atom_setfloat(&a[2 * i], points[i].first);
            atom_setfloat(&a[2 * i + 1], points[i].second);
        }
        object_attr_setvalueof(&l->ob, gensym("midpoints"), static_cast<long>(a.size()), a.data());
        result = 0;
    }
    if (cells) sysmem_freeptr(cells);
    if (search) astar_free(search);
    jpatchline_route_uninit(l);
    return result == 0 ? 0 : give_lineup(l);
}

}  // namespace qor::cords

using namespace qor::cords;

// --- The search ----------------------------------------------------------------------------------

t_astar *astar_new(object *owner, long timelimit) {
    qorclass *c = astar_class();
    auto *x = c ? static_cast<t_astar *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->owner = owner;
    x->startx = x->starty = x->goalx = x->goaly = 0;
    x->orthogonal = 0;
    x->timelimit = timelimit;
    x->movement = nullptr;
    x->state = take_search_state();
    return x;
}

void astar_free(t_astar *x) {
    if (x) object_free(&x->ob);
}

void astar_setorthogonal(t_astar *x, long orthogonal) {
    if (x) x->orthogonal = orthogonal;
}

long astar_movementcost(t_astar *, t_astarnode *node, long px, long py) {
    const long dx = std::labs(px - node->x), dy = std::labs(py - node->y);
    return dx == dy ? 14 * dx : 10 * (dx + dy);
}

long astar_heuristiccost(t_astar *x, long px, long py) {
    return 10 * (std::labs(px - x->goalx) + std::labs(py - x->goaly));
}

long astar_pathcost(t_astar *x) { return x && x->state && x->state->reached ? x->state->reached->g : -1; }

long astar_nodecount(t_astar *x) { return x && x->state ? static_cast<long>(x->state->nodes.size()) : 0; }

long astar_process(t_astar *x, long startx, long starty, long goalx, long goaly) {
    if (!x || !x->state) return -1;
    search_state &s = *x->state;
    s.nodes.clear();
    s.cells.reset();
    s.open.clear();
    s.reached = nullptr;
    x->startx = startx;
    x->starty = starty;
    x->goalx = goalx;
    x->goaly = goaly;
    auto cord_price = x->movement;
    auto *cord = reinterpret_cast<t_jpatchline *>(x->owner);
    auto movement = x->owner && !cord_price ? fn_cast<movement_fn>(zgetfn(x->owner, gensym("movementcost"))) : nullptr;
    auto estimate = x->owner ? fn_cast<estimate_fn>(zgetfn(x->owner, gensym("heuristiccost"))) : nullptr;
    auto h_of = [&](long px, long py) {
        return estimate ? estimate(x->owner, x, px, py) : astar_heuristiccost(x, px, py);
    };
    const double began = route_clock_ms();
    auto enter = [&](t_astarnode *n) {
        n->state = 1;
        n->serial = ++s.serial;
        s.open.push_back({n->f, n->serial, n});
        std::push_heap(s.open.begin(), s.open.end(), open_after());
    };
    t_astarnode &first = *s.nodes.make();
    first = t_astarnode{nullptr, 0, startx, starty, 0, 0, 0, 0, 0};
    first.h = h_of(startx, starty);
    first.f = first.h;
    s.cells.insert(cell_key(startx, starty), &first);
    enter(&first);
    static constexpr long kAll[8] = {0, 1, 2, 3, 4, 5, 6, 7}, kStraight[4] = {1, 3, 5, 7};
    const long *directions = x->orthogonal ? kStraight : kAll;
    const int ndirections = x->orthogonal ? 4 : 8;
    while (!s.open.empty()) {
        std::pop_heap(s.open.begin(), s.open.end(), open_after());
        const open_entry top = s.open.back();
        s.open.pop_back();
        t_astarnode *n = top.node;
        if (n->state != 1 || n->serial != top.serial) continue;  // an older entry of a cell entered again
        n->state = 0;
        if (route_clock_ms() - began > static_cast<double>(x->timelimit)) return -1;
        n->state = 2;
        if (n->x == goalx && n->y == goaly) {
            s.reached = n;
            return 0;
        }
        for (int i = 0; i < ndirections; ++i) {
            const long w = directions[i];
            const long px = n->x + kRouteDx[w], py = n->y + kRouteDy[w];
            const uint64_t key = cell_key(px, py);
            t_astarnode *m = s.cells.find(key);
            if (m && m->state == 2) continue;
            long g = n->g;
            if (px != goalx || py != goaly)
                g += cord_price ? cord_price(cord, x, n, px, py, w)
                     : movement ? movement(x->owner, x, n, px, py, w)
                                : astar_movementcost(x, n, px, py);
            if (m) {
                if (m->g <= g) continue;
            } else {
                if (s.nodes.size() >= kRouteMaxCells) return -1;
                m = s.nodes.make();
                *m = t_astarnode{nullptr, 0, px, py, 0, 0, 0, 0, 0};
                m->h = h_of(px, py);
                s.cells.insert(key, m);
            }
            m->g = g;
            m->f = g + m->h;
            m->parent = n;
            m->direction = w;
            enter(m);
        }
    }
    return -1;
}

long astar_getpath(t_astar *x, long *count, long **path) {
    if (count) *count = 0;
    if (path) *path = nullptr;
    if (!x || !x->state || !x->state->reached || !count || !path) return -1;
    long n = 0;
    for (t_astarnode *m = x->state->reached; m; m = m->parent) ++n;
    auto *out = reinterpret_cast<long *>(sysmem_newptr(static_cast<long>(sizeof(long)) * 2 * n));
    if (!out) return -1;
    long i = n;
    for (t_astarnode *m = x->state->reached; m; m = m->parent) {
        --i;
        out[2 * i] = m->x;
        out[2 * i + 1] = m->y;
    }
    *count = n;
    *path = out;
    return 0;
}

// --- The cord's part -----------------------------------------------------------------------------

long jpatchline_route_init(t_jpatchline *l) {
    if (!l) return 0;
    jpatchline_route_uninit(l);
    auto *o = new route_obstacles;
    const t_jbox *from = l->box1, *to = l->box2;
    for (object *p = l->patcher ? jpatcher_get_firstobject(l->patcher) : nullptr; p;
         p = jbox_get_nextobject(reinterpret_cast<t_jbox *>(p))) {
        auto *b = reinterpret_cast<t_jbox *>(p);
        const t_rect &r = b->b_patching_rect;
        // A box behind the source or the destination (a panel, say) is no obstacle.
        if (from && b != from && encloses(r, from->b_patching_rect)) continue;
        if (to && b != to && encloses(r, to->b_patching_rect)) continue;
        cell_rect w{};
        if (!whole_rect(r, &w)) continue;
        if (w.width > 0 && w.height > 0) o->boxes.push_back(w);
        const cell_rect grown{w.x - 10, w.y - 10, w.width + 20, w.height + 20};
        if (grown.width > 0 && grown.height > 0) {
            o->margins.push_back(grown);
            auto [fx, lx] = cell_span(grown.x, grown.width);
            auto [fy, ly] = cell_span(grown.y, grown.height);
            const bool first = o->margins.size() == 1;
            o->minx = first ? fx : std::min(o->minx, fx);
            o->maxx = first ? lx : std::max(o->maxx, lx);
            o->miny = first ? fy : std::min(o->miny, fy);
            o->maxy = first ? ly : std::max(o->maxy, ly);
        }
    }
    route_ends e;
    if (ends_of(l, &e)) paint_around(*o, e.startx, e.starty, e.goalx, e.goaly);
    obstacles_by_cord()[l] = o;
    g_route_last_cord = nullptr;
    return 0;
}

long jpatchline_route_uninit(t_jpatchline *l) {
    auto &table = obstacles_by_cord();
    auto it = table.find(l);
    if (it != table.end()) {
        if (it->second->raster.capacity() > spare_raster().capacity()) it->second->raster.swap(spare_raster());
        delete it->second;
        table.erase(it);
    }
    g_route_last_cord = nullptr;
    g_route_last_obstacles = nullptr;
    return 0;
}

long jpatchline_movementcost(t_jpatchline *l, t_astar *search, t_astarnode *node, long px, long py, long direction) {
    long cost = astar_movementcost(search, node, px, py);
    if (direction != node->direction) cost *= 2;
    if (px < 0 || py < 0) return cost * 10;
    const route_obstacles *o = obstacles_of(l);
    switch (o ? o->classify(px, py) : kCellFree) {
    case kCellBox: return cost * 50;
    case kCellNear: return cost * 2;
    default: return cost;
    }
}

long jpatchline_route(t_jpatchline *l) { return route_until(l, route_clock_ms() + kRouteTimeLimit); }

namespace {

void jpatchline_register_routing(qorclass *c) {
    class_addmethod(c, as_method(jpatchline_route), "route", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchline_movementcost), "movementcost", ARG_DIRECT, 0);
}

const bool g_routing_hook_filed = [] {
    register_class_registration_hook("jpatchline", jpatchline_register_routing);
    return true;
}();

}  // namespace
