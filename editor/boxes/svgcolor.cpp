// "svgcolor": an SVG image shown as a button in every view of the box, with
// colours of the image replaced by state: the global pairs always, then the
// pairs of the first state that has any (mouse down, mouse over, on, off).
// Images are found along the search path by file name and cached.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "editor/boxes/box_component.h"
#include "editor/boxes/drag_out.h"
#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "editor/boxes/svg_button_component.h"
#include "graphics/svg_images.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

// The position of a table is its meaning: kTableNames, the template arguments of remap_get and
// remap_set, and the indexes in getAndApplyRemaps all count on this order. Moving or inserting a
// table means changing all of them together.
constexpr int kTables = 5;  // global, mouse over, mouse down, on, off
constexpr int kPairs = 8;

// Parallel arrays: from[i] is replaced by to[i], and only the first `count` entries mean anything.
// Clearing just zeroes the count and leaves old colours behind, so check the count before reading
// an entry.
struct remap_table {
    t_jrgba from[kPairs];
    t_jrgba to[kPairs];
    t_atom_long count;
};

// Starts with the t_jbox, so that an object pointer and a t_svgcolor pointer can be cast to each
// other. The memory comes from object_alloc, which is why the map is held by pointer and made and
// deleted by hand.
struct t_svgcolor {
    t_jbox box;
    // The button of each view that shows the box (the box components own them).
    std::unordered_map<object *, juce::Component::SafePointer<SvgButtonComponent>> *views;
    symbol *filename;
    symbol *dataname;
    t_atom_long dataindex;
    // The state last given by "int", and the one a new view's button starts with. A button in
    // toggle mode flips its own copy, not this one.
    t_atom_long state;
    char togglemode;
    char draggable;
    char freesize;
    char visible;
    remap_table tables[kTables];
    t_atom_long bordersize;
    t_dictionary *kept;
    symbol *dragrole;
    char drawcontentarea;
    symbol *annotation_name;
    // Holds a retained reference, released when another dictionary takes its place or the box is
    // freed.
    t_dictionary *held;  // the registered dictionary "dictionary" named
    t_atom_long pulsating;
};

namespace {

symbol *S(const char *s) { return gensym(s); }

qorclass *g_svgcolor_class = nullptr;

const char *const kTableNames[kTables] = {"remap_global", "remap_mouseover", "remap_mousedown", "remap_on",
                                          "remap_off"};

// Symbols are interned, so comparing pointers compares names. Gives -1 for a name that is no
// table, which callers must test before indexing.
int table_of(symbol *s) {
    for (int i = 0; i < kTables; ++i)
        if (s == S(kTableNames[i])) return i;
    return -1;
}

// Exact comparison, alpha included: two colours that differ only in alpha are different sources
// and take up two pairs.
bool same(const t_jrgba &a, const t_jrgba &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Calls f on the button of each view that still has one. A SafePointer turns null when its
// component is deleted, so an entry may outlive its button and is skipped. f must not add or erase
// views, as that would disturb the running iteration.
template <typename F>
void each_button(t_svgcolor *x, F &&f) {
    if (!x->views) return;
    for (auto &entry : *x->views)
        if (SvgButtonComponent *b = entry.second.getComponent()) f(*b);
}

void repaint_buttons(t_svgcolor *x) {
    each_button(x, [](SvgButtonComponent &b) { b.repaint(); });
    jbox_redraw(&x->box);
}

// Keeps each source colour at most once in a table: a known source gets the new replacement in
// place, a new one is appended. Adding red to blue and then red to green leaves one pair, red to
// green.
void add_pair(t_svgcolor *x, int table, const t_jrgba &from, const t_jrgba &to) {
    remap_table &t = x->tables[table];
    for (t_atom_long i = 0; i < t.count; ++i)
        if (same(t.from[i], from)) {
            t.to[i] = to;
            repaint_buttons(x);
            return;
        }
    // A full table drops a ninth source silently; replacing the colour of one of its eight sources
    // still works, since the loop above has returned by then.
    if (t.count >= kPairs) return;
    t.from[t.count] = from;
    t.to[t.count] = to;
    ++t.count;
    repaint_buttons(x);
}

t_jrgba rgba_of(const atom *av) {
    return t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
}

// One method serves all five table messages; the message's own name picks the table. The first
// four atoms are the source's red, green, blue and alpha, the next four the replacement's, and
// further atoms are ignored.
void svg_remap(t_svgcolor *x, symbol *s, long argc, atom *argv) {
    const int table = table_of(s);
    if (table < 0) return;
    if (argc < 8 || !argv) {
        object_error(&x->box.b_ob, "%s requires 8 arguments", s->name);
        return;
    }
    add_pair(x, table, rgba_of(argv), rgba_of(argv + 4));
}

// Without a symbol, or with an empty one, all tables are emptied. "clear remap_on" empties table 3
// only, and an unknown name empties none.
void svg_clear(t_svgcolor *x, symbol *, long argc, atom *argv) {
    symbol *which = argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : S("");
    if (which == S("")) {
        for (remap_table &t : x->tables) t.count = 0;
    } else if (const int table = table_of(which); table >= 0) {
        x->tables[table].count = 0;
    }
    repaint_buttons(x);
}

// Brings the buttons of all views to the same state, overriding what toggle clicks did to single
// ones.
void svg_int(t_svgcolor *x, t_atom_long n) {
    x->state = n;
    each_button(x, [n](SvgButtonComponent &b) { b.setState(n); });
    jbox_redraw(&x->box);
}

// The four state colours as attributes: the first pair's replacement.
template <int Table>
t_qor_err remap_get(t_svgcolor *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    // An array of at least four atoms from the caller is filled in place; otherwise a new one is
    // allocated and left in *av for the caller.
    if (*ac < 4 || !*av) {
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * 4));
        if (!*av) return -1;
    }
    *ac = 4;
    // An empty table reads as transparent black, the same colour remap_set takes as the source
    // when there is no pair yet.
    const t_jrgba c = x->tables[Table].count > 0 ? x->tables[Table].to[0] : t_jrgba{0, 0, 0, 0};
    atom_setfloat(*av, c.red);
    atom_setfloat(*av + 1, c.green);
    atom_setfloat(*av + 2, c.blue);
    atom_setfloat(*av + 3, c.alpha);
    return 0;
}

// Changes only what the first pair turns into. Passing that pair's own source to add_pair makes it
// match index 0: with red to blue stored, setting green gives red to green. An empty table gets a
// first pair whose source is transparent black. Any count but four atoms is ignored without an
// error.
template <int Table>
t_qor_err remap_set(t_svgcolor *x, object *, long ac, atom *av) {
    if (ac != 4 || !av) return 0;
    remap_table &t = x->tables[Table];
    const t_jrgba from = t.count > 0 ? t.from[0] : t_jrgba{0, 0, 0, 0};
    add_pair(x, Table, from, rgba_of(av));
    return 0;
}

// Anything but a symbol becomes the empty name, for which image() looks nothing up and the button
// shows no picture.
t_qor_err filename_set(t_svgcolor *x, object *, long ac, atom *av) {
    x->filename = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : S("");
    each_button(x, [x](SvgButtonComponent &b) { b.setFilename(x->filename); });
    repaint_buttons(x);
    return 0;
}

// Turns any nonzero number into 1, and a missing argument into 0.
char char_of(long ac, atom *av) { return ac > 0 && av ? static_cast<char>(atom_getlong(av) != 0) : 0; }

t_qor_err togglemode_set(t_svgcolor *x, object *, long ac, atom *av) {
    x->togglemode = char_of(ac, av);
    each_button(x, [x](SvgButtonComponent &b) { b.setToggleMode(x->togglemode); });
    return 0;
}

t_qor_err visible_set(t_svgcolor *x, object *, long ac, atom *av) {
    x->visible = char_of(ac, av);
    each_button(x, [x](SvgButtonComponent &b) { b.setVisible(x->visible); });
    return 0;
}

t_qor_err drawcontentarea_set(t_svgcolor *x, object *, long ac, atom *av) {
    x->drawcontentarea = char_of(ac, av);
    each_button(x, [x](SvgButtonComponent &b) { b.setContentArea(x->drawcontentarea); });
    return 0;
}

void *svgcolor_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_svgcolor_class) return nullptr;
    auto *x = static_cast<t_svgcolor *>(object_alloc(g_svgcolor_class));
    if (!x) return nullptr;
    x->filename = x->dataname = S("");
    x->dataindex = x->state = x->bordersize = 0;
    x->togglemode = x->freesize = 0;
    x->draggable = x->visible = 1;
    x->drawcontentarea = 0;
    x->dragrole = S("object");
    x->annotation_name = S("");
    x->held = nullptr;
    x->pulsating = 0;
    // The map and the table counts are set before kept_box_start, so that an attribute setter
    // running during it finds an empty map and valid tables.
    x->views = new std::unordered_map<object *, juce::Component::SafePointer<SvgButtonComponent>>;
    for (remap_table &t : x->tables) t.count = 0;
    return kept_box_start(&x->box, &x->kept, 0x43, argc, argv, d) ? x : nullptr;
}

// The buttons belong to the box components that show them.
void svgcolor_free(t_svgcolor *x) {
    if (x->held) dictobj_release(x->held);
    x->held = nullptr;
    // The map is deleted only after the box is freed, so a "freepatcherview" arriving meanwhile
    // can still erase its entry. The null pointer then makes each_button and svg_freepatcherview
    // do nothing.
    kept_box_free(&x->box, x->kept);
    delete x->views;
    x->views = nullptr;
}

// Makes the button for one view and brings it up to date. A new button has only its own defaults,
// so whatever the box holds for its buttons must be copied here as well as in the setters; a
// setting added to one place only would differ between old and new views.
void svg_newpatcherview(t_svgcolor *x, object *view) {
    if (!view || !x->views) return;
    auto *button = new SvgButtonComponent(x, view, x->filename);
    button->setVisible(x->visible != 0);
    // object_method does not know the parameter's type, so the cast fixes which base class the
    // receiver's pointer refers to.
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(button));
    (*x->views)[view] = button;
    button->setToggleMode(x->togglemode != 0);
    button->setState(x->state);
    button->setSquare(!x->freesize);
    button->setContentArea(x->drawcontentarea != 0);
    if (x->pulsating) button->setPulsing(true);
    button->repaint();
}

// Only forgets the entry; the button itself is not deleted here.
void svg_freepatcherview(t_svgcolor *x, object *view) {
    if (x->views) x->views->erase(view);
}

void svg_viewnothing(t_svgcolor *, object *) {}

// "reload": every button that shows an image reads its file again.
void svg_reload(t_svgcolor *x) {
    // Two passes: the first only asks whether some button has an image, so nothing is dropped or
    // repainted when none has.
    bool shown = false;
    each_button(x, [&shown](SvgButtonComponent &b) { shown = shown || b.hasImage(); });
    if (!shown) return;
    each_button(x, [](SvgButtonComponent &b) { b.reload(); });
    repaint_buttons(x);
}

symbol *svg_getname(t_svgcolor *x) { return x->dataname; }

// Repeating the same number leaves a running pulse undisturbed. A different nonzero one, say 2
// after 1, starts the pulse again from full opacity.
void svg_pulsate(t_svgcolor *x, t_atom_long n) {
    if (n == x->pulsating) return;
    x->pulsating = n;
    each_button(x, [n](SvgButtonComponent &b) { b.setPulsing(n != 0); });
}

// The new dictionary is retained before the old one is released. An unknown name therefore leaves
// the old one in place, and naming the held dictionary again never lets go of its last reference
// in between.
void svg_dictionary(t_svgcolor *x, symbol *name) {
    t_dictionary *d = name ? dictobj_findregistered_retain(name) : nullptr;
    if (!d) {
        object_error(&x->box.b_ob, "no dictionary named %s", name ? name->name : "");
        return;
    }
    if (x->held) dictobj_release(x->held);
    x->held = d;
    x->dataname = name;
    x->dragrole = S("patcherdictionary");
}

// A copy of a table: its pair count and colours (room for 8 of each).
void svg_getremap(t_svgcolor *x, long table, long *count, t_jrgba *from, t_jrgba *to) {
    // The count is zeroed before the range check, so a wrong table number reads as an empty table.
    // Either colour array may be null when the caller does not want it.
    if (count) *count = 0;
    if (table < 0 || table >= kTables || !count) return;
    const remap_table &t = x->tables[table];
    *count = static_cast<long>(t.count);
    for (t_atom_long i = 0; i < t.count; ++i) {
        if (from) from[i] = t.from[i];
        if (to) to[i] = t.to[i];
    }
}

void svgcolor_jsave(t_svgcolor *x, t_dictionary *d) { kept_entries_append(x->kept, d); }

t_qor_err svgcolor_notify(t_svgcolor *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Registers the attributes that are plain fields of the struct, then the four colours. A row
// without a setter tells the buttons nothing: its new value counts when the field is next read, as
// bordersize is in imageArea and draggable at the next drag.
void add_attributes(qorclass *c) {
    struct row {
        const char *name;
        const char *type;
        size_t offset;
        bool save;
        method set = nullptr;
    };
    const row rows[] = {
        {"dataname", "symbol", offsetof(t_svgcolor, dataname), true},
        {"dataindex", "long", offsetof(t_svgcolor, dataindex), true},
        {"togglemode", "char", offsetof(t_svgcolor, togglemode), true, as_method(togglemode_set)},
        {"draggable", "char", offsetof(t_svgcolor, draggable), true},
        {"freesize", "char", offsetof(t_svgcolor, freesize), false},
        {"visible", "char", offsetof(t_svgcolor, visible), false, as_method(visible_set)},
        {"bordersize", "long", offsetof(t_svgcolor, bordersize), false},
        {"dragrole", "symbol", offsetof(t_svgcolor, dragrole), true},
        {"drawcontentarea", "char", offsetof(t_svgcolor, drawcontentarea), true, as_method(drawcontentarea_set)},
        {"annotation_name", "symbol", offsetof(t_svgcolor, annotation_name), true},
    };
    for (const row &r : rows) {
        class_addattr(c, attr_offset_new(r.name, S(r.type), 0, nullptr, r.set, static_cast<long>(r.offset)));
        if (r.save) class_attr_addattr_parse(c, r.name, "save", S("long"), 0, "1");
    }
    class_attr_addattr_parse(c, "draggable", "style", S("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "draggable", "label", S("symbol"), 0, "Draggable");
    class_addattr(c, attr_offset_new("filename", S("symbol"), 0, nullptr, as_method(filename_set),
                                     offsetof(t_svgcolor, filename)));
    class_attr_addattr_parse(c, "filename", "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, "filename", "paint", S("long"), 0, "1");
    // The template arguments below are table indexes. The global table has no attribute and is
    // reached by its message alone.
    struct colour {
        const char *name;
        method get, set;
    };
    const colour colours[] = {
        {"off_remap", as_method(remap_get<4>), as_method(remap_set<4>)},
        {"mouseover_remap", as_method(remap_get<1>), as_method(remap_set<1>)},
        {"mousedown_remap", as_method(remap_get<2>), as_method(remap_set<2>)},
        {"on_remap", as_method(remap_get<3>), as_method(remap_set<3>)},
    };
    for (const colour &k : colours) {
        class_addattr(c, attribute_new(k.name, S("float64"), 0, k.get, k.set));
        class_attr_addattr_parse(c, k.name, "style", S("symbol"), 0, "rgba");
        class_attr_addattr_parse(c, k.name, "paint", S("long"), 0, "1");
    }
}
#pragma GCC diagnostic pop

}  // namespace

// Images read from the "interfaces" folder are the table's own, those found
// along the search path the image cache's.
namespace {
// A null svg is a valid entry: it records that a lookup found nothing.
struct found_image {
    t_jsvg *svg;
    bool owned;  // read from the "interfaces" folder, not the cache's
};

// The map is allocated once and never deleted, so no destructor runs on it while the program
// exits.
std::unordered_map<symbol *, found_image> &found_images() {
    static auto *found = new std::unordered_map<symbol *, found_image>;
    return *found;
}

}  // namespace

// Destroys only an image this table owns and merely drops the pointer to one of the image cache's.
// A pointer got earlier from svgcolor_image must not be used after this.
void svgcolor_forget_image(symbol *name) {
    auto &found = found_images();
    if (auto it = found.find(name); it != found.end()) {
        if (it->second.owned && it->second.svg) jsvg_destroy(it->second.svg);
        found.erase(it);
    }
}

// The result stays the property of this table or of the image cache, so callers must not destroy
// it. The name must not be null. A failed search is stored too, so a missing file is not searched
// for at every paint.
t_jsvg *svgcolor_image(symbol *name) {
    auto *found = &found_images();
    if (auto it = found->find(name); it != found->end()) return it->second.svg;
    t_jsvg *svg = nullptr;
    bool owned = false;
    jsvg_load_cached(name, &svg);
    if (!svg) {
        t_path interfaces = 0, path = 0;
        t_fourcc type = 0;
        char file[QOR_PATH_CHARS];
        std::snprintf(file, sizeof file, "%s", name->name);
        if (path_sysnameinpath("interfaces", &interfaces) == 0 && interfaces &&
            path_findfile(file, interfaces, &path, &type, nullptr, 0, 0, 1) == 0) {
            svg = jsvg_create_from_file(file, path);
            owned = svg != nullptr;
        }
    }
    (*found)[name] = found_image{svg, owned};
    return svg;
}

// The class name is checked before the cast, so any other kind of object, like a null or a wrong
// table number, simply has no pairs.
long svgcolor_paircount(object *svg, long table) {
    if (!svg || table < 0 || table >= kTables || object_classname(svg) != S("svgcolor")) return 0;
    return static_cast<long>(reinterpret_cast<t_svgcolor *>(svg)->tables[table].count);
}

// The one bound check covers every bad input: a null object, a foreign class or a wrong table
// counts 0 pairs, and no index is below that. With two pairs, index 2 gives false.
bool svgcolor_pair(object *svg, long table, long index, t_jrgba *from, t_jrgba *to) {
    if (index < 0 || index >= svgcolor_paircount(svg, table)) return false;
    const remap_table &t = reinterpret_cast<t_svgcolor *>(svg)->tables[table];
    if (from) *from = t.from[index];
    if (to) *to = t.to[index];
    return true;
}


// --- The button of a view ------------------------------------------------------------------------

SvgButtonComponent::SvgButtonComponent(t_svgcolor *owner, object *view, symbol *filename)
    : owner_(owner), view_(view), filename_(filename) {
    // A click on the button leaves the keyboard focus where it was.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

SvgButtonComponent::~SvgButtonComponent() { stopTimer(); }

// The image is looked up at every use: another box's "reload" of the same
// file replaces the cached one.
t_jsvg *SvgButtonComponent::image() const {
    return filename_ && *filename_->name ? svgcolor_image(filename_) : nullptr;
}

bool SvgButtonComponent::hasImage() const { return image() != nullptr; }

// Both stores have to let go of the image. With only the image cache cleared, the table of found
// images would go on handing out its old pointer. The file is read again at the next lookup,
// normally by the paint asked for here.
void SvgButtonComponent::reload() {
    if (filename_ && *filename_->name) {
        jsvg_uncache_drawable(filename_);
        svgcolor_forget_image(filename_);
    }
    repaint();
}

void SvgButtonComponent::setFilename(symbol *filename) {
    filename_ = filename;
    repaint();
}

void SvgButtonComponent::setState(t_atom_long state) {
    if (state == state_) return;
    state_ = state;
    repaint();
}

void SvgButtonComponent::setContentArea(bool on) {
    contentArea_ = on;
    repaint();
}

// Starting and stopping both go back to full opacity, so a pulse stopped halfway does not leave
// the image faded.
void SvgButtonComponent::setPulsing(bool on) {
    opacity_ = 1.0f;
    step_ = 0.05f;
    if (on)
        startTimer(50);
    else
        stopTimer();
    repaint();
}

// The opacity runs between 0.5 and 1, one cycle in 20 ticks.
void SvgButtonComponent::timerCallback() {
    // The step is subtracted, so a positive one fades and a negative one brings the image back.
    // The ends are tested after the move: the first tick goes from 1 to 0.95 and does not turn
    // round at once.
    opacity_ -= step_;
    if (opacity_ <= 0.5f || opacity_ >= 1.0f) step_ = -step_;
    repaint();
}

// Reads the box's tables afresh at each paint, so a changed pair needs nothing more than a
// repaint.
void SvgButtonComponent::getAndApplyRemaps(t_jsvg_remap *remap) const {
    if (!remap) return;
    const remap_table &global = owner_->tables[0];
    for (t_atom_long i = 0; i < global.count; ++i) jsvg_remap_addcolor(remap, &global.from[i], &global.to[i]);
    // Pressed, then over, then on, then off: the first of them with pairs;
    // a state that holds none lets the next one speak.
    const remap_table *t = nullptr;
    // n is the pair count of the table chosen so far, and 0 means still looking. With the mouse
    // over, state 1, no mouse-over pairs and two "on" pairs, n goes from 0 to 2 and the "on" table
    // is used.
    t_atom_long n = 0;
    if (down_) {
        t = &owner_->tables[2];
        n = t->count;
    }
    if ((n == 0 || !down_) && over_) {
        t = &owner_->tables[1];
        n = t->count;
    }
    if ((n == 0 || !over_) && state_) {
        t = &owner_->tables[3];
        n = t->count;
    }
    // Also reached when the state is on but its table is empty. It guarantees that t is not null
    // in the loop below.
    if (n == 0) t = &owner_->tables[4];
    for (t_atom_long i = 0; i < t->count; ++i) jsvg_remap_addcolor(remap, &t->from[i], &t->to[i]);
}

// A button of 100 by 60 with a border of 5 leaves 90 by 50 at (5, 5), which the square form cuts
// to 50 by 50 at the same corner. A border too wide for the button gives an empty area, and paint
// then draws nothing.
juce::Rectangle<float> SvgButtonComponent::imageArea() const {
    const float inset = static_cast<float>(owner_->bordersize);
    juce::Rectangle<float> r(inset, inset, static_cast<float>(getWidth()) - 2 * inset,
                             static_cast<float>(getHeight()) - 2 * inset);
    if (square_) r = r.withSize(std::min(r.getWidth(), r.getHeight()), std::min(r.getWidth(), r.getHeight()));
    return r;
}

void SvgButtonComponent::paint(juce::Graphics &g) {
    t_jsvg *svg = image();
    juce::Drawable *drawable = qor::graphics::svg_drawable(svg);
    if (!drawable) return;
    // Only a composite drawable has a content area; any other kind falls back to its drawn bounds
    // even when the content area is asked for.
    auto *composite = contentArea_ ? dynamic_cast<juce::DrawableComposite *>(drawable) : nullptr;
    const juce::Rectangle<float> source =
        composite ? composite->getContentArea() : drawable->getDrawableBounds();
    const juce::Rectangle<float> target = imageArea();
    if (target.isEmpty() || source.isEmpty()) return;
    // The colours are replaced in a copy, because the looked-up image is shared with every other
    // button of the file, each with its own state. Without a copy the image is drawn in its own
    // colours.
    t_jsvg_remap *remap = jsvg_remap_create(svg);
    t_jsvg *copy = nullptr;
    if (remap) {
        getAndApplyRemaps(remap);
        jsvg_remap_perform(remap, &copy);
        jsvg_remap_destroy(remap);
    }
    juce::Drawable *shown = copy ? qor::graphics::svg_drawable(copy) : drawable;
    if (shown) {
        // Scales evenly and centres: a source of 100 by 50 in a target of 50 by 50 is halved to 50
        // by 25, with 12.5 left free above and below.
        const juce::AffineTransform fit =
            juce::RectanglePlacement(juce::RectanglePlacement::centred).getTransformToFit(source, target);
        juce::Graphics::ScopedSaveState saved(g);
        if (composite) {
            // The transform goes onto the context first because the clip is given in the image's
            // own coordinates. Rounding the clip outwards keeps fractional edges from being cut,
            // and the saved state undoes both afterwards.
            g.addTransform(fit);
            g.reduceClipRegion(source.getSmallestIntegerContainer());
            shown->draw(g, opacity_);
        } else {
            shown->draw(g, opacity_, fit);
        }
    }
    // The copy belongs to this call and may go only after it has been drawn.
    if (copy) jsvg_destroy(copy);
}

juce::Component *SvgButtonComponent::enclosingBox() const { return findParentComponentOfClass<BoxComponent>(); }

void SvgButtonComponent::mouseEnter(const juce::MouseEvent &e) {
    over_ = true;
    object_notify(owner_, gensym("mouseenter"), nullptr);
    repaint();
    // The event's position is converted to the box's coordinates before it is passed on.
    if (juce::Component *box = enclosingBox()) box->mouseEnter(e.getEventRelativeTo(box));
}

void SvgButtonComponent::mouseExit(const juce::MouseEvent &e) {
    over_ = false;
    object_notify(owner_, gensym("mouseleave"), nullptr);
    repaint();
    if (juce::Component *box = enclosingBox()) box->mouseExit(e.getEventRelativeTo(box));
}

void SvgButtonComponent::mouseDown(const juce::MouseEvent &e) {
    down_ = true;
    dragged_ = false;
    // mouseDrag measures against this point to tell a still press from a drag.
    press_ = e.getPosition();
    object_notify(owner_, gensym("mousedown"), nullptr);
    repaint();
}

// In toggle mode a click flips the state of this button; a press that
// dragged the box out (with `draggable` on) is no click and sends no
// "mouseup".
void SvgButtonComponent::mouseUp(const juce::MouseEvent &) {
    down_ = false;
    repaint();
    // Only this view's button flips; the box and its other views keep their state until the next
    // "int". The repaint asked for above runs later, so it already shows the flipped state.
    if (toggleMode_) state_ = state_ ? 0 : 1;
    // With draggable off, moving during the press does not matter and "mouseup" is still sent.
    if (dragged_ && owner_->draggable) return;
    object_notify(owner_, gensym("mouseup"), nullptr);
}

juce::String SvgButtonComponent::getDragSourceDescription() const {
    return owner_->draggable ? drag_text_of(&owner_->box.b_ob) : juce::String();
}

void SvgButtonComponent::mouseDrag(const juce::MouseEvent &e) {
    // Drag events that stay on the pressed point are ignored. Once the pointer has moved, coming
    // back to that point still counts as dragging.
    if (!dragged_ && e.getPosition() == press_) return;
    dragged_ = true;
    // The negated position is the button's top-left corner as seen from the pointer.
    start_drag_out(*this, [this] { return getDragSourceDescription(); }, getWidth(), getHeight(), -e.getPosition());
}

// Tooltip questions go on to the surrounding box component. A button outside any box answers with
// an empty text, no delay and unchanged bounds.
juce::String SvgButtonComponent::getTooltip() {
    auto *box = dynamic_cast<BoxComponent *>(enclosingBox());
    return box ? box->getTooltip() : juce::String();
}

int SvgButtonComponent::getDelayBeforeTipAppears() {
    auto *box = dynamic_cast<BoxComponent *>(enclosingBox());
    return box ? box->getDelayBeforeTipAppears() : 0;
}

void SvgButtonComponent::updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer,
                                             juce::Rectangle<int> parentArea, juce::Rectangle<int> &bounds) {
    if (auto *box = dynamic_cast<BoxComponent *>(enclosingBox()))
        box->updateTooltipBounds(tip, pointer, parentArea, bounds);
}

}  // namespace qor::editor

using namespace qor::editor;

// Runs once; later calls return at the guard. The global is set last, and svgcolor_new makes no
// box until it is, so none is created from a half-registered class. If class_new fails, the global
// stays null and a later call can try again.
void svgcolor_initclass(void) {
    if (g_svgcolor_class) return;
    qorclass *c = class_new("svgcolor", as_method(svgcolor_new), as_method(svgcolor_free), sizeof(t_svgcolor),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    // Registers the names table_of searches, so each of these messages finds its table.
    for (const char *name : kTableNames) class_addmethod(c, as_method(svg_remap), name, ARG_ATOMS, 0);
    class_addmethod(c, as_method(svg_clear), "clear", ARG_ATOMS, 0);
    class_addmethod(c, as_method(svg_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(svg_getname), "getname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_viewnothing), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_viewnothing), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_pulsate), "pulsate", ARG_LONG, 0);
    class_addmethod(c, as_method(svg_dictionary), "dictionary", ARG_SYM, 0);
    class_addmethod(c, as_method(svg_getremap), "getremap", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_reload), "reload", 0);
    class_addmethod(c, as_method(svgcolor_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svgcolor_notify), "notify", ARG_DIRECT, 0);
    add_attributes(c);
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 200. 200.");
    class_register(S("box"), c);
    g_svgcolor_class = c;
}
