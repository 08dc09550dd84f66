// "fpic": see fpic_box.h. A surface handed over with "surfacebuffer" is
// referenced, so the sender keeps (and frees) its own reference. A "pic"
// that names no file, or a file that is no picture, shows nothing and says
// so on the console.
#include "content/browser/boxes/fpic_box.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "editor/boxes/kept_entries.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

namespace fpic_detail {

// Holds one owned reference in surface, or null when the box shows nothing. Loading by name, a
// handed-over surface and clearing all end in show(), which is where that reference is swapped;
// fpic_free drops the last one. The t_jbox stands first, so that a pointer to the box can be cast
// to t_fpic and back.
struct t_fpic {
    t_jbox box;
    t_jsurface *surface;
    symbol *pic;
    char autofit;
    t_dictionary *kept;
};

qorclass *g_fpic_class = nullptr;

// Takes over one reference to the surface from its caller, who must not release it afterwards.
// Null empties the box.
void show(t_fpic *x, t_jsurface *surface) {
    if (surface == x->surface) {
        // The box already holds its own reference to this surface, so the extra one is dropped
        // here; keeping both would leak one each time the same surface is sent again.
        if (surface) jgraphics_surface_destroy(surface);  // the reference taken for it
        return;
    }
    if (x->surface) jgraphics_surface_destroy(x->surface);
    x->surface = surface;
    jbox_redraw(&x->box);
}

// The picture of a file name: a full path, or a name along the search path.
t_jsurface *read_picture(t_fpic *x, const char *name) {
    char file[QOR_PATH_CHARS] = {};
    t_path path = 0;
    // A name as long as the buffer is refused too, since the strcpy below also needs room for the
    // ending zero.
    if (std::strlen(name) >= sizeof file) {
        object_error(&x->box.b_ob, "%s: the file name is too long", name);
        return nullptr;
    }
    bool found = false;
    if (name[0] == '/') {
        found = path_frompathname(name, &path, file) == 0 && file[0] && path_exists(path, file) == 1;
    } else {
        // The search gets a copy in file because it may write there: file and path together are
        // what the surface is then loaded from.
        std::strcpy(file, name);
        t_fourcc type = 0;
        found = locatefile_extended(file, &path, &type, nullptr, 0) == 0;
    }
    if (!found) {
        object_error(&x->box.b_ob, "%s: can't find the picture file", name);
        return nullptr;
    }
    t_jsurface *surface = jgraphics_image_surface_create_from_file(file, path);
    if (!surface) object_error(&x->box.b_ob, "%s: not a picture file that can be read", name);
    return surface;
}

// Anything but a symbol in the first atom counts as the empty name, which clears the picture. The
// name is stored even when loading fails, so the attribute can name a file while the surface is
// null.
t_qor_err pic_set(t_fpic *x, object *, long ac, atom *av) {
    symbol *name = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : S("");
    x->pic = name;
    show(x, name->name[0] ? read_picture(x, name->name) : nullptr);
    return 0;
}

void *fpic_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_fpic_class) return nullptr;
    auto *x = static_cast<t_fpic *>(object_alloc(g_fpic_class));
    if (!x) return nullptr;
    // These fields get their values before kept_box_start is handed the dictionary, because
    // pic_set goes through show(), which reads and may release x->surface.
    x->surface = nullptr;
    x->pic = S("");
    x->autofit = 0;
    if (!qor::editor::kept_box_start(&x->box, &x->kept, JBOX_NODRAWBOX, 1, argv, d)) return nullptr;
    return x;
}

void fpic_free(t_fpic *x) {
    if (x->surface) jgraphics_surface_destroy(x->surface);
    x->surface = nullptr;
    qor::editor::kept_box_free(&x->box, x->kept);
}

// Only the size of the box's rectangle is used: drawing starts at 0, 0, the box's own corner. The
// clip cuts off a picture larger than the box when autofit is off.
void fpic_paint(t_fpic *x, object *view) {
    if (!x->surface) return;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const double pw = static_cast<double>(jgraphics_image_surface_get_width(x->surface));
    const double ph = static_cast<double>(jgraphics_image_surface_get_height(x->surface));
    if (pw <= 0 || ph <= 0) return;
    const t_rect to = fpic_placement(r.width, r.height, pw, ph, x->autofit != 0);
    jgraphics_save(g);
    jgraphics_clip(g, 0, 0, r.width, r.height);
    jgraphics_image_surface_draw(g, x->surface, t_rect{0, 0, pw, ph}, to);
    jgraphics_restore(g);
}

void fpic_surfacebuffer(t_fpic *x, t_jsurface *surface) { show(x, jgraphics_surface_reference(surface)); }

void fpic_clearsurfacebuffer(t_fpic *x) { show(x, nullptr); }

void fpic_jsave(t_fpic *x, t_dictionary *d) { qor::editor::kept_entries_append(x->kept, d); }

t_qor_err fpic_notify(t_fpic *x, symbol *s, symbol *msg, void *sender, void *data) {
    // "autofit" has no setter of its own, so this is where a change to it leads to a redraw.
    if (msg == S("attr_modified") && sender == x) jbox_redraw(&x->box);
    return jbox_notify(&x->box, s, msg, sender, data);
}

}  // namespace fpic_detail

t_jsurface *fpic_surface(object *box) {
    using namespace fpic_detail;
    if (!box || !g_fpic_class || object_classname(box) != S("fpic")) return nullptr;
    return reinterpret_cast<t_fpic *>(box)->surface;
}

t_rect fpic_placement(double width, double height, double pw, double ph, bool autofit) {
    // The size test also keeps the divisions below from dividing by zero.
    if (!autofit || pw <= 0 || ph <= 0) return t_rect{0, 0, pw, ph};
    // The smaller ratio makes both sides fit. A 200 by 50 picture in a 100 by 100 box gives
    // min(0.5, 2) = 0.5, so it is drawn 100 by 25 at x 0, y 37.5.
    const double scale = std::min(width / pw, height / ph);
    const double w = pw * scale, h = ph * scale;
    return t_rect{(width - w) / 2, (height - h) / 2, w, h};
}

}  // namespace qor::content

extern "C" void fpic_initclass(void) {
    using namespace qor::content;
    using namespace qor::content::fpic_detail;
    if (g_fpic_class) return;
    qorclass *c =
        class_new("fpic", as_method(fpic_new), as_method(fpic_free), sizeof(t_fpic), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(fpic_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fpic_surfacebuffer), "surfacebuffer", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fpic_clearsurfacebuffer), "clearsurfacebuffer", 0);
    class_addmethod(c, as_method(fpic_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fpic_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("pic", S("symbol"), 0, nullptr, as_method(pic_set), offsetof(t_fpic, pic)));
    class_attr_addattr_parse(c, "pic", "save", S("long"), 0, "1");
    class_addattr(c, attr_offset_new("autofit", S("char"), 0, nullptr, nullptr, offsetof(t_fpic, autofit)));
    class_attr_addattr_parse(c, "autofit", "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 100. 100.");
    class_register(S("box"), c);
    // Set last, so a failed class_new leaves it null; fpic_new and fpic_surface then return null,
    // and a later call can try again.
    g_fpic_class = c;
}
