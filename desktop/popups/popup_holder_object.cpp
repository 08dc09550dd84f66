// The "jpopupholder" class (qor_popupholder.h): a patcher view's holder that
// shows the view in a JPopupHolderComponent. Its attributes live on the
// component (autodismiss on the holder itself); its messages are those the
// view sends the holder of its window.
#include <cmath>
#include <cstddef>

#include "desktop/panels/colour_panel.h"
#include "desktop/popups/popup_holder.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_popupholder.h"

using qor::desktop::JPopupHolderComponent;
using qor::kernel::as_method;

namespace {

// The object header stays the first member: object_alloc's block is cast to this struct, and
// jpopupholder_new hands out the address of ob as the object.
struct popup_holder {
    object ob;
    // Borrowed from the first atom given to holder_new, which refuses a null one; holder_free does
    // not release it.
    object *view;
    // Owned here: made in holder_new, deleted in holder_free. The handlers test it for null
    // because holder_free clears it before the deletion.
    JPopupHolderComponent *component;
    // Read at every vis message, so a change made while the holder is up counts from the next
    // showing.
    char autodismiss;
};

// Null until jpopupholder_class has added all attributes and methods; from then on that function
// returns it unchanged.
qorclass *g_class = nullptr;

// --- Attributes on the component ----------------------------------------------------

enum class field {
    ownerview, toolbarcmd, followownerview, ignorekeypresses, positioninsidetoolbar, drawarrow,
    candragbackground, clickscreenshouldblockmouse, borderthickness, bordercornersize, bordercolor,
    toolbaroffset, animationtime, animationgrowpos, followedges, animationlistener
};

// Ties an attribute's name and type to its case. A new attribute needs an enumerator, a row in
// kFields and a case in both field_get and field_set.
struct field_row {
    const char *name;
    const char *type;
    field f;
};

const field_row kFields[] = {
    {"ownerview", "object", field::ownerview},
    {"toolbarcmd", "symbol", field::toolbarcmd},
    {"followownerview", "char", field::followownerview},
    {"ignorekeypresses", "char", field::ignorekeypresses},
    {"positioninsidetoolbar", "char", field::positioninsidetoolbar},
    {"drawarrow", "char", field::drawarrow},
    {"candragbackground", "char", field::candragbackground},
    {"clickscreenshouldblockmouse", "char", field::clickscreenshouldblockmouse},
    {"borderthickness", "float32", field::borderthickness},
    {"bordercornersize", "float32", field::bordercornersize},
    {"bordercolor", "float32", field::bordercolor},
    {"toolbaroffset", "float32", field::toolbaroffset},
    {"animationtime", "float32", field::animationtime},
    {"animationgrowpos", "char", field::animationgrowpos},
    {"followedges", "char", field::followedges},
    {"animationlistener", "object", field::animationlistener},
};

// Finds which attribute is being read or set, because one getter and one setter serve all rows.
// Symbols are unique for a given text, so comparing pointers is enough; null means the name has no
// row.
const field_row *row_of(object *attr) {
    const auto *name = static_cast<symbol *>(object_method(attr, S("getname")));
    for (const field_row &r : kFields)
        if (name == S(r.name)) return &r;
    return nullptr;
}

// Hands n values to the caller through ac and av. A failed allocation returns before any value is
// written.
t_qor_err answer(long *ac, atom **av, const atom *values, long n) {
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
    for (long i = 0; i < n; ++i) (*av)[i] = values[i];
    *ac = n;
    return QOR_ERR_NONE;
}

t_qor_err field_get(popup_holder *x, object *attr, long *ac, atom **av) {
    const field_row *r = row_of(attr);
    JPopupHolderComponent *c = x->component;
    if (!r || !c) return QOR_ERR_GENERIC;
    // Four atoms are the most an attribute needs, for bordercolor; the other cases fill the first
    // one and leave n at 1.
    atom v[4];
    long n = 1;
    switch (r->f) {
        case field::ownerview: atom_setobj(v, c->ownerView()); break;
        case field::animationlistener: atom_setobj(v, c->animationListener()); break;
        // An unset command reads as the empty symbol, so the caller gets a symbol and not a null
        // pointer.
        case field::toolbarcmd: atom_setsym(v, c->toolbarcmd ? c->toolbarcmd : S("")); break;
        case field::followownerview: atom_setlong(v, c->followownerview); break;
        case field::ignorekeypresses: atom_setlong(v, c->ignorekeypresses); break;
        case field::positioninsidetoolbar: atom_setlong(v, c->positioninsidetoolbar); break;
        case field::drawarrow: atom_setlong(v, c->drawarrow); break;
        case field::candragbackground: atom_setlong(v, c->candragbackground); break;
        case field::clickscreenshouldblockmouse: atom_setlong(v, c->clickScreenBlocksMouse()); break;
        case field::borderthickness: atom_setfloat(v, c->borderThickness()); break;
        case field::bordercornersize: atom_setfloat(v, c->bordercornersize); break;
        // The 8-bit channels go out as 0 to 1 in the order red, green, blue, alpha. The default
        // 0xff555555 has 85 in each colour channel, so it reads as about 0.333 three times and
        // then 1.0.
        case field::bordercolor:
            atom_setfloat(v, c->bordercolor.getRed() / 255.0);
            atom_setfloat(v + 1, c->bordercolor.getGreen() / 255.0);
            atom_setfloat(v + 2, c->bordercolor.getBlue() / 255.0);
            atom_setfloat(v + 3, c->bordercolor.getAlpha() / 255.0);
            n = 4;
            break;
        case field::toolbaroffset: atom_setfloat(v, c->toolbarOffset()); break;
        // The component keeps whole milliseconds, so a time set as 250.7 reads back as 250.
        case field::animationtime: atom_setfloat(v, c->animationTime()); break;
        case field::animationgrowpos: atom_setlong(v, c->animationgrowpos); break;
        case field::followedges: atom_setlong(v, c->followEdges()); break;
    }
    return answer(ac, av, v, n);
}

t_qor_err field_set(popup_holder *x, object *attr, long ac, atom *av) {
    const field_row *r = row_of(attr);
    JPopupHolderComponent *c = x->component;
    // One atom is enough here; bordercolor checks for its four on its own.
    if (!r || !c || ac < 1 || !av) return QOR_ERR_GENERIC;
    // Read as the attribute's type: a symbol or an object is no number.
    const bool numeric = atom_gettype(av) == ATOM_LONG || atom_gettype(av) == ATOM_FLOAT;
    // A symbol given to a flag therefore turns it off, and one given to a numeric attribute sets
    // it to 0; neither is reported as an error.
    const bool flag = numeric && atom_getlong(av) != 0;
    const auto number = numeric ? static_cast<float>(atom_getfloat(av)) : 0.0f;
    switch (r->f) {
        case field::ownerview: c->setOwnerView(atom_getobj(av)); break;
        case field::animationlistener: c->setAnimationListener(atom_getobj(av)); break;
        case field::toolbarcmd: c->toolbarcmd = atom_getsym(av); break;
        case field::followownerview: c->followownerview = flag; break;
        case field::ignorekeypresses: c->ignorekeypresses = flag; break;
        case field::positioninsidetoolbar: c->positioninsidetoolbar = flag; break;
        // Assigning a plain member triggers nothing, so the cases that change the look ask for a
        // repaint themselves. The border thickness goes through its setter, which also lays out
        // again.
        case field::drawarrow:
            c->drawarrow = flag;
            c->repaint();
            break;
        case field::candragbackground: c->candragbackground = flag; break;
        case field::clickscreenshouldblockmouse: c->setClickScreenBlocksMouse(flag); break;
        case field::borderthickness: c->setBorderThickness(number); break;
        case field::bordercornersize:
            c->bordercornersize = number;
            c->repaint();
            break;
        case field::bordercolor: {
            // A colour with fewer than four values is refused before anything changes, so the
            // previous one stays.
            if (ac < 4) return QOR_ERR_GENERIC;
            const t_jrgba rgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
            c->bordercolor = qor::desktop::toolkit_colour(rgba);
            c->repaint();
            break;
        }
        case field::toolbaroffset: c->setToolbarOffset(number); break;
        case field::animationtime: c->setAnimationTime(number); break;
        // The value passes through a float and loses its fraction: 2.9 becomes 2.
        case field::animationgrowpos: c->animationgrowpos = static_cast<int>(number); break;
        // A sum of WindowFollower edges: 5 is left (1) plus top (4), which is also the component's
        // default.
        case field::followedges: c->setFollowEdges(static_cast<int>(number)); break;
    }
    return QOR_ERR_NONE;
}

// --- Messages ---------------------------------------------------------------------

void holder_notify(popup_holder *) {}

void holder_vis(popup_holder *x) {
    if (x->component) x->component->show(x->autodismiss != 0);
}

// Stores the holder's bounds on the patcher as defrect, then hides. The bounds have to be read
// first, because hiding with an animation leaves the component shrunk to a 1-unit strip.
void holder_invis(popup_holder *x) {
    if (!x->component) return;
    // Without a view or a patcher there is nowhere to store the bounds, but the holder is still
    // hidden below.
    if (object *patcher = x->view ? patcherview_get_patcher(x->view) : nullptr) {
        const juce::Rectangle<int> b = x->component->getBounds();
        const double rect[4] = {static_cast<double>(b.getX()), static_cast<double>(b.getY()),
                                static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight())};
        object_attr_setdouble_array(patcher, S("defrect"), 4, rect);
    }
    x->component->hide();
}

// Answers -1 once the rectangle is written and 0 only for a null pointer; with no component the
// rectangle is written as all zeros.
long holder_getrect(popup_holder *x, t_rect *r) {
    if (!r) return 0;
    const juce::Rectangle<int> b = x->component ? x->component->contentRect() : juce::Rectangle<int>();
    *r = {static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
          static_cast<double>(b.getHeight())};
    return -1;
}

// Unlike getrect, this answers 0 when the component is gone, since there is nothing to apply the
// rectangle to.
long holder_setrect(popup_holder *x, t_rect *r) {
    if (!x->component || !r) return 0;
    x->component->setRect(r->x, r->y, r->width, r->height);
    return -1;
}

// Sent before the window's rectangle is set. With the follower removed, the holder does not react
// to that change; didsetwindowrect has to come afterwards, or the holder stops following its
// owner.
void holder_willsetwindowrect(popup_holder *x) {
    if (x->component) x->component->removeWindowFollower();
}

void holder_didsetwindowrect(popup_holder *x) {
    if (x->component) x->component->addWindowFollower();
}

// The answer goes through the pointer, and is null when the component does not want keyboard
// focus.
void holder_getdefaultfocuscomponent(popup_holder *x, juce::Component **out) {
    if (out) *out = x->component && x->component->getWantsKeyboardFocus() ? x->component : nullptr;
}

// The peer is null as long as the component is not on the desktop, so a caller has to expect null
// before the first showing.
void holder_getcomponentpeer(popup_holder *x, juce::ComponentPeer **out) {
    if (out) *out = x->component ? x->component->getPeer() : nullptr;
}

long holder_paintsbackground(popup_holder *) { return 1; }

// Answers 0 both through the pointer, which may be null, and as the result.
long holder_helpok(popup_holder *, long *out) {
    if (out) *out = 0;
    return 0;
}

// --- Life ---------------------------------------------------------------------------

juce::Component *asked_component(object *view, const char *message) {
    // Starts as null, so a view that writes nothing for this message yields no component instead
    // of a stray pointer.
    juce::Component *c = nullptr;
    object_method(view, S(message), &c);
    return c;
}

popup_holder *holder_new(symbol *, long argc, atom *argv) {
    qorclass *c = qor::desktop::jpopupholder_class();
    // All refusals come before the allocation, so a failed creation leaves nothing to release.
    if (!c || argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJ || !atom_getobj(argv)) return nullptr;
    // Views are shown only where the toolkit runs.
    if (!juce::MessageManager::getInstanceWithoutCreating()) return nullptr;
    auto *x = static_cast<popup_holder *>(object_alloc(c));
    if (!x) return nullptr;
    x->view = atom_getobj(argv);
    // Set before the dictionary is processed, which may turn it on.
    x->autodismiss = 0;
    x->component = new JPopupHolderComponent(x->view);
    // The content goes in first: setContent derives the holder's bounds from the content's, and
    // the view's rectangle then replaces them.
    x->component->setContent(asked_component(x->view, "patchercomponent"));
    x->component->setContentSurface(asked_component(x->view, "patchercontentcomponent"));
    t_rect r{};
    // A result of 0 means the rectangle was read; otherwise the bounds derived from the content
    // stay.
    if (patcherview_get_rect(x->view, &r) == 0) x->component->setRect(r.x, r.y, r.width, r.height);
    // The attributes are applied only now because field_set refuses them while there is no
    // component. The class name is checked before the cast, so another kind of object as second
    // atom is ignored.
    if (argc > 1 && atom_gettype(argv + 1) == ATOM_OBJ)
        if (object *d = atom_getobj(argv + 1); d && object_classname(d) == S("dictionary"))
            attr_dictionary_process(x, reinterpret_cast<t_dictionary *>(d));
    // Comes last because the place depends on attributes the dictionary may have set, such as
    // ownerview, toolbarcmd and toolbaroffset.
    x->component->positionNearToolbarButton();
    return x;
}

// The field is cleared before the deletion, so a message that arrives while the component is being
// destroyed finds null and returns.
void holder_free(popup_holder *x) {
    JPopupHolderComponent *c = x->component;
    x->component = nullptr;
    // The content belongs to the view: the component lets it go.
    delete c;
}

}  // namespace

namespace qor::desktop {

qorclass *jpopupholder_class() {
    if (g_class) return g_class;
    qorclass *c = class_new("jpopupholder", as_method(holder_new), as_method(holder_free),
                            static_cast<long>(sizeof(popup_holder)), nullptr, ARG_ATOMS, 0);
    // This attribute is read and written directly in the struct through its offset; those from
    // kFields go through field_get and field_set because their values live on the component.
    class_addattr(c, attr_offset_new("autodismiss", S("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(popup_holder, autodismiss))));
    for (const field_row &r : kFields)
        class_addattr(c, attribute_new(r.name, S(r.type), 0, as_method(field_get), as_method(field_set)));
    struct row {
        const char *name;
        method m;
    };
    const row direct[] = {
        {"notify", as_method(holder_notify)},
        {"vis", as_method(holder_vis)},
        {"invis", as_method(holder_invis)},
        {"getrect", as_method(holder_getrect)},
        {"setrect", as_method(holder_setrect)},
        {"willsetwindowrect", as_method(holder_willsetwindowrect)},
        {"didsetwindowrect", as_method(holder_didsetwindowrect)},
        {"getdefaultfocuscomponent", as_method(holder_getdefaultfocuscomponent)},
        {"getcomponentpeer", as_method(holder_getcomponentpeer)},
        {"paintsbackground", as_method(holder_paintsbackground)},
        {"helpok", as_method(holder_helpok)},
    };
    // The handlers take plain C arguments, such as a rectangle or the address of a component
    // pointer, not atoms, hence ARG_DIRECT for all of them.
    for (const row &r : direct) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    g_class = c;
    return c;
}

object *jpopupholder_new(long argc, atom *argv) {
    popup_holder *x = holder_new(nullptr, argc, argv);
    return x ? &x->ob : nullptr;
}

}  // namespace qor::desktop

// Marked as registered only when class_register answers 0, so a failed attempt is repeated on the
// next call while the class itself is still made once.
extern "C" void jpopupholder_initclass(void) {
    static bool registered = false;
    if (registered) return;
    if (qorclass *c = qor::desktop::jpopupholder_class()) registered = class_register(gensym("nobox"), c) == 0;
}
