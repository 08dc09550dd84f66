// The Videos, Images and Snippets categories: see grid_categories.h.
//
// The video owner's frame clock fires on the scheduler; it only arms the
// refresh qelem and re-arms itself, so every drawing request and every
// message to the results view comes from the qelem on the main thread. The
// flags the clock reads are atomics.
#include "content/browser/categories/grid_categories.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "content/browser/categories/category_shared.h"
#include "content/browser/category_owner.h"
#include "content/browser/patcher_browser.h"
#include "content/browser/result_paths.h"
#include "content/search/search_services.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;
using qor::kernel::fn_cast;

namespace qor::content {

namespace grid_owner_detail {

// Shorthand for gensym. Equal names give the same symbol pointer, which is why the code below
// compares class names, keys and messages with == and not by text.
symbol *G(const char *s) { return gensym(s); }

// The order is a contract: the numeric value of a kind indexes kTables, g_settings, g_classes and
// g_saved_pref, and g_new casts a table index straight back to a kind. A new kind needs its row at
// the same position in each of those arrays.
enum class grid_kind { video, image, snippet };

// What a class shares with every owner of the class: the built-in switch (a
// saved preference) and the thumbnail size (the session's).
struct class_settings {
    char builtin_pref = 1;
    double size = 0.55;
};

// One entry per kind, not per owner. When one Videos owner changes its checkbox or slider, every
// other Videos owner sees the new value the next time it reads settings().
class_settings g_settings[3];

struct class_table {
    const char *classname, *key, *label, *description, *omnistring, *kind, *preference, *preference_label;
};
// The key column selects the row in g_new and is the name under which the creator is registered.
// The classname column also forms the preference key of the saved results view, so renaming a
// class orphans the choice stored under the old name.
const class_table kTables[3] = {
    {"video_categoryowner", "browser_video", "Videos", "videos", "kind:video factory:true", "videofile",
     "videobrowser_factorycontent", "Video Browser Built-in Content"},
    {"image_categoryowner", "browser_images", "Images", "image files", "kind:image factory:true", "imagefile",
     "imagebrowser_factorycontent", "Image Browser Built-in Content"},
    {"snippet_categoryowner", "browser_snippet", "Snippets", "snippet files", "kind:snippet factory:true",
     "snippetfile", "snippetbrowser_factorycontent", "Snippet Browser Built-in Content"},
};

// An entry stays null until grid_categoryowner_initclass has registered that class. Until then
// g_new refuses the key and class_index never matches it.
qorclass *g_classes[3] = {nullptr, nullptr, nullptr};

// The movie reader: a movie object of the video layer and its output.
struct clipview {
    symbol *outname = nullptr;
    object *movie = nullptr;
    object *inner = nullptr;
    // Lower bound for the shorter side of a decoded movie, in pixels. g_imagedimensions replaces
    // it with the view's item width, and clipview_readfile passes it to video_clip_dim.
    long clip = 120;
    object *matrix = nullptr;
    // Tells a deliberate stop from a movie that ran to its end: in both cases movie_isplaying is
    // 0, but only g_playpreview's stop sets this flag. Without it a paused preview would be taken
    // for a finished one and restart from time 0.
    bool stopped = false;
};

// Everything an owner keeps that needs C++ construction. It lives behind a pointer because
// object_alloc hands out plain memory for t_grid_categoryowner; g_new creates it and g_free
// deletes it.
struct grid_state {
    grid_kind kind = grid_kind::image;
    // built means the lists hold the result of a finished base query. closed starts true and drops
    // to false in g_finalize. changed records that collections changed while the browser was open,
    // so that g_close discards the lists then and not under the user's hands.
    bool built = false, closed = true, changed = false;
    std::vector<symbol *> categories, labels;
    std::unordered_set<symbol *> seen;
    object *browser = nullptr;
    object *builtin = nullptr, *builtin_label = nullptr, *slider = nullptr, *minus = nullptr, *plus = nullptr;
    std::string metacondition;
    // These strings own the text whose c_str() is handed out by g_basequery, g_query and g_filter.
    // A returned pointer lasts until the same method runs again on this owner or the owner is
    // freed, so they can't become locals.
    std::string base, query, display, kindcondition;
    t_dictionary *recent = nullptr;
    t_path cachefolder = 0;
    // Video preview.
    symbol *loaded = nullptr;
    object *preview_view = nullptr;
    clipview *reader = nullptr;
    void *qelem = nullptr;
    void *clock = nullptr;
    // Read by video_tick on the scheduler and written on the main thread. Clearing it is what ends
    // the clock: the tick then returns without re-arming itself.
    std::atomic<bool> previewing{false};
    // True while an asynchronous read is under way. matriximage gives no frame during that time,
    // and video_report clears the flag when the movie reports the read.
    std::atomic<bool> readpending{false};
    bool firstframepending = false;
    long previewing_row = -1;
};

// The object header has to stay the first member, since owner_of and the class system cast between
// object pointers and this struct. The fields after it are published as attributes through
// offsetof, so their types must agree with the types given in grid_categoryowner_initclass.
struct t_grid_categoryowner {
    object ob;
    t_atom_long rowheight, detailsheight;
    symbol *key, *classnamespace;
    symbol *label, *description, *omnistring, *prefix, *results_classname;
    char multiselect, hasviewcontrol, detailsimage;
    symbol *kind;
    grid_state *s;
};

int class_index(const object *x) {
    for (int i = 0; i < 3; ++i)
        if (g_classes[i] && object_class(const_cast<object *>(x)) == g_classes[i]) return i;
    return -1;
}

// Returns null for a null object or one of a foreign class, so the public functions at the end can
// take whatever object they are given. All three grid classes pass, not just the video one.
t_grid_categoryowner *owner_of(object *x) {
    return x && class_index(x) >= 0 ? reinterpret_cast<t_grid_categoryowner *>(x) : nullptr;
}

class_settings &settings(t_grid_categoryowner *x) { return g_settings[static_cast<int>(x->s->kind)]; }

// --- Saved results class ---------------------------------------------------------------------

std::string resultsclass_key(const char *classname) { return std::string(classname) + "_resultsclass"; }

// Returns the view class last stored by resultsclass_set under a key such as
// "video_categoryowner_resultsclass". With no preference dictionary or nothing stored, the plain
// "results" view is used.
symbol *saved_resultsclass(const char *classname) {
    symbol *value = nullptr;
    if (t_dictionary *prefs = simpleprefs_dictionary())
        dictionary_getsym(prefs, G(resultsclass_key(classname).c_str()), &value);
    return value && value != G("") ? value : G("results");
}

bool grid_view(const t_grid_categoryowner *x) { return x->results_classname == G("photogrid"); }

// Setter of the results_classname attribute. It updates this owner and the saved preference
// together, so the next owner of the class opens with the same view. Anything but a symbol in the
// first atom is ignored without an error.
t_qor_err resultsclass_set(t_grid_categoryowner *x, object *, long ac, atom *av) {
    if (ac < 1 || !av || atom_gettype(av) != ATOM_SYM) return 0;
    x->results_classname = atom_getsym(av);
    if (t_dictionary *prefs = simpleprefs_dictionary())
        dictionary_appendsym(prefs, G(resultsclass_key(kTables[static_cast<int>(x->s->kind)].classname).c_str()),
                             x->results_classname);
    return 0;
}

// Follows the attribute getter convention: a caller's buffer with room for at least one atom is
// filled in place, otherwise a new one is allocated with sysmem_newptr and belongs to the caller.
t_qor_err getter_long(long value, long *ac, atom **av) {
    if (!*av || *ac < 1) *av = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
    *ac = 1;
    atom_setlong(*av, value);
    return 0;
}

// The height depends on the current view, so it is computed on each read and the stored
// detailsheight field is not consulted: 60 for "photogrid", 100 for the others. detailsimage_get
// switches the picture off in the same way.
t_qor_err detailsheight_get(t_grid_categoryowner *x, object *, long *ac, atom **av) {
    return getter_long(grid_view(x) ? 60 : 100, ac, av);
}

t_qor_err detailsimage_get(t_grid_categoryowner *x, object *, long *ac, atom **av) {
    return getter_long(grid_view(x) ? 0 : 1, ac, av);
}

// --- Statements ----------------------------------------------------------------------------------

void g_kindcondition(t_grid_categoryowner *x, std::string *out) {
    if (!out) return;
    switch (x->s->kind) {
    case grid_kind::video:
        *out = "_kind IS 'moviefile'";
        break;
    case grid_kind::image:
        *out = "( _kind IS 'imagefile' OR _kind IS 'vectorimagefile' )";
        break;
    // metacondition was fixed in g_new from the owner's namespace and starts with its own AND, so
    // it can be appended directly. For the namespace "velk" the text ends in AND (_meta LIKE '%:
    // "velk"%').
    case grid_kind::snippet:
        *out = "_kind IS 'snippetfile' AND _path NOT LIKE 'Yorv:/snippets/%' " + x->s->metacondition;
        break;
    }
}

std::string kindcondition(t_grid_categoryowner *x) {
    std::string text;
    g_kindcondition(x, &text);
    return text;
}

// First step of building the tab lists. The caller gets one statement, for index 0, and null for
// every further index, which also happens once the lists are built. The rows then go to
// g_baseresult and the end of the run to g_finalize.
void g_basequery(t_grid_categoryowner *x, long index, const char **out) {
    if (!out) return;
    *out = nullptr;
    if (index != 0 || x->s->built) return;
    x->s->base = "SELECT DISTINCT _filename, _path, _package FROM _things WHERE _status = '' AND " + kindcondition(x);
    *out = x->s->base.c_str();
}

// Takes one row of the base query; the column numbers follow its SELECT: 0 is the file name, 1 the
// path, 2 the package. The record points into the owner's own lists, so the membership test adds
// to them directly. A row without a file name is passed over.
void g_baseresult(t_grid_categoryowner *x, long index, long, long fields, const char **values) {
    if (index != 0 || !values || fields < 1 || !values[0] || !*values[0]) return;
    grid_state *s = x->s;
    membership_record r;
    r.names = &s->categories;
    r.filename = gensym(values[0]);
    r.labels = &s->labels;
    r.package = fields > 2 && values[2] ? gensym(values[2]) : nullptr;
    r.seen = &s->seen;
    categoryowner_membertest_all(r);
}

void drop_lists(grid_state *s) {
    s->categories.clear();
    s->labels.clear();
    s->seen.clear();
}

// A nonzero flag closes a build: the lists become valid and seen, needed just while rows arrive,
// is emptied. A zero flag on a built owner throws the lists away, after which g_basequery hands
// out its statement again.
void g_finalize(t_grid_categoryowner *x, long flag) {
    grid_state *s = x->s;
    if (flag) {
        s->built = true;
        s->closed = false;
        s->seen.clear();
    } else if (s->built) {
        drop_lists(s);
        s->built = false;
    }
}

void g_filtertab(t_grid_categoryowner *x, t_dictionary **out) {
    if (out) categoryowner_filtertab_list(&x->ob, x->s->labels, out);
}

void g_ouc_dictionary(t_grid_categoryowner *x, long tab, long, t_dictionary **out) {
    if (!out) return;
    *out = categoryowner_tab_dictionary(tab, x->s->categories);
}

void g_query(t_grid_categoryowner *x, symbol *text, t_dictionary *, const char **out) {
    if (!out) return;
    grid_state *s = x->s;
    char *cmd = const_cast<char *>(x->key->name), *ns = const_cast<char *>(x->classnamespace->name);
    // The recent drags are fetched anew with each query because g_filter tests every row of that
    // query against them. Running the filter without a query before it would use the previous
    // list.
    s->recent = nullptr;
    categoryowner_getrecentdrags(&cmd, &ns, &s->recent);
    // The column order is relied on by g_filter: file name, path, package, kind. With the built-in
    // switch off, "AND (_factory != 1)" is added, so the switch takes effect at the next query and
    // needs no rebuilding of the tabs.
    s->query = "SELECT DISTINCT _filename, _path, _package, _kind FROM _things WHERE (_filename IS NOT NULL AND "
               "(_status IS '') AND _kind NOT IN ('folder', 'application')) AND " +
               kindcondition(x) + " " + categoryowner_search_condition(text) + " " +
               (settings(x).builtin_pref ? "" : "AND (_factory != 1)") + " ORDER BY _filename";
    *out = s->query.c_str();
}

void g_filter(t_grid_categoryowner *x, long, long fields, const char **values, t_dictionary *selected,
              const char **display, char *skip, t_dictionary **metadata, symbol **kind) {
    grid_state *s = x->s;
    *skip = 1;
    // The skip flag is already raised at this point, so a row that is too short or has no file
    // name drops out here without further work. It is lowered only after the row has passed the
    // tab test.
    if (!values || fields < 4 || !values[0]) return;
    symbol *file = gensym(values[0]);
    if (!categoryowner_tab_keeps(selected, s->recent, file, values[2])) return;
    *skip = 0;
    s->display = grid_displayname(values[0]);
    *display = s->display.c_str();
    *kind = gensym(values[3] ? values[3] : "");
    // The folder path travels with the result under metadata/path. result_file reads it back from
    // there for details, images, names and the snippet menu, so the two key names must change
    // together. The dictionary is handed to the caller.
    t_dictionary *meta = dictionary_new();
    dictionary_appendstring(meta, G("path"), values[1] ? values[1] : "");
    *metadata = meta;
}

// --- Results, details and drags ------------------------------------------------------------------

// The result's file name and folder path; false when either is missing.
bool result_file(t_dictionary *result, symbol **filename, std::string &path) {
    // The file name may already be set when this returns false, for instance when just the path is
    // missing, so callers must go by the return value. With a null result the output isn't touched
    // at all, which is why they initialise it to null.
    if (!result) return false;
    object *meta = nullptr;
    *filename = nullptr;
    if (dictionary_getsym(result, G("filename"), filename) != 0 || !*filename) return false;
    if (dictionary_getdictionary(result, G("metadata"), &meta) != 0 || !meta) return false;
    const char *p = nullptr;
    symbol *ps = nullptr;
    auto *md = reinterpret_cast<t_dictionary *>(meta);
    // The path is accepted both as a symbol and as a string: g_filter stores a string, but a
    // result dictionary may carry it in either form. It is copied into the caller's std::string,
    // so it doesn't depend on the dictionary afterwards.
    if (dictionary_getsym(md, G("path"), &ps) == 0 && ps)
        p = ps->name;
    else if (dictionary_getstring(md, G("path"), &p) != 0)
        return false;
    if (!p) return false;
    path = p;
    return true;
}

// Asks the browser for a row's result by method name. A null browser or one without "getnthresult"
// gives null, which result_file accepts, so callers can nest the two calls.
t_dictionary *nthresult(object *browser, long row) {
    if (!browser) return nullptr;
    using nth_fn = t_dictionary *(*)(object *, long);
    auto fn = fn_cast<nth_fn>(zgetfn(browser, G("getnthresult")));
    return fn ? fn(browser, row) : nullptr;
}

void g_makedetails(t_grid_categoryowner *, t_dictionary *result, const char **text, char *mustfree) {
    if (mustfree) *mustfree = 0;
    if (!text) return;
    *text = "";
    symbol *file = nullptr;
    if (!result || dictionary_getsym(result, G("filename"), &file) != 0 || !file) return;
    symbol *f = nullptr;
    std::string path;
    // A missing path is not fatal here: the file name was read separately above, so the details
    // text still appears, with the path left blank.
    const bool has_path = result_file(result, &f, path);
    *text = categoryowner_makedetails(file->name, has_path ? path.c_str() : "", "");
}

void supplyimage(t_grid_categoryowner *x, long row, const char *file, t_path path, t_jsurface **out, double *position);

void g_getdetailsimage(t_grid_categoryowner *x, t_dictionary *result, t_jsurface **out) {
    if (!out) return;
    *out = nullptr;
    symbol *file = nullptr;
    std::string folder;
    if (!result_file(result, &file, folder)) return;
    t_path path = 0;
    std::string name;
    if (!result_resolve(folder.c_str(), file->name, path, name)) return;
    double scratch = 0;
    supplyimage(x, 0, name.c_str(), path, out, &scratch);
}

void g_getname(t_grid_categoryowner *, object *browser, long row, symbol *fallback, symbol **out) {
    if (!out) return;
    *out = fallback;
    symbol *file = nullptr;
    std::string folder;
    if (!result_file(nthresult(browser, row), &file, folder)) return;
    // locatefile_extended works on the name buffer in place and may write a longer name into it,
    // hence the private copy with 4096 spare bytes. The zero fill also supplies the terminator
    // that memcpy leaves out.
    std::vector<char> name(std::strlen(file->name) + 4096, 0);
    std::memcpy(name.data(), file->name, std::strlen(file->name));
    t_path found = 0;
    t_fourcc type = 0;
    // A file the search path can find is named by its file name alone. Otherwise the folder is put
    // in front, so a file "a.png" in "Disk:/pics" becomes "Disk:/pics/a.png".
    if (locatefile_extended(name.data(), &found, &type, nullptr, 0) == 0)
        *out = file;
    else
        *out = gensym((folder + "/" + file->name).c_str());
}

// --- Thumbnails ------------------------------------------------------------------------------------

t_jsurface *vector_thumbnail(const char *file, t_path path) {
    // Draws into a fixed 200 by 200 surface with alpha. If the file can't be read as SVG the blank
    // surface is still returned; null means that the surface itself could not be made. The caller
    // owns the result.
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 200, 200);
    if (!surface) return nullptr;
    if (t_jsvg *svg = jsvg_create_from_file(file, path)) {
        if (t_jgraphics *g = jgraphics_create(surface)) {
            jgraphics_draw_jsvg(g, svg, t_rect{0, 0, 200, 200}, 0, 1.0);
            jgraphics_destroy(g);
        }
        jsvg_destroy(svg);
    }
    return surface;
}

t_jsurface *snippet_image(const char *file, t_path path) {
    using getimage_fn = t_jsurface *(*)(const char *, t_path);
    auto fn = kernel::bound_function<getimage_fn>("snippet_getimage");
    return fn ? fn(file, path) : nullptr;
}

void video_supplyimage(t_grid_categoryowner *x, long row, const char *file, t_path path, t_jsurface **out,
                       double *position);

// Common entry for the view's thumbnails and the details picture. The output is cleared first, so
// every failure further down shows as a null image. Row and position matter just to the video
// branch, which may answer with a live frame.
void supplyimage(t_grid_categoryowner *x, long row, const char *file, t_path path, t_jsurface **out,
                 double *position) {
    if (!out) return;
    *out = nullptr;
    if (!file) return;
    switch (x->s->kind) {
    case grid_kind::image:
        *out = std::strstr(file, ".svg") ? vector_thumbnail(file, path)
                                         : jgraphics_image_surface_create_from_file(file, path);
        break;
    case grid_kind::snippet:
        *out = snippet_image(file, path);
        break;
    case grid_kind::video:
        video_supplyimage(x, row, file, path, out, position);
        break;
    }
}

void g_supplyimage(t_grid_categoryowner *x, long row, const char *file, t_path path, t_jsurface **out,
                   double *position) {
    supplyimage(x, row, file, path, out, position);
}

// --- Snippet menu ----------------------------------------------------------------------------------

void g_getcontextmenu(t_grid_categoryowner *, object *browser, long row, long *count, symbol ***items) {
    // Offers a single entry. The array comes from sysmem_newptr and passes to the caller, while
    // the text is a symbol and needs no freeing. A row without a result still yields the entry,
    // with a blank name.
    if (!count || !items) return;
    symbol *name = G("");
    if (t_dictionary *result = nthresult(browser, row)) dictionary_getsym(result, G("displayname"), &name);
    char text[1024];
    std::snprintf(text, sizeof text, gensym_tr("Remove %s")->name, name ? name->name : "");
    *items = reinterpret_cast<symbol **>(sysmem_newptr(sizeof(symbol *)));
    (*items)[0] = gensym(text);
    *count = 1;
}

// Whether the snippet's folder is one the user may not change: the
// application's, a package's, anything outside the user's own snippets.
bool snippet_readonly(t_path folder) {
    const auto &readonly = search_services_get().snippet_pathisreadonly;
    // When the service is not installed the folder counts as read-only, so g_contextmenu then
    // refuses to delete rather than deleting without the check.
    return readonly ? readonly(folder) : true;
}

void g_contextmenu(t_grid_categoryowner *, object *browser, long row, long) {
    symbol *file = nullptr;
    std::string folder;
    if (!result_file(nthresult(browser, row), &file, folder)) return;
    t_path path = 0;
    std::string name;
    if (!result_resolve(folder.c_str(), file->name, path, name)) return;
    // Tested before the question is asked, so that the user is never asked to confirm a deletion
    // that would be refused.
    if (snippet_readonly(path)) {
        object_error(nullptr, "can't remove the snippet %s: it is read-only", file->name);
        return;
    }
    char question[1024];
    std::snprintf(question, sizeof question, gensym_tr("Remove the snippet \"%s\"?")->name, file->name);
    // Nothing but an answer of 1 goes on to the deletion; every other return leaves the file
    // alone.
    if (advise_explain(question, gensym_tr("The snippet file is deleted.")->name, gensym_tr("Remove")->name,
                       nullptr, gensym_tr("Cancel")->name) != 1)
        return;
    if (path_deletefile(name.c_str(), path) != 0) object_error(nullptr, "can't remove the snippet %s", file->name);
}

// --- Options and notifications ---------------------------------------------------------------------

void send_set_long(object *box, long n) {
    if (!box) return;
    atom a;
    atom_setlong(&a, n);
    typedmess(box, G("set"), 1, &a);
}

void send_set_float(object *box, double v) {
    if (!box) return;
    atom a;
    atom_setfloat(&a, v);
    typedmess(box, G("set"), 1, &a);
}

// Lets the shared helpers create the controls and store them in the state, then sends each its
// current value with "set". The browser is remembered here because g_notify needs it to refresh
// tabs, query and grid size.
void g_option_layout(t_grid_categoryowner *x, object *browser, object *patcher, object *, browser_rect *band) {
    grid_state *s = x->s;
    if (!band) return;
    s->browser = browser;
    categoryowner_layout_builtin_checkbox(&x->ob, patcher, *band, &s->builtin, &s->builtin_label);
    send_set_long(s->builtin, settings(x).builtin_pref);
    categoryowner_layout_size_slider(&x->ob, grid_view(x) ? 1 : 0, patcher, *band, &s->slider, &s->minus, &s->plus);
    send_set_float(s->slider, settings(x).size);
}

object *inner_of(object *box) { return box ? jbox_getobject(reinterpret_cast<t_jbox *>(box)) : nullptr; }
// A notification may come from the box or from the object inside it, so both are taken as the same
// control. A null box never matches, even if the sender is null too.
bool is_box(object *sender, object *box) { return box && (sender == box || sender == inner_of(box)); }

// Called from both g_close and g_free. Each pointer is set to null once its box is gone, so the
// second call finds nothing to do.
void free_options(t_grid_categoryowner *x) {
    grid_state *s = x->s;
    for (object **box : {&s->builtin, &s->builtin_label, &s->slider, &s->minus, &s->plus}) {
        if (!*box) continue;
        // Detach before deleting: this owner should no longer be registered with a control that is
        // about to go away. The box and its inner object are separate registrations, and when
        // there is no inner object the box is detached in its place.
        object_detach_byptr(&x->ob, inner_of(*box) ? inner_of(*box) : *box);
        object_detach_byptr(&x->ob, *box);
        // A box that sits in a patcher must be deleted through the patcher so that it leaves the
        // patcher's own list as well. object_free is for a box without a patcher.
        if (object *patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(*box)))
            jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(*box));
        else
            object_free(*box);
        *box = nullptr;
    }
}

void video_report(t_grid_categoryowner *x, object *sender);

void g_notify(t_grid_categoryowner *x, symbol *, symbol *msg, object *sender, void *data) {
    grid_state *s = x->s;
    // Collection changes are recognised by the sender's class, ahead of any message name. While
    // the browser is open the lists are merely marked stale for g_close; when it is closed they
    // are dropped at once, so the next base query rebuilds them.
    if (sender && data && object_classname(sender) == G("collectionmanager")) {
        categoryowner_collections_changed();
        if (!s->closed) {
            s->changed = true;
        } else if (s->built) {
            drop_lists(s);
            s->built = false;
        }
        return;
    }
    // The movie announces its messages this way. video_report checks that the sender is really
    // this owner's movie and looks for the end of an asynchronous read.
    if (msg == G("typedmess") && data) {
        video_report(x, sender);
        return;
    }
    if (msg != G("modified")) return;
    std::vector<double> v;
    if (is_box(sender, s->builtin)) {
        if (!categoryowner_boxvalue(inner_of(s->builtin) ? inner_of(s->builtin) : s->builtin, v)) return;
        const char on = v[0] != 0;
        // Leaves early when the value hasn't changed, which avoids a needless preference write and
        // query if the control notifies without a real change.
        if (on == settings(x).builtin_pref) return;
        // The setting must be stored before the browser is told to query, because g_query reads it
        // to decide whether built-in files are shown. Tabs are refreshed ahead of the results.
        settings(x).builtin_pref = on;
        preferences_setchar(kTables[static_cast<int>(s->kind)].preference, on);
        if (s->browser) {
            object_method(s->browser, G("updatefiltertabs"));
            object_method(s->browser, G("sendquery"));
        }
        return;
    }
    if (is_box(sender, s->slider)) {
        if (!categoryowner_boxvalue(inner_of(s->slider) ? inner_of(s->slider) : s->slider, v)) return;
        settings(x).size = v[0];
        using size_fn = void (*)(object *, double);
        if (s->browser)
            if (auto fn = fn_cast<size_fn>(zgetfn(s->browser, G("setgridsize")))) fn(s->browser, v[0]);
    }
}

void video_stop(t_grid_categoryowner *x);

// The preview is stopped first, then stale lists are dropped. A collection change that arrived
// while open is settled here, and one arriving after closed is set takes the immediate path in
// g_notify.
void g_close(t_grid_categoryowner *x) {
    grid_state *s = x->s;
    if (s->kind == grid_kind::video) video_stop(x);
    s->closed = true;
    if (s->changed) {
        if (s->built) {
            drop_lists(s);
            s->built = false;
        }
        s->changed = false;
    }
    free_options(x);
}

// --- Video preview -------------------------------------------------------------------------------

object *movie_inner(clipview *r) { return r ? (r->inner ? r->inner : r->movie) : nullptr; }

void movie_message(clipview *r, const char *selector, long ac = 0, atom *av = nullptr) {
    if (r && r->movie) typedmess(r->movie, G(selector), ac, av);
}

// Makes the movie reader. If the movie class is unavailable the reader still exists but its movie
// stays null, so users of it test r->movie as well as r.
clipview *clipview_new() {
    auto *r = new (std::nothrow) clipview;
    if (!r) return nullptr;
    atom args[2];
    long ac = 0;
    using packagepath_fn = t_path (*)(const char *);
    if (auto fn = kernel::bound_function<packagepath_fn>("packages_getpackagepath"); fn && fn("KINORO")) {
        // When the package lookup succeeds, the movie is created with "@engine kinoro" as its
        // arguments; otherwise ac stays 0 and the movie picks its default engine.
        atom_setsym(args, G("@engine"));
        atom_setsym(args + 1, G("kinoro"));
        ac = 2;
    }
    if (class_findbyname(G("box"), G("brz.movie"), nullptr))
        r->movie = static_cast<object *>(object_new_typed(G("box"), G("brz.movie"), ac, args));
    r->outname = symbol_unique();
    if (r->movie) {
        // The output gets a unique name first, because the matrix is then looked up under that
        // very name. Texture output is switched off along with autostart and looping, since
        // clipview_previewimage reads its frames from the matrix.
        object_attr_setsym(r->movie, G("out_name"), r->outname);
        for (const char *name : {"autostart", "loop", "vol", "output_texture"})
            object_attr_setlong(r->movie, G(name), 0);
        r->matrix = static_cast<object *>(object_findregistered(G("brizel"), r->outname));
    }
    return r;
}

void clipview_free(t_grid_categoryowner *x, clipview *r) {
    if (!r) return;
    // The owner has to detach while the movie still exists, so this precedes object_free.
    if (object *inner = movie_inner(r)) object_detach_byptr(&x->ob, inner);
    if (r->movie) object_free(r->movie);
    delete r;
}

// Loads a file, returning 0 on success and -1 on failure. In the asynchronous case 0 just means
// that the request was sent: the movie's size isn't known yet, so the output is fixed at 160 by
// 120 beforehand.
long clipview_readfile(clipview *r, const char *file, bool async) {
    if (!r || !r->movie) return -1;
    atom a[2];
    r->stopped = false;
    if (async) {
        object_attr_setlong(r->movie, G("adapt"), 0);
        const t_atom_long dim[2] = {160, 120};
        object_attr_setlong_array(r->movie, G("dim"), 2, dim);
        atom_setsym(a, G(file));
        movie_message(r, "asyncread", 1, a);
        return 0;
    }
    movie_message(r, "dispose");
    object_attr_setlong(r->movie, G("adapt"), 1);
    atom_setsym(a, G(file));
    movie_message(r, "read", 1, a);
    // The read message reports no result of its own, so a duration of 0 is taken as the sign that
    // nothing was loaded.
    if (object_attr_getfloat(r->movie, G("duration")) == 0) return -1;
    t_atom_long moviedim[2] = {0, 0};
    object_attr_getlong_array(r->movie, G("movie_dim"), 2, moviedim);
    const clip_dim d = video_clip_dim(static_cast<long>(moviedim[0]), static_cast<long>(moviedim[1]), r->clip);
    // Scales down large movies for the preview. A 1920 by 1080 movie with clip 120 is set to 213
    // by 120; adapt is turned off first so that the movie keeps to the given size. A movie that
    // needs no scaling keeps adapt on.
    if (d.w != moviedim[0] || d.h != moviedim[1]) {
        object_attr_setlong(r->movie, G("adapt"), 0);
        const t_atom_long dim[2] = {d.w, d.h};
        object_attr_setlong_array(r->movie, G("dim"), 2, dim);
    }
    return 0;
}

t_jsurface *clipview_readframe(clipview *r, const char *file) {
    object *inner = movie_inner(r);
    if (!inner || !zgetfn(inner, G("frameasjsurface"))) return nullptr;
    atom a[4], rv;
    atom_setsym(a, G(file));
    atom_setfloat(a + 1, 0.2);
    atom_setlong(a + 2, 160);
    atom_setlong(a + 3, 120);
    // Preset to a null object, so a method that succeeds without filling in the result gives a
    // null surface and not an uninitialised pointer.
    atom_setobj(&rv, nullptr);
    if (object_method_typed(inner, G("frameasjsurface"), 4, a, &rv) != 0) return nullptr;
    return atom_gettype(&rv) == ATOM_OBJ ? static_cast<t_jsurface *>(static_cast<void *>(atom_getobj(&rv))) : nullptr;
}

t_jsurface *clipview_previewimage(clipview *r, double *position) {
    if (!r || !r->movie || !r->matrix) return nullptr;
    // The movie has to write its current frame into the named matrix before the matrix is asked
    // for an image; in the other order the surface would show an older frame.
    movie_message(r, "outputmatrix");
    t_jsurface *surface = nullptr;
    using image_fn = t_jsurface *(*)(object *);
    if (auto fn = fn_cast<image_fn>(zgetfn(r->matrix, G("get_image_surface")))) surface = fn(r->matrix);
    if (position) *position = object_attr_getfloat(r->movie, G("position"));
    return surface;
}

void video_tick(t_grid_categoryowner *x) {
    grid_state *s = x->s;
    // Each tick sets the qelem and schedules the next one 33 ms later, about 30 frames a second.
    // Once previewing is false the chain ends by itself, and g_playpreview starts a new one.
    if (!s->previewing.load()) return;
    qelem_set(s->qelem);
    clock_fdelay(s->clock, 33);
}

void video_qfn(t_grid_categoryowner *x) {
    grid_state *s = x->s;
    // Checked again here because the preview may have been stopped between the tick that set the
    // qelem and this call.
    if (!s->previewing.load() || !s->preview_view) return;
    if (zgetfn(s->preview_view, G("refreshpreview"))) object_method(s->preview_view, G("refreshpreview"));
}

void set_readpending(object *view, long on) {
    if (view) object_attr_setlong(view, G("readpending"), on);
}

t_jsurface *matriximage(t_grid_categoryowner *x, double *position) {
    grid_state *s = x->s;
    if (position) *position = 0;
    if (!s->previewing.load()) return nullptr;
    // This test must come before the one for a finished movie. A movie still being read isn't
    // playing yet, and the next test would take that for the end and cancel the preview.
    if (s->readpending.load()) return nullptr;
    clipview *r = s->reader;
    // Not playing and not stopped on purpose means that the movie has run out. Clearing previewing
    // also ends the clock, since video_tick no longer re-arms.
    if (r && r->movie && !r->stopped && object_attr_getlong(r->movie, G("movie_isplaying")) == 0) {
        s->previewing = false;
        return nullptr;
    }
    t_jsurface *surface = clipview_previewimage(r, position);
    // The first real frame after an asynchronous read takes the view out of its waiting state. The
    // end of the read alone doesn't, so the view keeps waiting until there is a picture to show.
    if (surface && s->firstframepending) {
        s->firstframepending = false;
        set_readpending(s->preview_view, 0);
    }
    return surface;
}

// Tries three sources in turn: the live frame if this row is being previewed, the cached
// thumbnail, and finally a frame decoded from the movie, which is then added to the cache. A
// failure leaves the output null.
void video_supplyimage(t_grid_categoryowner *x, long row, const char *file, t_path path, t_jsurface **out,
                       double *position) {
    grid_state *s = x->s;
    if (position) *position = 0;
    if (row == s->previewing_row && s->previewing.load()) {
        *out = matriximage(x, position);
        return;
    }
    char full[4096] = {};
    if (path_toabsolutesystempath(path, file, full) != 0) return;
    std::error_code err;
    const std::filesystem::path movie(full);
    const auto size = std::filesystem::file_size(movie, err);
    const auto when = std::filesystem::last_write_time(movie, err);
    const int64_t modified =
        err ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Size and modification time go into the name, so an edited movie gets a new cache entry and
    // its old thumbnail is no longer found. There is no other invalidation.
    const std::string cached = video_thumbnail_name(full, err ? -1 : static_cast<int64_t>(size), modified);
    if (s->cachefolder) {
        if (t_jsurface *thumb = jgraphics_image_surface_create_referenced(cached.c_str(), s->cachefolder)) {
            using usefile_fn = void (*)(const char *, t_path, const char *);
            if (auto use = kernel::bound_function<usefile_fn>("qorcache_usefile")) use(cached.c_str(), path, file);
            *out = thumb;
            return;
        }
    }
    t_jsurface *frame = clipview_readframe(s->reader, file);
    if (!frame) return;
    if (s->cachefolder) {
        // Written beside and renamed over, so that a reader never sees half a file.
        const std::string partial = cached + ".part";
        char written[4096] = {};
        if (jgraphics_image_surface_writejpeg(frame, partial.c_str(), s->cachefolder) == 0 &&
            path_toabsolutesystempath(s->cachefolder, partial.c_str(), written) == 0) {
            const std::filesystem::path from(written);
            // Both names lie in the cache folder, so the rename replaces the target in one step.
            // If it fails, the partial file is removed; the caller gets the decoded frame either
            // way, as caching is merely a saving for later.
            std::filesystem::rename(from, from.parent_path() / cached, err);
            if (err) std::filesystem::remove(from, err);
        }
    }
    *out = frame;
}

void g_results_customize(t_grid_categoryowner *x, object *view) {
    grid_state *s = x->s;
    // The reader is made once, at the first customised view, and reused for later ones. Attaching
    // to the movie is what brings its messages to g_notify. Until this has run, g_imagedimensions
    // does nothing and g_playpreview can't start.
    if (!s->reader) {
        s->reader = clipview_new();
        if (object *inner = movie_inner(s->reader)) object_attach_byptr_register(&x->ob, inner, G("box"));
    }
    if (!view) return;
    object_attr_setlong(view, G("itemsize"), 120);
    object_attr_setobj(view, G("imagesupplier"), &x->ob);
    object_attr_setlong(view, G("canpreview"), 1);
}

// The new width applies to the next file read; a movie already loaded keeps the size it was given.
void g_imagedimensions(t_grid_categoryowner *x, long w, long) {
    if (x->s->reader) x->s->reader->clip = w;
}

// Starts or stops the preview of a row. Stopping leaves the movie loaded and marks it as stopped,
// so starting the same file again resumes where it was. A different file is read anew, and loaded
// is updated only after the read was accepted.
void g_playpreview(t_grid_categoryowner *x, object *view, long row, const char *file, t_path, char on) {
    grid_state *s = x->s;
    clipview *r = s->reader;
    s->preview_view = view;
    s->previewing_row = row;
    s->previewing = on != 0;
    symbol *f = gensym(file ? file : "");
    if (!on) {
        if (f == s->loaded && r) {
            movie_message(r, "stop");
            r->stopped = true;
        }
        return;
    }
    if (!r || !r->movie) {
        s->previewing = false;
        return;
    }
    if (f == s->loaded) {
        // The same file, not stopped by hand and no longer playing, has reached its end, so it is
        // rewound. After a deliberate stop the time is left alone.
        if (!r->stopped && object_attr_getlong(r->movie, G("movie_isplaying")) == 0)
            object_attr_setlong(r->movie, G("time"), 0);
    } else {
        // With the "avf" engine the file is read asynchronously; the others are read before this
        // method goes on. The pending flags are first cleared so that a read left over from the
        // previous file can't hold up this one.
        const bool async = object_attr_getsym(r->movie, G("engine")) == G("avf");
        s->readpending = false;
        s->firstframepending = false;
        set_readpending(view, 0);
        if (clipview_readfile(r, f->name, async) != 0) {
            s->previewing = false;
            return;
        }
        if (async) {
            s->readpending = true;
            s->firstframepending = true;
            set_readpending(view, 1);
        }
        s->loaded = f;
    }
    movie_message(r, "start");
    r->stopped = false;
    // Fires the first tick without delay; from then on video_tick keeps itself going.
    clock_fdelay(s->clock, 0);
}

void video_report(t_grid_categoryowner *x, object *sender) {
    grid_state *s = x->s;
    if (!sender || sender != movie_inner(s->reader)) return;
    long ac = 0;
    atom *av = nullptr;
    if (object_getvalueof(sender, &ac, &av) != 0) return;
    // The value is expected as a list starting with the symbol "read" and with a nonzero third
    // atom on success. The length is tested first, as the third atom is read. A failed read leaves
    // readpending up, so no frame is asked for.
    if (ac > 2 && atom_gettype(av) == ATOM_SYM && atom_getsym(av) == G("read") && atom_getlong(av + 2) != 0 &&
        s->preview_view)
        s->readpending = false;
    if (av) sysmem_freeptr(av);
}

// Returns the preview to its initial state. Forgetting loaded is essential: the movie has been
// disposed, and g_playpreview would otherwise take the same file as still loaded. The clock is
// unset before the qelem, because a tick sets the qelem.
void video_stop(t_grid_categoryowner *x) {
    grid_state *s = x->s;
    if (s->reader) {
        movie_message(s->reader, "stop");
        movie_message(s->reader, "dispose");
        s->reader->stopped = false;
    }
    s->previewing_row = -1;
    s->previewing = false;
    s->readpending = false;
    s->firstframepending = false;
    s->loaded = nullptr;
    if (s->clock) clock_unset(s->clock);
    if (s->qelem) qelem_unset(s->qelem);
}

// --- Life ------------------------------------------------------------------------------------------

t_path cache_folder() {
    using cache_fn = t_path (*)(void);
    auto fn = kernel::bound_function<cache_fn>("qorcache_getpath");
    return fn ? fn() : 0;
}

std::string meta_for(symbol *ns) { return grid_snippet_metacondition(ns); }

// Builds an owner for the class whose key matches; an unknown key or an unregistered class gives
// null. The kind is set in the state right away, since settings() and the branches below depend on
// it.
void *g_new(symbol *key, symbol *classnamespace) {
    int which = -1;
    for (int i = 0; i < 3; ++i)
        if (key == G(kTables[i].key)) which = i;
    if (which < 0 || !g_classes[which]) return nullptr;
    auto *x = static_cast<t_grid_categoryowner *>(object_alloc(g_classes[which]));
    if (!x) return nullptr;
    const class_table &t = kTables[which];
    x->s = new grid_state;
    x->s->kind = static_cast<grid_kind>(which);
    x->key = key;
    x->classnamespace = classnamespace ? classnamespace : G("box");
    x->label = gensym_tr(t.label);
    x->description = gensym_tr(t.description);
    x->omnistring = G(t.omnistring);
    x->kind = G(t.kind);
    if (x->s->kind == grid_kind::snippet) x->s->metacondition = meta_for(x->classnamespace);
    // Just video owners get a qelem and a clock, so video_stop and g_free test both pointers
    // before using them.
    if (x->s->kind == grid_kind::video) {
        x->s->qelem = qelem_new(x, as_method(video_qfn));
        x->s->clock = clock_new(x, as_method(video_tick));
    }
    x->results_classname = saved_resultsclass(t.classname);
    x->rowheight = 20;
    x->detailsheight = 60;
    x->detailsimage = 1;
    x->prefix = G("");
    x->multiselect = 1;
    x->hasviewcontrol = 1;
    x->s->cachefolder = cache_folder();
    // A symbol's binding can be anything, so it is checked before use. Attaching makes collection
    // changes arrive in g_notify; without a manager the owner works but isn't told of them.
    if (auto *manager = static_cast<object *>(G("##collectionmanager##")->binding);
        manager && kernel::could_be_object(manager))
        object_attach_byptr(x, manager);
    return x;
}

void g_free(t_grid_categoryowner *x) {
    grid_state *s = x->s;
    if (!s) return;
    if (auto *manager = static_cast<object *>(G("##collectionmanager##")->binding);
        manager && kernel::could_be_object(manager))
        object_detach_byptr(x, manager);
    free_options(x);
    // The clock goes before the qelem because its tick sets the qelem. The reader follows, and the
    // state comes last, since all the steps above read their pointers from it.
    if (s->clock) {
        clock_unset(s->clock);
        object_free(static_cast<object *>(s->clock));
    }
    if (s->qelem) qelem_free(s->qelem);
    clipview_free(x, s->reader);
    delete s;
    x->s = nullptr;
}

object *grid_creator(symbol *key, symbol *classnamespace) { return static_cast<object *>(g_new(key, classnamespace)); }

void pref_changed(int which, long value) { g_settings[which].builtin_pref = value != 0; }
void pref_video(object *, long value) { pref_changed(0, value); }
void pref_image(object *, long value) { pref_changed(1, value); }
void pref_snippet(object *, long value) { pref_changed(2, value); }

// Storage handed to the preference system by address in grid_categoryowner_initclass, so it must
// outlive the options. Code that builds queries reads g_settings, which pref_changed and
// grid_category_restart keep supplied.
char g_saved_pref[3] = {1, 1, 1};

}  // namespace grid_owner_detail

namespace god = grid_owner_detail;

// Cuts the name at its last dot: "take.two.mov" becomes "take.two". A name without a dot is kept
// whole, one whose only dot comes first becomes empty, and null gives an empty string.
std::string grid_displayname(const char *filename) {
    if (!filename) return {};
    const char *dot = std::strrchr(filename, '.');
    return dot ? std::string(filename, static_cast<size_t>(dot - filename)) : std::string(filename);
}

// Each condition begins with AND and ends with a space, so that g_kindcondition can append it and
// further text can follow. An unlisted namespace, "box" among them, selects snippets without
// metadata.
std::string grid_snippet_metacondition(symbol *ns) {
    if (ns == gensym("dsp.tresk")) return "AND (_meta LIKE '%: \"treskaudio\"%') ";
    if (ns == gensym("brz.tresk")) return "AND (_meta LIKE '%: \"treskbrizel\"%') ";
    if (ns == gensym("velk")) return "AND (_meta LIKE '%: \"velk\"%') ";
    return "AND (_meta IS NULL) ";
}

std::string video_thumbnail_name(const char *fullpath, int64_t size, int64_t modified) {
    // The line breaks keep the parts apart. Without them a path ending in "a1" with size 23 and
    // one ending in "a12" with size 3 would both run together as "a123" and could share a
    // thumbnail.
    const std::string key = std::string(fullpath ? fullpath : "") + "\n" + std::to_string(size) + "\n" +
                            std::to_string(modified);
    // Two 64-bit FNV-1a hashes of different bases: 128 bits of name.
    auto fnv = [&key](uint64_t h) {
        for (unsigned char c : key) {
            h ^= c;
            h *= 1099511628211ull;
        }
        return h;
    };
    char name[48];
    // Zero padding makes every name 32 hexadecimal digits plus ".jpg", 36 characters, which fits
    // the buffer of 48.
    std::snprintf(name, sizeof name, "%016llx%016llx.jpg", static_cast<unsigned long long>(fnv(14695981039346656037ull)),
                  static_cast<unsigned long long>(fnv(0x9e3779b97f4a7c15ull)));
    return name;
}

// Scales down only if both sides exceed clip, and then brings the shorter side to clip. With clip
// 120, 1080 by 1920 becomes 120 by 213, while 640 by 100 stays as it is. Fractions are cut off.
clip_dim video_clip_dim(long w, long h, long clip) {
    clip_dim d{w, h};
    if (w > clip && h > clip) {
        const double aspect = h ? static_cast<double>(w) / static_cast<double>(h) : 1.0;
        if (aspect > 1)
            d = {static_cast<long>(aspect * clip), clip};
        else
            d = {clip, static_cast<long>(clip / aspect)};
    }
    return d;
}

// Puts the shared settings back to what a new session starts with: the default thumbnail size,
// which is not saved, and the built-in switch from its saved value.
void grid_category_restart() {
    for (int i = 0; i < 3; ++i) {
        god::g_settings[i].size = 0.55;
        god::g_settings[i].builtin_pref = god::g_saved_pref[i];
    }
}

// Copies the owner's state into a plain view; an object of another class gives the default view.
// The object pointers in it are borrowed and may go stale once the owner closes or is freed.
grid_owner_view grid_categoryowner_state(object *owner) {
    grid_owner_view v;
    god::t_grid_categoryowner *x = god::owner_of(owner);
    if (!x) return v;
    god::grid_state *s = x->s;
    v.built = s->built;
    v.closed = s->closed;
    v.changed = s->changed;
    v.builtin = god::settings(x).builtin_pref != 0;
    v.size = god::settings(x).size;
    v.builtin_box = s->builtin;
    v.slider = s->slider;
    v.browser = s->browser;
    v.loaded = s->loaded;
    v.preview_view = s->preview_view;
    v.movie = s->reader ? s->reader->movie : nullptr;
    v.previewing_row = s->previewing_row;
    v.clip = s->reader ? s->reader->clip : 0;
    v.previewing = s->previewing.load();
    v.readpending = s->readpending.load();
    v.firstframepending = s->firstframepending;
    v.stopped = s->reader && s->reader->stopped;
    v.cachefolder = s->cachefolder;
    return v;
}

// Runs the tick's body directly, without waiting for the scheduler. An image or snippet owner is
// accepted but nothing happens, because previewing is never set for it and the null clock and
// qelem are not reached.
void video_categoryowner_tick(object *owner) {
    if (god::t_grid_categoryowner *x = god::owner_of(owner)) god::video_tick(x);
}

void video_categoryowner_refresh(object *owner) {
    if (god::t_grid_categoryowner *x = god::owner_of(owner)) god::video_qfn(x);
}

}  // namespace qor::content

extern "C" void grid_categoryowner_initclass(void) {
    namespace gd = qor::content::grid_owner_detail;
    using gd::G;
    for (int which = 0; which < 3; ++which) {
        // A class already registered is passed over, so the function may be called repeatedly. If
        // class_new fails for one kind, the loop carries on with the others and that kind remains
        // unavailable.
        if (gd::g_classes[which]) continue;
        const gd::class_table &t = gd::kTables[which];
        qorclass *c = class_new(t.classname, as_method(gd::g_new), as_method(gd::g_free),
                                static_cast<long>(sizeof(gd::t_grid_categoryowner)), nullptr, ARG_SYM, ARG_SYM, 0);
        if (!c) continue;
        struct row {
            const char *name;
            method m;
        };
        // as_method erases the signatures, so the compiler can't check these functions against the
        // way they are called. A changed parameter list has to be matched by hand wherever the
        // message is sent.
        const row common[] = {
            {"filtertab", as_method(gd::g_filtertab)},
            {"ouc_dictionary", as_method(gd::g_ouc_dictionary)},
            {"basequery", as_method(gd::g_basequery)},
            {"baseresult", as_method(gd::g_baseresult)},
            {"finalize", as_method(gd::g_finalize)},
            {"query", as_method(gd::g_query)},
            {"filter", as_method(gd::g_filter)},
            {"close", as_method(gd::g_close)},
            {"option_layout", as_method(gd::g_option_layout)},
            {"notify", as_method(gd::g_notify)},
            {"makedetails", as_method(gd::g_makedetails)},
            {"getdetailsimage", as_method(gd::g_getdetailsimage)},
            {"getname", as_method(gd::g_getname)},
            {"kindcondition", as_method(gd::g_kindcondition)},
            {"supplyimage", as_method(gd::g_supplyimage)},
        };
        for (const row &r : common) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
        // Preview methods exist on the video class alone and the context menu on the snippet class
        // alone. Handlers such as g_playpreview rely on this, as other kinds have no clock to
        // start.
        if (which == 0) {
            class_addmethod(c, as_method(gd::g_results_customize), "results_customize", ARG_DIRECT, 0);
            class_addmethod(c, as_method(gd::g_imagedimensions), "imagedimensions", ARG_DIRECT, 0);
            class_addmethod(c, as_method(gd::g_playpreview), "playpreview", ARG_DIRECT, 0);
        } else if (which == 2) {
            class_addmethod(c, as_method(gd::g_getcontextmenu), "getcontextmenu", ARG_DIRECT, 0);
            class_addmethod(c, as_method(gd::g_contextmenu), "contextmenu", ARG_DIRECT, 0);
        }
        using T = gd::t_grid_categoryowner;
        class_addattr(c, attr_offset_new("rowheight", G("long"), 0, nullptr, nullptr, offsetof(T, rowheight)));
        class_addattr(c, attr_offset_new("detailsheight", G("long"), 0, as_method(gd::detailsheight_get), nullptr,
                                         offsetof(T, detailsheight)));
        class_addattr(c, attr_offset_new("detailsimage", G("char"), 0, as_method(gd::detailsimage_get), nullptr,
                                         offsetof(T, detailsimage)));
        // These fields all hold symbol pointers, so one loop registers them. Another field may
        // join the list only if it is a symbol too, because the type name is the same for every
        // entry.
        for (auto [name, offset] : {std::pair{"label", offsetof(T, label)},
                                    std::pair{"description", offsetof(T, description)},
                                    std::pair{"omnistring", offsetof(T, omnistring)},
                                    std::pair{"prefix", offsetof(T, prefix)}, std::pair{"kind", offsetof(T, kind)}})
            class_addattr(c, attr_offset_new(name, G("symbol"), 0, nullptr, nullptr, static_cast<long>(offset)));
        class_addattr(c, attr_offset_new("results_classname", G("symbol"), 0, nullptr, as_method(gd::resultsclass_set),
                                         offsetof(T, results_classname)));
        class_addattr(c, attr_offset_new("multiselect", G("char"), 0, nullptr, nullptr, offsetof(T, multiselect)));
        class_addattr(c, attr_offset_new("hasviewcontrol", G("char"), 0, nullptr, nullptr, offsetof(T, hasviewcontrol)));
        class_register(G("nobox"), c);
        // Recorded before the creator is added, since g_new looks the class up here and returns
        // null while the entry is empty.
        gd::g_classes[which] = c;
        qor::content::categoryowner_addcreator(G(t.key), gd::grid_creator);
        if (auto add = qor::content::patcherbrowser_barcalls().addcommand) add(G(t.key));
        const method changed[3] = {as_method(gd::pref_video), as_method(gd::pref_image), as_method(gd::pref_snippet)};
        preferences_defineoption(t.preference, t.preference_label, "interface", &gd::g_saved_pref[which],
                                 changed[which], 1);
        // Copied after the option has been defined, so the working setting takes whatever value
        // g_saved_pref holds by then. Later changes come through the pref_ callbacks.
        gd::g_settings[which].builtin_pref = gd::g_saved_pref[which];
    }
}
