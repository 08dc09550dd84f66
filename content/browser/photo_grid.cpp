// The image grid box and its components: see photo_grid.h.
#include "content/browser/photo_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "content/browser/result_paths.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;
using qor::kernel::fn_cast;

namespace qor::content {

namespace grid_detail {

// Shows pictures as a grid of square cells in a patcher box, fed by a controller's results or by
// files added and dropped one at a time. A refresh empties the grid and arms a queue element,
// whose step adds one result per run and arms itself again until the count is reached. The
// viewport works out columns and height, the content component holds the cells and the selection,
// and a cell asks for its picture when it is painted: from the shared cache, from a decoding
// thread, or at once on the main thread. Mouse events travel back from cell to box to controller,
// with the cell's index standing for the result's number. Box and view can go in either order and
// drop their pointers to one another, so code on both sides tests for null before use.
symbol *S(const char *s) { return gensym(s); }

// The t_jbox must stay the first member, because grid_of casts a plain object pointer to this
// struct. register_class hands out the offsets of many of these fields as attributes, so a field's
// type and its attribute's type have to change together.
struct t_photogrid {
    t_jbox box;
    // Null until newpatcherview makes a component, and null again once that component is
    // destroyed. The box does not own it.
    PhotoGrid2Component *view;
    object *patcherview;
    // Found once, in grid_new, through the symbol in controllername. While it is null the grid
    // takes dropped files, and clicks are reported to nobody.
    object *controller;
    symbol *controllername;
    object *imagesupplier;
    t_jrgba bgcolor;
    t_jrgba imagebgcolor;
    // The fetch loop has still to ask for results nextresult to resultcount - 1; when the two are
    // equal it is done.
    t_atom_long resultcount;
    t_atom_long nextresult;
    void *fetch;
    // Chooses the loader in getImage when there is no image supplier; a kind other than the two
    // tested there gives no picture.
    symbol *kind;
    t_atom_long itemsize;
    // A scalingmode of 0 crops and any other value fits the whole picture. centeringmode matters
    // only when cropping.
    char centeringmode, scalingmode, canpreview, readpending, multiselect;
};

qorclass *g_class = nullptr;

t_photogrid *grid_of(object *box) { return reinterpret_cast<t_photogrid *>(box); }

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// A nonzero result from the colour lookup means there is no such colour to use, and the caller's
// fallback is returned.
juce::Colour theme(const char *name, juce::Colour fallback) {
    t_jrgba c{}, off{};
    if (jcolor_getcolor(gensym(name), &c, &off) != 0) return fallback;
    return colour_of(c);
}

// Looks the method up by name at each call, so a controller may leave out messages it has no use
// for: the result is null and the caller skips the call. The cast is unchecked, so F has to match
// the controller's function exactly.
template <typename F>
F controller_fn(t_photogrid *x, const char *name) {
    if (!x || !x->controller) return nullptr;
    return fn_cast<F>(zgetfn(x->controller, S(name)));
}

// The same lookup on the image supplier. A non-null result also proves that x and its supplier are
// non-null, which the callers rely on when they pass the supplier on.
template <typename F>
F supplier_fn(t_photogrid *x, const char *name) {
    if (!x || !x->imagesupplier) return nullptr;
    return fn_cast<F>(zgetfn(x->imagesupplier, S(name)));
}

// --- Picture cache --------------------------------------------------------------------------------

// Least recently used at the back; a byte budget rather than a count, so
// large results never hold more than the budget whatever their number.
class PictureCache {
public:
    // A hit moves to the front of the list. Splicing keeps list iterators valid, so the index
    // needs no change. The image handed back is a counted reference and stays usable after the
    // cache lets its entry go.
    juce::Image lookup(const std::string &key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return {};
        order_.splice(order_.begin(), order_, it->second);
        return it->second->picture;
    }
    void store(const std::string &key, const juce::Image &picture) {
        if (!picture.isValid()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        // An entry under the same key goes first, with its bytes, so storing a key twice does not
        // count it twice.
        auto it = index_.find(key);
        if (it != index_.end()) {
            bytes_ -= it->second->bytes;
            order_.erase(it->second);
            index_.erase(it);
        }
        // Counts four bytes a pixel whatever the format: 200 by 200 is 160000 bytes, and the
        // starting budget of 67108864 holds 419 of those.
        const size_t size = static_cast<size_t>(picture.getWidth()) * static_cast<size_t>(picture.getHeight()) * 4;
        // A picture larger than the whole budget is turned away here; let in, it would make trim
        // throw out all the others and then the picture itself.
        if (size > budget_) return;
        order_.push_front({key, picture, size});
        index_[key] = order_.begin();
        bytes_ += size;
        trim();
    }
    // A smaller budget takes effect at once. With 0 the cache empties and stays empty, since store
    // then refuses any picture that has pixels.
    void setBudget(size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        budget_ = bytes;
        trim();
    }
    size_t bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return index_.size();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        index_.clear();
        order_.clear();
        bytes_ = 0;
    }

private:
    // The key is kept here as well as in the index, so that trim can get from the oldest list
    // entry to its index entry.
    struct entry {
        std::string key;
        juce::Image picture;
        size_t bytes;
    };
    // The caller must hold the lock, which is not recursive and so is not taken here. With a
    // budget of 320000 and three pictures of 160000, the sum of 480000 loses one from the back and
    // stops at 320000, which is no longer over the budget.
    void trim() {
        while (bytes_ > budget_ && !order_.empty()) {
            bytes_ -= order_.back().bytes;
            index_.erase(order_.back().key);
            order_.pop_back();
        }
    }
    // Guards the list, the index and both byte counts, which the main thread and the decoding
    // threads share.
    std::mutex mutex_;
    std::list<entry> order_;
    std::unordered_map<std::string, std::list<entry>::iterator> index_;
    size_t bytes_ = 0;
    // About 400 pictures of 200 by 200.
    size_t budget_ = size_t{64} << 20;
};

// The first call may come from any thread; the language makes the initialisation of a local static
// run once.
PictureCache &pictures() {
    static PictureCache *const cache = new PictureCache;  // pictures may outlive static destruction order
    return *cache;
}


// --- Pictures --------------------------------------------------------------------------------------

// How a box scales its pictures, copied so that a decoding thread never
// reads the box.
struct scale_modes {
    // These defaults, a centred crop on a transparent ground, are also what a null box gets from
    // modes_of.
    bool crop = true, centre = true;
    t_jrgba background{0, 0, 0, 0};
};

// To be called on the main thread before a job is queued; the job then works from the copy.
scale_modes modes_of(object *box) {
    scale_modes m;
    if (!box) return m;
    const t_photogrid *x = grid_of(box);
    m.crop = !x->scalingmode;
    m.centre = x->centeringmode != 0;
    m.background = x->imagebgcolor;
    return m;
}

// Makes a new w by h picture in one of two ways: crop fills it with a square cut from the source,
// fit shows the whole source and leaves the rest in the background colour. An invalid source or an
// empty size gives an invalid image.
juce::Image rescale(const juce::Image &source, int w, int h, const scale_modes &m) {
    if (!source.isValid() || w <= 0 || h <= 0) return {};
    // A source without alpha keeps its format, so only pictures with alpha can have see-through
    // parts.
    juce::Image out(source.hasAlphaChannel() ? juce::Image::ARGB : source.getFormat(), w, h, true);
    juce::Graphics g(out);
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.fillAll(colour_of(m.background));
    const int sw = source.getWidth(), sh = source.getHeight();
    // The square's side is the source's shorter side. For a centred 300 by 200 source it starts at
    // x = 150 - 100 = 50 and is 200 wide; without centring it starts at the left or top edge.
    if (m.crop) {
        if (sw >= sh)
            g.drawImage(source, 0, 0, w, h, m.centre ? sw / 2 - sh / 2 : 0, 0, sh, sh);
        else
            g.drawImage(source, 0, 0, w, h, 0, m.centre ? sh / 2 - sw / 2 : 0, sw, sw);
        return out;
    }
    // A source that is smaller than the target both ways keeps its size; fitting only ever
    // shrinks.
    int dw = sw, dh = sh;
    if (sw >= w && sh >= h) {
        // The side that has to shrink more decides. For 400 by 200 into 200 by 200 the ratios are
        // 2 and 1, so the width becomes 200 and the height 200 * 200 / 400 = 100.
        if (static_cast<double>(sw) / w > static_cast<double>(sh) / h) {
            dw = w;
            dh = static_cast<int>(static_cast<double>(sh) * w / sw);
        } else {
            dh = h;
            dw = static_cast<int>(static_cast<double>(sw) * h / sh);
        }
    } else if (sh > h) {
        // Too tall but narrower than the target: 100 by 400 into 200 by 200 becomes 50 by 200.
        dh = h;
        dw = static_cast<int>(static_cast<double>(sw) * h / sh);
    } else if (sw > w) {
        dw = w;
        dh = static_cast<int>(static_cast<double>(sh) * w / sw);
    }
    // A fitted picture sits at the top left, and the background shows to its right or below it.
    g.drawImage(source, 0, 0, dw, dh, 0, 0, sw, sh);
    return out;
}

// Picture files are decoded on threads of their own so that scrolling never
// waits for a large photo; the cell is told on the main thread. Decoding
// threads touch only the file, the picture cache (under its lock) and their
// own copies of the names and modes.
// Made on first use, gone when the toolkit shuts down (its jobs finish first).
struct decoder_pool : juce::DeletedAtShutdown {
    // Two threads, so at most two files are decoded at a time.
    juce::ThreadPool pool{2};
    ~decoder_pool() override {
        // Asks running jobs to stop and waits up to ten seconds for them, before the statics and
        // the toolkit they use go away.
        pool.removeAllJobs(true, 10000);
        instance() = nullptr;
    }
    // Returned by reference so that the destructor can clear it. No lock guards the pointer, so
    // the pool is to be asked for on the main thread only.
    static decoder_pool *&instance() {
        static decoder_pool *p = nullptr;
        return p;
    }
};

juce::ThreadPool &decoders() {
    decoder_pool *&p = decoder_pool::instance();
    if (!p) p = new decoder_pool;
    return p->pool;
}

// When off, loadPicture decodes inside the paint call, so a painted cell has its picture straight
// away.
std::atomic<bool> g_background_decoding{true};

// --- The fetch loop -----------------------------------------------------------------------------

void relayout(t_photogrid *x) {
    if (!x->view) return;
    x->view->resized();
}

// Adds at most one cell per run, which leaves the main thread free for other work between results.
// With a count of 3, runs 1 to 3 take results 0, 1 and 2, and the fourth sends results_refreshed.
// A count of 0 sends it on the first run.
void fetch_step(t_photogrid *x) {
    if (!x->controller || !x->view) return;
    if (x->nextresult >= x->resultcount) {
        object_notify(x, S("results_refreshed"), nullptr);
        return;
    }
    if (auto nth = controller_fn<t_dictionary *(*)(object *, long)>(x, "getnthresult")) {
        if (t_dictionary *result = nth(x->controller, static_cast<long>(x->nextresult))) {
            symbol *filename = nullptr;
            object *meta = nullptr;
            const char *folder = nullptr;
            dictionary_getsym(result, S("filename"), &filename);
            // The folder may be stored as a symbol or as a string, so both are tried. With
            // neither, folder stays null and the result gets a placeholder cell.
            if (dictionary_getdictionary(result, S("metadata"), &meta) == 0 && meta) {
                symbol *p = nullptr;
                if (dictionary_getsym(reinterpret_cast<t_dictionary *>(meta), S("path"), &p) == 0 && p)
                    folder = p->name;
                else
                    dictionary_getstring(reinterpret_cast<t_dictionary *>(meta), S("path"), &folder);
            }
            const char *file = filename ? filename->name : "";
            t_path path = 0;
            std::string name;
            // A result whose file is not found still gets a cell, because a cell's index is what
            // the controller is later given as the result's number.
            PhotoGrid2ContentComponent *content = x->view->content();
            if (folder && result_resolve(folder, file, path, name))
                content->addItem(juce::String::fromUTF8(name.c_str()), static_cast<short>(path));
            else
                content->addBogusItem(juce::String::fromUTF8(file));
            relayout(x);
        }
    }
    // Moves on even if the controller gave nothing for this number; otherwise the loop would ask
    // for the same result forever.
    ++x->nextresult;
    qelem_set(x->fetch);
}

// Starts the listing over. It returns before the results are in; their arrival is announced by the
// results_refreshed notification.
void refresh(t_photogrid *x) {
    if (!x->view || !x->controller) return;
    PhotoGrid2ContentComponent *content = x->view->content();
    content->clearItems();
    content->repaint();
    x->view->setViewPosition(0, 0);
    // Stays 0 if the controller has no results_count method, and the fetch loop then ends on its
    // first run.
    long count = 0;
    if (auto fn = controller_fn<void (*)(object *, long *)>(x, "results_count")) fn(x->controller, &count);
    x->resultcount = count;
    x->nextresult = 0;
    qelem_set(x->fetch);
    // The old selection went with the cells; -1 tells the controller that nothing is selected.
    if (auto fn = controller_fn<void (*)(object *, long)>(x, "results_itemselected")) fn(x->controller, -1);
}

// --- Messages ---------------------------------------------------------------------------------------

void *grid_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_class) return nullptr;
    auto *x = static_cast<t_photogrid *>(object_alloc(g_class));
    if (!x) return nullptr;
    // The defaults have to be in place before attr_dictionary_process, which writes saved values
    // over them. The view must be null by then too, because the itemsize setter looks at it.
    x->view = nullptr;
    x->patcherview = nullptr;
    x->controller = nullptr;
    x->kind = S("");
    x->itemsize = 80;
    x->centeringmode = 1;
    x->scalingmode = 0;
    x->canpreview = 0;
    x->readpending = 0;
    x->multiselect = 1;
    x->imagesupplier = nullptr;
    x->imagebgcolor.alpha = 0;
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // Has to come before the controller lookup, which needs the controllername it may set.
    attr_dictionary_process(x, d);
    // The controller must already be bound to its name at this point: a later change of
    // controllername does not look it up again.
    if (x->controllername && x->controllername != S("")) x->controller = static_cast<object *>(x->controllername->binding);
    // The registration is what brings the controller's free notification to grid_notify. Without
    // it the pointer could outlive the controller, so a failed registration counts as having none.
    if (x->controller && object_attach_byptr_register(x, x->controller, S("nobox")) != 0) x->controller = nullptr;
    jbox_ready(&x->box);
    x->fetch = qelem_new(x, as_method(fetch_step));
    return x;
}

void grid_free(t_photogrid *x) {
    if (x->patcherview) object_detach_byptr(x, x->patcherview);
    x->patcherview = nullptr;
    if (x->controller) object_detach_byptr(x, x->controller);
    x->controller = nullptr;
    // A fetch step still waiting in the queue would otherwise run on a freed box.
    if (x->fetch) qelem_free(x->fetch);
    x->fetch = nullptr;
    // The view belongs to the patcher view; it only forgets the box.
    if (x->view) x->view->forgetBox();
    x->view = nullptr;
    jbox_free(&x->box);
}

// Drops a pointer as soon as its object announces its end, then passes the message on to the box's
// own handling in all cases.
t_qor_err grid_notify(t_photogrid *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (msg == S("free")) {
        if (sender == x->controller && x->controller) {
            // A waiting step has no results left to ask for.
            if (x->fetch) qelem_unset(x->fetch);
            x->controller = nullptr;
        }
        if (sender == x->patcherview) x->patcherview = nullptr;
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// Keeps one attachment at a time. The same view announced twice returns early, so it is not
// attached again; a different view replaces the old one.
void grid_vis(t_photogrid *x, object *view) {
    if (!view || view == x->patcherview) return;
    if (x->patcherview) object_detach_byptr(x, x->patcherview);
    x->patcherview = object_attach_byptr_register(x, view, S("nobox")) == 0 ? view : nullptr;
}

// Acts only for the view now attached, so a late message about an earlier view leaves the present
// one alone.
void grid_invis(t_photogrid *x, object *view) {
    if (!x->patcherview || view != x->patcherview) return;
    object_detach_byptr(x, x->patcherview);
    x->patcherview = nullptr;
}

// Makes the component for a patcher view and hands it over through setcontainedcomponent; from
// then on the box only borrows it.
void grid_newpatcherview(t_photogrid *x, object *view) {
    if (!view) return;
    auto *c = new PhotoGrid2Component(&x->box.b_ob, view);
    c->setVisible(true);
    // Copied once, so a later change of the multiselect attribute reaches only components made
    // after it.
    c->content()->setMultiselect(x->multiselect != 0);
    // A second view of the same box takes over: the first keeps its cells
    // but hears nothing more.
    if (x->view) x->view->forgetBox();
    x->view = c;
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
}

// The message needs no work here, because the component's destructor clears the box's pointer to
// it.
void grid_nothing(t_photogrid *, object *) {}

void add_file(t_photogrid *x, const char *file) {
    if (!file || !*file || !x->view) return;
    // The search may write a different name back into this buffer, so it is a writable copy with
    // 4096 bytes to spare; the zero fill also ends the string.
    std::vector<char> name(std::strlen(file) + 4096, 0);
    std::memcpy(name.data(), file, std::strlen(file));
    t_path path = 0;
    t_fourcc type = 0;
    // A file that is not found is passed over in silence.
    if (locatefile_extended(name.data(), &path, &type, nullptr, 0) != 0) return;
    x->view->content()->addItem(juce::String::fromUTF8(name.data()), static_cast<short>(path));
    relayout(x);
}

void grid_additem(t_photogrid *x, symbol *s) { add_file(x, s ? s->name : nullptr); }

// A grid with a controller shows only that controller's results, so it refuses files;
// grid_dragdrop tests the same again.
long grid_acceptsdrag(t_photogrid *x, t_jdrag *, object *) { return x->controller ? 0 : 1; }

// Takes the first item of the drag only, and reports the drop as handled even if no such file is
// found.
long grid_dragdrop(t_photogrid *x, t_jdrag *drag, object *) {
    if (x->controller || !drag) return 0;
    const char *text = jdrag_getitemstring(drag, 0, 0, 0);
    add_file(x, text);
    return 1;
}

// A double click arrives as two calls: the first, with one click, selects the item and the second,
// with two, opens it. Calls with a flag of 0 are ignored.
void grid_mouse(t_photogrid *x, long index, long clicks, long flag) {
    if (!flag || !x->controller) return;
    if (clicks > 1) {
        if (auto fn = controller_fn<void (*)(object *, long)>(x, "results_itemdblclick")) fn(x->controller, index);
    } else if (auto fn = controller_fn<void (*)(object *, long)>(x, "results_itemselected")) {
        fn(x->controller, index);
    }
}

void grid_mousetrack(t_photogrid *x, long index) {
    if (auto fn = controller_fn<void (*)(object *, long)>(x, "results_displayinfo")) fn(x->controller, index);
}

// Cleared first, so the caller finds null when there is no controller or it has no such method.
void grid_getdrag(t_photogrid *x, long index, object **out) {
    if (out) *out = nullptr;
    if (auto fn = controller_fn<void (*)(object *, long, object **)>(x, "results_getdrag")) fn(x->controller, index, out);
}

void grid_gettext(t_photogrid *x, long index, const char **name, const char **info) {
    char mustfree = 0;
    using item_fn = void (*)(object *, long, long, const char **, const char **, const char **, char *);
    if (auto fn = controller_fn<item_fn>(x, "results_getitem")) fn(x->controller, index, 0, name, nullptr, info, &mustfree);
}

// A cell with a loaded preview fetches its current frame when painted, so a repaint is enough to
// show the next one.
void grid_refreshpreview(t_photogrid *x) {
    if (x->view) x->view->content()->repaintPreviewing();
}

// The item is counted from 0, one less than its number in the popup menu.
void grid_contextmenu(t_photogrid *x, long index, long item) {
    if (auto fn = controller_fn<void (*)(object *, long, long)>(x, "results_contextmenu")) fn(x->controller, index, item);
}

// The controller must allocate the array with the sysmem functions, because getContextMenu frees
// it with sysmem_freeptr.
void grid_getcontextmenu(t_photogrid *x, long index, long *count, symbol ***items) {
    if (auto fn = controller_fn<void (*)(object *, long, long *, symbol ***)>(x, "results_getcontextmenu"))
        fn(x->controller, index, count, items);
}

// Off while a drag runs and on again at mouse up. The second also follows a plain click, so the
// controller has to accept an "on" with no "off" before it.
void clickscreen(t_photogrid *x, long on) {
    if (auto fn = controller_fn<void (*)(object *, long)>(x, "enableclickscreen")) fn(x->controller, on);
}
void grid_dragstart(t_photogrid *x) { clickscreen(x, 0); }
void grid_dragend(t_photogrid *x) { clickscreen(x, 1); }

// The value is stored as given; zero and below are read as 80 wherever the size is used for
// layout.
t_qor_err itemsize_set(t_photogrid *x, object *, long ac, atom *av) {
    if (ac > 0 && av) x->itemsize = atom_getlong(av);
    if (x->view) {
        x->view->resized();
        x->view->repaint();
    }
    return 0;
}

t_qor_err selected_get(t_photogrid *x, object *, long *ac, atom **av) {
    std::vector<int> rows;
    if (x->view) {
        const juce::SparseSet<int> &set = x->view->content()->selection();
        for (int i = 0; i < set.size(); ++i) rows.push_back(set[i]);
    }
    const long n = static_cast<long>(rows.size());
    // Uses the caller's array if it is large enough. Otherwise it allocates room for at least one
    // atom, so the request is not for zero bytes when nothing is selected.
    if (!*av || *ac < n) *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * (n > 0 ? n : 1)));
    *ac = n;
    for (long i = 0; i < n; ++i) atom_setlong(*av + i, rows[static_cast<size_t>(i)]);
    return 0;
}

// Replaces the whole selection without telling the controller. Indexes past the last cell are
// dropped by setSelectedItems.
t_qor_err selected_set(t_photogrid *x, object *, long ac, atom *av) {
    if (!x->view) return 0;
    juce::SparseSet<int> set;
    for (long i = 0; i < ac; ++i) {
        // Symbols and other atoms that are not numbers are skipped rather than read as 0.
        if (atom_gettype(av + i) != ATOM_LONG && atom_gettype(av + i) != ATOM_FLOAT) continue;
        const t_atom_long v = atom_getlong(av + i);
        // The range's end is v + 1, which would overflow an int for 2147483647, so that value is
        // left out along with negative ones.
        if (v >= 0 && v < 2147483647) set.addRange({static_cast<int>(v), static_cast<int>(v) + 1});
    }
    x->view->content()->setSelectedItems(set);
    return 0;
}

// The offset must be that of a t_jrgba, since the attribute covers four doubles in a row from
// there.
void add_colour(qorclass *c, const char *name, long offset) {
    class_addattr(c, attr_offset_array_new(name, S("float64"), 4, 0, nullptr, as_method(jgraphics_attr_setrgba), 0,
                                           offset));
    class_attr_addattr_parse(c, name, "paint", S("long"), 0, "1");
    class_attr_addattr_parse(c, name, "style", S("symbol"), 0, "rgba");
}

// Calling it again once the class exists does nothing.
void register_class() {
    if (g_class) return;
    qorclass *c = class_new("photogrid", as_method(grid_new), as_method(grid_free), sizeof(t_photogrid), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    // grid_new takes its settings from a dictionary among its arguments and returns null without
    // one.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(grid_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_vis), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_invis), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_nothing), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_additem), "additem", ARG_SYM, 0);
    class_addmethod(c, as_method(grid_acceptsdrag), "acceptsdrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_dragdrop), "dragdrop", ARG_DIRECT, 0);
    class_addmethod(c, as_method(refresh), "refresh", 0);
    class_addmethod(c, as_method(grid_mouse), "mouse", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_mousetrack), "mousetrack", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_getdrag), "getdrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_gettext), "gettext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_refreshpreview), "refreshpreview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_contextmenu), "contextmenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_getcontextmenu), "getcontextmenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_dragstart), "dragstart", ARG_DIRECT, 0);
    class_addmethod(c, as_method(grid_dragend), "dragend", ARG_DIRECT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 200. 200.");
    class_addattr(c, attr_offset_new("controllername", S("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_photogrid, controllername)));
    add_colour(c, "bgcolor", offsetof(t_photogrid, bgcolor));
    add_colour(c, "imagebgcolor", offsetof(t_photogrid, imagebgcolor));
    class_addattr(c, attr_offset_new("kind", S("symbol"), 0, nullptr, nullptr, offsetof(t_photogrid, kind)));
    class_addattr(c, attr_offset_new("itemsize", S("long"), 0, nullptr, as_method(itemsize_set),
                                     offsetof(t_photogrid, itemsize)));
    struct flag {
        const char *name;
        long offset;
    };
    for (const flag &f : {flag{"centeringmode", offsetof(t_photogrid, centeringmode)},
                          flag{"scalingmode", offsetof(t_photogrid, scalingmode)},
                          flag{"canpreview", offsetof(t_photogrid, canpreview)},
                          flag{"readpending", offsetof(t_photogrid, readpending)},
                          flag{"multiselect", offsetof(t_photogrid, multiselect)}})
        class_addattr(c, attr_offset_new(f.name, S("char"), 0, nullptr, nullptr, f.offset));
    class_addattr(c, attr_offset_new("imagesupplier", S("object"), 0, nullptr, nullptr,
                                     offsetof(t_photogrid, imagesupplier)));
    // Has no offset, because the selection lives in the view: the getter and setter translate
    // between it and a list of indexes.
    class_addattr(c, attribute_new("selected", S("long"), 0, as_method(selected_get), as_method(selected_set)));
    class_register(S("box"), c);
    // Set last, so that grid_new, which refuses to work without it, sees only a finished class.
    g_class = c;
}

}  // namespace grid_detail

namespace pgd = grid_detail;


// --- Shared geometry ---------------------------------------------------------------------------

int photogrid_columns(int viewport_width, long itemsize) {
    const long size = itemsize > 0 ? itemsize : 80;
    // A viewport narrower than 11 counts as one column, as does one narrower than a cell: 50 / 80
    // is 0 and is raised to 1. A width of 250 with cells of 80 gives 3.
    if (viewport_width < 11) return 1;
    return std::max(1, static_cast<int>(viewport_width / size));
}

// Rounds up to whole rows: 7 cells in 3 columns are 2 full rows and one more, so 3 * 80 = 240. An
// empty grid is still 10 high.
int photogrid_content_height(int cells, int columns, int itemsize) {
    columns = std::max(1, columns);
    const int rows = cells / columns + (cells % columns ? 1 : 0);
    return std::max(10, rows * itemsize);
}

// Painting and hit testing both use this rectangle, so what is drawn is what can be clicked. A
// cell 200 wide has its button at 88, 20 with side 24; one 60 wide has it at 20, 20 with side 20.
juce::Rectangle<int> photogrid_playbutton(int w) {
    if (w >= 80) return {w / 2 - 12, 20, 24, 24};
    const int side = w / 3;
    const int at = w / 2 - w / 6;
    return {at, at, side, side};
}

// Finds the block of rows and columns that holds the selected cells, and where the clicked one
// lies in it. The list must be in ascending order, since the first and last entries give the rows.
// With 4 columns, a pitch of 50, cells 1 and 6 selected and 6 clicked, the block starts at row 0,
// column 1, measures 2 by 2, and the offset is 50, 50.
photo_drag_layout photogrid_drag_layout(const std::vector<int> &selected, int columns, int pitch, int clicked) {
    photo_drag_layout l;
    columns = std::max(1, columns);
    // One cell or none: the size and the offset keep their defaults.
    if (selected.empty() || selected.front() == selected.back()) {
        if (!selected.empty()) {
            l.first_row = selected.front() / columns;
            l.left_column = selected.front() % columns;
        }
        return l;
    }
    l.first_row = selected.front() / columns;
    const int last_row = selected.back() / columns;
    // Starts one past the last column, so the first cell looked at brings it down.
    int left = columns, right = 0;
    for (int i : selected) {
        left = std::min(left, i % columns);
        right = std::max(right, i % columns);
    }
    l.left_column = left;
    l.columns = right - left + 1;
    l.rows = last_row - l.first_row + 1;
    const int row = clicked / columns;
    // A clicked cell above or left of the block gets an offset of 0 rather than a negative one.
    l.offset.y = row > l.first_row ? (row - l.first_row) * pitch : 0;
    const int dx = clicked % columns - left;
    l.offset.x = dx > 0 ? dx * pitch : 0;
    return l;
}

juce::Image photogrid_picture_lookup(const std::string &key) { return pgd::pictures().lookup(key); }
void photogrid_picture_store(const std::string &key, const juce::Image &picture) { pgd::pictures().store(key, picture); }
void photogrid_picture_setbudget(size_t bytes) { pgd::pictures().setBudget(bytes); }
size_t photogrid_picture_bytes() { return pgd::pictures().bytes(); }
size_t photogrid_picture_count() { return pgd::pictures().count(); }
void photogrid_picture_clear() { pgd::pictures().clear(); }
void photogrid_set_background_decoding(bool on) { pgd::g_background_decoding = on; }
// Returns when the threads have no jobs left. Their messages to the cells are only queued by then
// and arrive when the message loop next runs.
void photogrid_wait_for_decoders() {
    // With no pool there is nothing to wait for, and asking decoders() would create one.
    if (!pgd::decoder_pool::instance()) return;
    while (pgd::decoders().getNumJobs() > 0) juce::Thread::sleep(1);
}

// --- The viewport ----------------------------------------------------------------------------------

PhotoGrid2Component::PhotoGrid2Component(object *box, object *view)
    : content_(new PhotoGrid2ContentComponent(box, view)) {
    // The viewport now owns the content and deletes it; content_ is only a way to reach it.
    setViewedComponent(content_, true);
    setScrollBarsShown(true, false);
}

// The content still exists here, as the base class deletes it afterwards. A component that a newer
// one has replaced must not clear the box's pointer to the newer one, hence the comparison.
PhotoGrid2Component::~PhotoGrid2Component() {
    object *box = content_->box();
    if (box && pgd::grid_of(box)->view == this) pgd::grid_of(box)->view = nullptr;
}

void PhotoGrid2Component::forgetBox() { content_->forgetBox(); }

void PhotoGrid2Component::visibleAreaChanged(const juce::Rectangle<int> &area) {
    // Pictures not decoded yet of cells now out of view are not wanted any
    // more; they are asked for again when the cells show.
    for (int i = 0; i < content_->count(); ++i) {
        Photo2Component *cell = content_->cell(i);
        if (cell->decoding() && !cell->getBounds().intersects(area)) cell->forgetDecoding();
    }
}

void PhotoGrid2Component::paint(juce::Graphics &g) {
    if (object *box = content_->box()) g.fillAll(pgd::colour_of(pgd::grid_of(box)->bgcolor));
}

// Also called directly, through relayout and the itemsize setter, when the cells or their size
// change but the viewport does not.
void PhotoGrid2Component::resized() {
    juce::Viewport::resized();
    object *box = content_->box();
    const long item = box && pgd::grid_of(box)->itemsize > 0 ? pgd::grid_of(box)->itemsize : 80;
    // Leaves out the scroll bar's width; before that is known the full width serves.
    const int width = getMaximumVisibleWidth() > 0 ? getMaximumVisibleWidth() : getWidth();
    const int columns = photogrid_columns(width, item);
    // Must come before setSize, which may call the content's resized and so place the cells by
    // these numbers.
    content_->setLayout(columns, static_cast<int>(item));
    content_->setSize(width, photogrid_content_height(content_->count(), columns, static_cast<int>(item)));
    // setSize does nothing when the size is unchanged, yet the cells may still need new places.
    content_->resized();
}

// --- The content ---------------------------------------------------------------------------------

PhotoGrid2ContentComponent::PhotoGrid2ContentComponent(object *box, object *view) : box_(box), view_(view) {}

// The cells go first, while the members they reach through their owner still exist.
PhotoGrid2ContentComponent::~PhotoGrid2ContentComponent() {
    cells_.clear(true);
    freeDragSources();
}

// The objects handed out for one drag are kept until the next drag is described or the content is
// destroyed.
void PhotoGrid2ContentComponent::freeDragSources() {
    for (object *source : dragSources_) object_free(source);
    dragSources_.clear();
}

void PhotoGrid2ContentComponent::paint(juce::Graphics &g) {
    if (box_) g.fillAll(pgd::colour_of(pgd::grid_of(box_)->bgcolor));
}

void PhotoGrid2ContentComponent::resized() {
    // An empty grid also does not tell the supplier its cell size; that happens once there are
    // cells.
    if (cells_.isEmpty()) return;
    // Cell 7 in 3 columns of size 80 goes to column 1, row 2, which is 80, 160.
    const int cols = std::max(1, columns_);
    for (int i = 0; i < cells_.size(); ++i)
        cells_[i]->setBounds(i % cols * cellSize_, i / cols * cellSize_, cellSize_, cellSize_);
    if (auto fn = pgd::supplier_fn<void (*)(object *, long, long)>(box_ ? pgd::grid_of(box_) : nullptr, "imagedimensions"))
        fn(pgd::grid_of(box_)->imagesupplier, cellSize_, cellSize_);
}

// The cell's index is the count before it is added, which is its place in the list. Only the cells
// are laid out here, not the content's height, so callers follow with relayout.
Photo2Component *PhotoGrid2ContentComponent::addItem(const juce::String &filename, short path) {
    auto *cell = new Photo2Component(this, cells_.size(), filename, path);
    cells_.add(cell);
    addAndMakeVisible(cell);
    resized();
    repaint();
    return cell;
}

// The special path number tells the cell's constructor that there is no file to load.
Photo2Component *PhotoGrid2ContentComponent::addBogusItem(const juce::String &filename) {
    return addItem(filename, kPhotoPlaceholderPath);
}

// The selection, the anchor and the previewed cell are all indexes, and would point at unrelated
// cells after the next fill. Decoding jobs still running find their cell gone and tell nobody.
void PhotoGrid2ContentComponent::clearItems() {
    cells_.clear(true);
    selection_.clear();
    anchor_ = -1;
    previewing_ = -1;
}

void PhotoGrid2ContentComponent::repaintPreviewing() {
    if (previewing_ >= 0 && previewing_ < cells_.size()) cells_[previewing_]->repaint();
}

// Adds one cell to the selection or makes it the only one. An index outside the grid selects
// nothing and, unless the others are to be kept, clears the selection.
void PhotoGrid2ContentComponent::selectItemInternal(int index, bool deselectOthers) {
    const bool keep = multiselect_ && !deselectOthers;
    // Nothing changes if the cell is to join a selection it is already in, or is already the only
    // one. With 2 and 5 selected and 5 to stand alone, the code goes on and leaves just 5.
    if (selection_.contains(index)) {
        if (keep) return;
        if (selection_.size() < 2) return;
    }
    if (index >= 0 && index < cells_.size()) {
        if (!keep) selection_.clear();
        selection_.addRange({index, index + 1});
        repaint();
        anchor_ = index;
    } else if (!keep && !selection_.isEmpty()) {
        selection_.clear();
        anchor_ = -1;
        repaint();
    }
}

void PhotoGrid2ContentComponent::flipItemSelection(int index) {
    if (selection_.contains(index)) {
        selection_.removeRange({index, index + 1});
        // The anchor for shift clicks has to be a selected cell, so it moves to the lowest one
        // left, or to -1.
        if (anchor_ == index) anchor_ = selection_.isEmpty() ? -1 : selection_[0];
        repaint();
        return;
    }
    selectItemInternal(index, false);
}

// The command key is tested before shift, so it wins when both are held. A shift click with no
// anchor yet is handled as a plain one.
void PhotoGrid2ContentComponent::selectItemsBasedOnModifierKeys(int index, const juce::ModifierKeys &mods,
                                                                bool mouseUp) {
    if (multiselect_ && mods.isCommandDown()) {
        flipItemSelection(index);
        return;
    }
    if (multiselect_ && mods.isShiftDown() && anchor_ >= 0) {
        if (index != anchor_) {
            const int n = cells_.size();
            const int clamped = n < 2 ? 0 : std::clamp(index, 0, n - 1);
            const int from = std::min(anchor_, n - 1);
            const int lo = std::min(from, clamped), hi = std::max(from, clamped);
            if (hi >= lo && lo >= 0) selection_.addRange({lo, hi + 1});
            // Taken out so that the next call does not see it as already selected and return
            // early: that call puts it back, moves the anchor and repaints. With anchor 2 and a
            // click on 5, cells 2 to 5 end up selected and the anchor is 5.
            selection_.removeRange({clamped, clamped + 1});
            selectItemInternal(clamped, false);
        } else {
            selectItemInternal(index, false);
        }
        return;
    }
    if (mods.isPopupMenu() && selection_.contains(index)) return;
    // Pressing on a selected cell keeps the others selected, so that the whole group can be
    // dragged.
    if (multiselect_ && !mouseUp && selection_.contains(index)) {
        selectItemInternal(index, false);
        return;
    }
    selectItemInternal(index, true);
}

void PhotoGrid2ContentComponent::setSelectedItems(const juce::SparseSet<int> &set) {
    selection_ = set;
    // With 5 cells only 0 to 4 can stay selected.
    if (cells_.size() < 2147483647) selection_.removeRange({cells_.size(), 2147483647});
    if (!selection_.contains(anchor_)) anchor_ = selection_.isEmpty() ? -1 : selection_[0];
    repaint();
}

// Builds the cache key from the file's full path, its time and size, and the settings that shape
// the picture. Changing the crop or the background therefore leads to new pictures, and the old
// ones age out of the cache. An empty key means that the path could not be made absolute and
// nothing is cached.
std::string PhotoGrid2ContentComponent::pictureKey(const juce::String &filename, short path) const {
    char full[4096] = {};
    if (path_toabsolutesystempath(path, filename.toRawUTF8(), full) != 0) return {};
    std::string key = full;
    // A changed file is a new picture.
    const juce::File file(juce::String::fromUTF8(full));
    key += "|" + std::to_string(file.getLastModificationTime().toMilliseconds()) + "|" +
           std::to_string(file.getSize());
    if (box_) {
        const pgd::t_photogrid *x = pgd::grid_of(box_);
        char modes[160];
        std::snprintf(modes, sizeof modes, "|%d%d|%.3f %.3f %.3f %.3f|%s", x->scalingmode ? 1 : 0,
                      x->centeringmode ? 1 : 0, x->imagebgcolor.red, x->imagebgcolor.green, x->imagebgcolor.blue,
                      x->imagebgcolor.alpha, x->imagesupplier ? "s" : (x->kind ? x->kind->name : ""));
        key += modes;
    }
    return key;
}

// Loads a picture on the calling thread and scales it to w by h; sw and sh receive the size of the
// source, not of the result. A supplier takes precedence over the kind. Returns false if there is
// no box, no surface or no valid result.
bool PhotoGrid2ContentComponent::getImage(int index, const juce::String &filename, short path, int w, int h,
                                          juce::Image &out, int &sw, int &sh, double &progress) {
    if (!box_) return false;
    pgd::t_photogrid *x = pgd::grid_of(box_);
    t_jsurface *surface = nullptr;
    if (x->imagesupplier) {
        using supply_fn = void (*)(object *, long, const char *, t_path, t_jsurface **, double *);
        if (auto fn = pgd::supplier_fn<supply_fn>(x, "supplyimage"))
            fn(x->imagesupplier, index, filename.toRawUTF8(), path, &surface, &progress);
    } else if (x->kind == pgd::S("imagefile")) {
        surface = jgraphics_image_surface_create_from_file(filename.toRawUTF8(), path);
    } else if (x->kind == pgd::S("snippetfile")) {
        using getimage_fn = t_jsurface *(*)(const char *, t_path);
        if (auto fn = kernel::bound_function<getimage_fn>("snippet_getimage")) surface = fn(filename.toRawUTF8(), path);
    }
    if (!surface) return false;
    const juce::Image source = ::jgraphics_image_from_surface(surface);
    sw = source.getWidth();
    sh = source.getHeight();
    out = source.isValid() ? rescaleImagePreservingSquareness(source, w, h) : juce::Image();
    // The scaled picture is a copy of its own, so the surface can go. This holds for a supplier's
    // surface too: it is given up to this function.
    jgraphics_surface_destroy(surface);
    return out.isValid();
}

juce::Image PhotoGrid2ContentComponent::rescaleImagePreservingSquareness(const juce::Image &source, int w,
                                                                         int h) const {
    return pgd::rescale(source, w, h, pgd::modes_of(box_));
}

// Asks the controller first, and both texts end up empty if it gives none. A grid without a
// controller falls back on the file name after the last slash, so "a/b/cat.png" becomes "cat.png".
void PhotoGrid2ContentComponent::getInfoText(int index, juce::String &name, juce::String &info) {
    const char *n = nullptr, *i = nullptr;
    if (box_) pgd::grid_gettext(pgd::grid_of(box_), index, &n, &i);
    name = juce::String::fromUTF8(n ? n : "");
    info = juce::String::fromUTF8(i ? i : "");
    // A grid of its own (no controller) titles a cell with its file name.
    if (name.isEmpty() && (!box_ || !pgd::grid_of(box_)->controller) && index >= 0 && index < cells_.size())
        name = cells_[index]->filename().fromLastOccurrenceOf("/", false, false);
}

bool PhotoGrid2ContentComponent::getContextMenu(int index, juce::PopupMenu &menu) {
    if (!box_) return false;
    long count = 0;
    symbol **items = nullptr;
    // The entries are numbered from 1 in the menu, since the menu reports 0 when it is closed
    // without a choice.
    pgd::grid_getcontextmenu(pgd::grid_of(box_), index, &count, &items);
    for (long k = 0; k < count && items; ++k)
        menu.addItem(static_cast<int>(k + 1), juce::String::fromUTF8(items[k] ? items[k]->name : ""), true);
    if (items) sysmem_freeptr(items);
    return count > 0;
}

void PhotoGrid2ContentComponent::playPreview(int index, const juce::String &filename, short path, bool play) {
    // Only one cell previews at a time; the one before goes back to its still picture and a
    // stopped button.
    if (previewing_ >= 0 && previewing_ != index && previewing_ < cells_.size()) {
        cells_[previewing_]->setLoaded(false);
        cells_[previewing_]->setPlaying(false);
        cells_[previewing_]->repaint();
    }
    previewing_ = index;
    if (!box_) return;
    pgd::t_photogrid *x = pgd::grid_of(box_);
    using play_fn = void (*)(object *, object *, long, const char *, t_path, char);
    if (auto fn = pgd::supplier_fn<play_fn>(x, "playpreview"))
        fn(x->imagesupplier, box_, index, filename.toRawUTF8(), path, play ? 1 : 0);
}

// Asks the controller for a drag object for each selected cell and passes over those that have
// none. The drag is made when the first one turns up, so an empty string means there is nothing to
// drag.
juce::String PhotoGrid2ContentComponent::getDragDescriptionForSelectedItems() {
    if (!box_) return {};
    freeDragSources();
    t_jdrag *drag = nullptr;
    for (int i = 0; i < selection_.size(); ++i) {
        object *source = nullptr;
        pgd::grid_getdrag(pgd::grid_of(box_), selection_[i], &source);
        if (!source) continue;
        if (!drag) drag = jdrag_new();
        jdrag_addsource(drag, source);
        dragSources_.push_back(source);
    }
    if (!drag) return {};
    const char *text = jdrag_tostring(drag);
    return text ? juce::String::fromUTF8(text) : juce::String();
}

// Paints the selected cells into one picture in the places they have in the grid, leaving gaps for
// the unselected ones. The offset tells where in it the clicked cell lies. A lone cell gives its
// own picture.
juce::Image PhotoGrid2ContentComponent::getDragImageForSelectedItems(int clicked, juce::Point<int> &offset) {
    std::vector<int> selected;
    for (int i = 0; i < selection_.size(); ++i) selected.push_back(selection_[i]);
    const int cols = std::max(1, columns_);
    const int pitch = getWidth() / cols;
    const photo_drag_layout l = photogrid_drag_layout(selected, cols, pitch, clicked);
    offset = l.offset;
    if (selected.size() < 2 || selected.front() == selected.back()) {
        if (selected.empty() || selected.front() >= cells_.size()) return {};
        return cells_[selected.front()]->getDragImage();
    }
    juce::Image image(juce::Image::ARGB, std::max(1, l.columns * pitch), std::max(1, l.rows * pitch), true);
    juce::Graphics g(image);
    for (int i : selected) {
        // Skips an index that has no cell, leaving its place transparent.
        if (i >= cells_.size()) continue;
        g.drawImageAt(cells_[i]->getDragImage(), (i % cols - l.left_column) * pitch, (i / cols - l.first_row) * pitch);
    }
    return image;
}

// --- Cells -----------------------------------------------------------------------------------------

Photo2Component::Photo2Component(PhotoGrid2ContentComponent *owner, int index, const juce::String &filename,
                                 short path)
    : owner_(owner), filename_(filename), index_(index), path_(path) {
    // No load is tried for a placeholder, and it cannot start a drag.
    placeholder_ = path == kPhotoPlaceholderPath;
    object *box = owner_ ? owner_->box() : nullptr;
    canPreview_ = box && pgd::grid_of(box)->canpreview;
    // Drawings are loaded here, once, and painted as vectors; they pass by the cache and the
    // decoding threads.
    if (!placeholder_ && filename.endsWithIgnoreCase(".svg"))
        svg_ = jsvg_create_from_file(filename.toRawUTF8(), path);
}

// A job may still be decoding for this cell. It holds copies and a safe pointer, so it can finish
// without it.
Photo2Component::~Photo2Component() {
    stopTimer();
    if (svg_) jsvg_destroy(svg_);
}

// The picture comes from the shared cache at each paint, so that a cell never
// holds a picture the cache let go: the cache's budget bounds them all. Only a
// cell whose file has no cache key keeps its own.
juce::Image Photo2Component::picture() {
    if (picture_.isValid() || key_.empty()) return picture_;
    return photogrid_picture_lookup(key_);
}

// Tries the cache, then a decoding thread, then a load on the spot. An invalid image with
// decoding_ set means that the picture is on its way; without it the load has failed. With wait
// set the thread is not used, as a drag picture is needed at once.
juce::Image Photo2Component::loadPicture(bool wait) {
    // The key is made once per cell, because it reads the file's date and size. A file changed
    // later is noticed when the grid makes new cells.
    if (!keyed_) {
        keyed_ = true;
        key_ = owner_->pictureKey(filename_, path_);
    }
    if (!key_.empty())
        if (juce::Image cached = photogrid_picture_lookup(key_); cached.isValid()) return cached;
    object *box = owner_->box();
    // Only plain image files go to a thread; suppliers and the snippet loader are called on the
    // main thread. A cell without a key is left out because the cache is where the thread leaves
    // its picture.
    if (!wait && !key_.empty() && box && !pgd::grid_of(box)->imagesupplier &&
        pgd::grid_of(box)->kind == pgd::S("imagefile") && pgd::g_background_decoding.load()) {
        // Repaints while a job is under way do not queue another.
        if (!decoding_) {
            decoding_ = true;
            wanted_ = std::make_shared<std::atomic<bool>>(true);
            const std::string key = key_, file = filename_.toStdString();
            const t_path path = path_;
            const pgd::scale_modes modes = pgd::modes_of(box);
            // The decoding thread only carries this pointer along; it is tested on the main
            // thread, where cells are deleted.
            juce::Component::SafePointer<Photo2Component> self(this);
            std::shared_ptr<std::atomic<bool>> wanted = wanted_;
            pgd::decoders().addJob([self, key, file, path, modes, wanted] {
                // A cell scrolled out of view before its turn waits for its next paint.
                if (!wanted->load()) return;
                juce::Image picture;
                int sw = 0, sh = 0;
                if (t_jsurface *surface = jgraphics_image_surface_create_from_file(file.c_str(), path)) {
                    const juce::Image source = ::jgraphics_image_from_surface(surface);
                    sw = source.getWidth();
                    sh = source.getHeight();
                    picture = pgd::rescale(source, kPhotoPictureSize, kPhotoPictureSize, modes);
                    jgraphics_surface_destroy(surface);
                }
                // Must be stored before the message is sent: the message leads to a repaint, which
                // looks for the picture in the cache.
                if (picture.isValid()) photogrid_picture_store(key, picture);
                const bool ok = picture.isValid();
                juce::MessageManager::callAsync([self, ok, sw, sh] {
                    if (self) self->pictureArrived(ok, sw, sh);
                });
            });
        }
        return {};
    }
    juce::Image loaded;
    double progress = 0;
    if (owner_->getImage(index_, filename_, path_, kPhotoPictureSize, kPhotoPictureSize, loaded, sourceWidth_,
                         sourceHeight_, progress)) {
        progress_ = progress;
        if (key_.empty())
            picture_ = loaded;
        else
            photogrid_picture_store(key_, loaded);
    }
    return loaded;
}

// Stops a job that has not begun. One already decoding runs on, and its picture still reaches the
// cache. Clearing decoding_ lets the next paint ask again; the flag itself lives on in the job's
// own shared pointer.
void Photo2Component::forgetDecoding() {
    if (!decoding_) return;
    if (wanted_) wanted_->store(false);
    wanted_.reset();
    decoding_ = false;
}

// Runs on the main thread. A failed decode turns the cell into a placeholder, so later paints do
// not try the file again.
void Photo2Component::pictureArrived(bool ok, int sw, int sh) {
    decoding_ = false;
    wanted_.reset();
    if (!ok) {
        placeholder_ = true;
    } else {
        sourceWidth_ = sw;
        sourceHeight_ = sh;
    }
    repaint();
}

bool Photo2Component::decoding() const { return decoding_; }

// Draws from the back forward: picture, hover shade and title, play button, selection frame.
void Photo2Component::paint(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight();
    juce::Image picture;
    if (svg_)
        drawSVG(g);
    else if (!placeholder_)
        picture = loadPicture(forDrag_);
    // A picture still on its way: the grid's background for now.
    if (!picture.isValid() && !svg_ && decoding_) return;
    // Nothing to show and nothing on its way means the load failed, so this and later paints show
    // the placeholder.
    if (!picture.isValid() && !svg_) placeholder_ = true;
    if (placeholder_) {
        drawBogus(g);
        return;
    }
    if (!svg_) {
        juce::Image frame = picture;
        // Once a preview has been started, the cell asks for the current frame at its own size and
        // keeps the still picture if there is none.
        if (canPreview_ && loaded_) {
            juce::Image current;
            int sw = 0, sh = 0;
            if (owner_->getImage(index_, filename_, path_, w, h, current, sw, sh, progress_)) {
                frame = current;
            } else {
                object *box = owner_->box();
                // With readpending set, a missing frame is only late. Otherwise playback is over
                // and the button goes back to its triangle.
                if (!(box && pgd::grid_of(box)->readpending)) playing_ = false;
            }
        }
        g.drawImage(frame, 0, 0, w, h, 0, 0, frame.getWidth(), frame.getHeight());
    }
    const bool hovered = hovered_ && !forDrag_;
    if (alpha_ > 0 && !forDrag_) {
        g.setColour(juce::Colour(40, 40, 40).withAlpha(alpha_));
        g.fillRect(0, 0, w, h);
        if (hovered && w >= 80) drawTitle(g, juce::Colours::white);
    }
    if (hovered && canPreview_) drawPlayCircle(g, photogrid_playbutton(w), progress_, playing_, loaded_);
    if (!forDrag_ && index_ >= 0 && owner_->selection().contains(index_)) {
        g.setColour(pgd::theme("patcher_box_selection", juce::Colour(0xff4f91ff)));
        g.drawRect(0, 0, w, h, 3);
    }
}

void Photo2Component::drawSVG(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colours::white);
    // A checkerboard of 5-pixel squares, so that transparent parts can be told apart. Even rows
    // start at 0 and odd ones at 5, with 10 between squares.
    g.setColour(juce::Colour(0xFFDDDDDDu));
    for (int y = 0; y < h; y += 5)
        for (int x = (y / 5) % 2 ? 5 : 0; x < w; x += 10) g.fillRect(x, y, 5, 5);
    if (t_jgraphics *jg = graphics::jgraphics_create_internal(g, {}, w, h)) {
        jgraphics_draw_jsvg(jg, svg_, t_rect{0, 0, static_cast<double>(w), static_cast<double>(h)}, 0, 1.0);
        jgraphics_destroy(jg);
    }
}

void Photo2Component::drawBogus(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight();
    void *drawable = nullptr;
    jsvg_load_drawable(pgd::S("no.svg"), &drawable);
    if (drawable) {
        // Recolouring changes the drawable, so it is done on a copy and the loaded one stays as it
        // is.
        std::unique_ptr<juce::Drawable> copy = static_cast<juce::Drawable *>(drawable)->createCopy();
        copy->replaceColour(juce::Colours::black, pgd::theme("qorwindow_posttext", juce::Colours::darkgrey));
        copy->drawWithin(g, juce::Rectangle<float>(0.2f * w, 0.2f * h, 0.6f * w, 0.6f * h),
                         juce::RectanglePlacement::centred, 1.0f);
    }
    // The title says which file is missing, with or without the sign.
    drawTitle(g, juce::Colours::white);
}

// With an info text the name takes the upper half and the info the lower; a name alone goes in the
// lower half. A cell 80 high has halves of (80 - 2) / 2 = 39.
void Photo2Component::drawTitle(juce::Graphics &g, juce::Colour colour) {
    const int w = getWidth(), h = getHeight();
    juce::String name, info;
    owner_->getInfoText(index_, name, info);
    g.setColour(colour);
    const int half = (h - 2) / 2;
    g.setFont(juce::Font("Arial", 14.0f, juce::Font::bold));
    if (info.isNotEmpty()) {
        g.drawFittedText(name, 1, 1, w - 2, half, juce::Justification::centred, 3);
        g.setFont(juce::Font("Arial", 12.0f, juce::Font::plain));
        g.drawFittedText(info, 1, half, w - 2, half, juce::Justification::centred, 3);
    } else {
        g.drawFittedText(name, 1, half, w - 2, half, juce::Justification::centred, 3);
    }
}

void Photo2Component::drawPlayCircle(juce::Graphics &g, juce::Rectangle<int> r, double progress, bool playing,
                                     bool loaded) {
    const float x = static_cast<float>(r.getX()), y = static_cast<float>(r.getY());
    const float rw = static_cast<float>(r.getWidth()), rh = static_cast<float>(r.getHeight());
    const float cx = x + rw / 2, cy = y + rh / 2;
    const float pi2 = juce::MathConstants<float>::twoPi;
    juce::Path ring;
    ring.addCentredArc(cx, cy, rw / 2, rh / 2, 0, 0, pi2, true);
    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.strokePath(ring, juce::PathStrokeType(3.0f));
    // The bright arc shows a part only for a loaded preview strictly between start and end: 0.25
    // draws a quarter turn. Before loading, at 0 and from 1 on, the ring is whole.
    const bool full = !(loaded && progress < 1) || progress == 0;
    juce::Path arc;
    arc.addCentredArc(cx, cy, rw / 2, rh / 2, 0, 0, full ? pi2 : pi2 * static_cast<float>(progress), true);
    g.setColour(juce::Colours::white);
    g.strokePath(arc, juce::PathStrokeType(3.0f));
    // The symbol is inset by 27 percent on each side: in a ring of 24 that is 6.48, leaving 11.04.
    // The pause bars take 0.4 of it each, with 0.2 between them.
    const float t = rw * 0.27f;
    const float iw = std::max(0.0f, rw - 2 * t), ih = std::max(0.0f, rh - 2 * t);
    const float ox = x + t, oy = y + t;
    if (playing) {
        g.fillRect(ox, oy, 0.4f * iw, ih);
        g.fillRect(ox + 0.6f * iw, oy, 0.4f * iw, ih);
    } else {
        juce::Path tri;
        tri.addTriangle(ox + 0.1f * iw, oy, ox + iw, oy + ih / 2, ox + 0.1f * iw, oy + ih);
        g.fillPath(tri);
    }
}

void Photo2Component::mouseMove(const juce::MouseEvent &) {}

// The shade starts at 0.2 at once and the timer takes it to 0.4, so the cell responds before the
// first tick.
void Photo2Component::mouseEnter(const juce::MouseEvent &) {
    object *box = owner_->box();
    if (box && owner_->count() > 0) pgd::grid_mousetrack(pgd::grid_of(box), index_);
    hovered_ = true;
    alpha_ = 0.2f;
    step_ = 0.2f;
    startTimer(100);
    repaint();
}

void Photo2Component::mouseExit(const juce::MouseEvent &) {
    hovered_ = false;
    step_ = -0.2f;
    startTimer(100);
    repaint();
}

// Entering goes 0.2, 0.4, stop; leaving goes 0.4, 0.2, 0, stop. The small tolerance is there
// because adding and subtracting 0.2 in floats does not land exactly on the limits.
void Photo2Component::timerCallback() {
    if (step_ > 0) {
        if (alpha_ >= 0.4f - 1e-4f) {
            stopTimer();
            return;
        }
    } else if (alpha_ <= 1e-4f) {
        // Set to exactly 0, as paint draws the shade for any value above it.
        alpha_ = 0;
        stopTimer();
        return;
    }
    alpha_ += step_;
    repaint();
}

void Photo2Component::mouseDown(const juce::MouseEvent &e) {
    object *box = owner_->box();
    if (e.mods.isPopupMenu()) {
        juce::PopupMenu menu;
        menu.setLookAndFeel(&getLookAndFeel());
        // A controller with no entries for this cell gets no menu.
        if (!owner_->getContextMenu(index_, menu)) return;
        // The menu closes later, when the cell may be gone or the grid may have lost its box, so
        // both are looked up again in the callback.
        juce::Component::SafePointer<Photo2Component> self(this);
        const int index = index_;
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(
                               juce::Rectangle<int>(e.getScreenX(), e.getScreenY(), 1, 1)),
                           [self, index](int chosen) {
                               if (!self || chosen <= 0) return;
                               object *b = self->owner_->box();
                               if (b) pgd::grid_contextmenu(pgd::grid_of(b), index, chosen - 1);
                           });
        return;
    }
    // Tested before the selection, so starting or stopping a preview does not change what is
    // selected.
    if (canPreview_ && photogrid_playbutton(getWidth()).contains(e.getPosition())) {
        if (playing_) {
            playing_ = false;
            owner_->playPreview(index_, filename_, path_, false);
        } else {
            // Stays set when playback stops, so a stopped preview still asks for its current
            // frame.
            loaded_ = true;
            playing_ = true;
            owner_->playPreview(index_, filename_, path_, true);
        }
        repaint();
        return;
    }
    if (owner_->count() > 0) {
        // The selection is changed first, so a controller that reads "selected" in its reply to
        // the click gets the new one.
        owner_->selectItemsBasedOnModifierKeys(index_, e.mods, false);
        if (box) pgd::grid_mouse(pgd::grid_of(box), index_, e.getNumberOfClicks(), 1);
    }
    repaint();
}

void Photo2Component::mouseDrag(const juce::MouseEvent &e) {
    // One drag per press; mouseUp clears the flag.
    if (dragging_ || !e.mouseWasDraggedSinceMouseDown()) return;
    const juce::var description = getDragSourceDescription();
    if (description.toString().isEmpty()) return;
    // Set before looking for the container, so that without one the sources are not made again at
    // each mouse move.
    dragging_ = true;
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (!container) return;
    juce::Point<int> p;
    juce::Image image = owner_->getDragImageForSelectedItems(index_, p);
    if (image.isValid()) image.multiplyAllAlphas(0.6f);
    object *box = owner_->box();
    if (box) pgd::grid_dragstart(pgd::grid_of(box));
    // Places the picture so that the clicked cell stays under the mouse. If that cell lies at 50,
    // 50 in the picture and was pressed at 10, 20, the picture's corner is set 60 left of and 70
    // above the mouse.
    const juce::Point<int> offset = -(p + e.getMouseDownPosition());
    container->startDragging(description, this, juce::ScaledImage(image, 1.0), true, &offset, nullptr);
}

void Photo2Component::mouseUp(const juce::MouseEvent &) {
    object *box = owner_->box();
    if (box) pgd::grid_dragend(pgd::grid_of(box));
    dragging_ = false;
    repaint();
}

// An empty description keeps mouseDrag from starting, so a drag cannot begin on a placeholder.
juce::var Photo2Component::getDragSourceDescription() {
    if (placeholder_) return {};
    return owner_->getDragDescriptionForSelectedItems();
}

juce::Image Photo2Component::getDragImage() {
    const int h = std::max(1, getHeight());
    juce::Image image(juce::Image::ARGB, h, h, true);
    juce::Graphics g(image);
    // Without selection frame, title or play button.
    forDrag_ = true;
    // The flag also makes the load wait for the picture, so a cell still decoding does not come
    // out blank.
    paint(g);
    forDrag_ = false;
    return image;
}

// --- Tests ---------------------------------------------------------------------------------------

PhotoGrid2Component *photogrid_component(object *box) { return box ? pgd::grid_of(box)->view : nullptr; }

// A null box gives a view with its default values.
photogrid_view photogrid_state(object *box) {
    photogrid_view v;
    if (!box) return v;
    v.controller = pgd::grid_of(box)->controller;
    v.resultcount = static_cast<long>(pgd::grid_of(box)->resultcount);
    v.nextresult = static_cast<long>(pgd::grid_of(box)->nextresult);
    return v;
}

}  // namespace qor::content

extern "C" void photogrid2_initclass(void) { qor::content::grid_detail::register_class(); }
