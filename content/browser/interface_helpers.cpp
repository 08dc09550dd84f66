// Caption bubbles, drag lists and the snippet-save client: see
// interface_helpers.h.
#include "content/browser/interface_helpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "app/widgets/widget_services.h"
#include "content/browser/play_circle.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

namespace helpers_detail {

symbol *hsym(const char *s) { return gensym(s); }

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

}  // namespace helpers_detail

using helpers_detail::hsym;

// --- Caption bubbles ------------------------------------------------------------------------------

ToolbarCaptionContainer::~ToolbarCaptionContainer() = default;

void ToolbarCaptionContainer::hideCaption() { current_.reset(); }

void ToolbarCaptionContainer::hideCaptionIfMouseNotOver(const juce::MouseEvent &e) {
    hideCaptionIfNotOver(e.getScreenPosition());
}

void ToolbarCaptionContainer::hideCaptionIfNotOver(juce::Point<int> screen) {
    if (!current_) return;
    // The bubble's bounds are screen bounds (it sits on the desktop or will).
    if (!current_->getBounds().expanded(3).contains(screen)) hideCaption();
}

void ToolbarCaptionContainer::setCaption(std::unique_ptr<CaptionBubble> caption) { current_ = std::move(caption); }

namespace {
juce::Font caption_font() { return app::system_font(12.0f, juce::Font::bold); }
}  // namespace

CaptionBubble::CaptionBubble(ToolbarCaptionContainer *, const juce::String &t, juce::Rectangle<int> anchor, int side,
                             juce::Rectangle<int> window, juce::Colour textC, juce::Colour bg, bool edges)
    : textColour(textC), background(bg), text(t), edges_(edges) {
    setAlwaysOnTop(true);
    setInterceptsMouseClicks(false, false);
    const int w = static_cast<int>(std::ceil(caption_font().getStringWidthFloat(text))) + 14, h = 26;
    int x = anchor.getCentreX() - w / 2, y = anchor.getY() - h;
    switch (side) {
        case 1: y = anchor.getBottom(); break;
        case 2: x = anchor.getRight(); y = anchor.getCentreY() - h / 2; break;
        case 3: x = anchor.getX() - w; y = anchor.getCentreY() - h / 2; break;
        default: break;
    }
    juce::Rectangle<int> r(x, y, w, h);
    if (!window.isEmpty()) r = r.constrainedWithin(window);
    setBounds(r);
}

CaptionBubble::~CaptionBubble() { stopTimer(); }

void CaptionBubble::paint(juce::Graphics &g) {
    g.fillAll(background);
    g.setColour(textColour);
    g.setFont(caption_font());
    g.drawText(text, 7, 0, getWidth() - 7, getHeight(), juce::Justification::centredLeft, false);
    if (edges_) {
        g.setColour(juce::Colours::white);
        g.fillRect(0, 0, 1, getHeight());
        g.fillRect(getWidth() - 1, 0, 1, getHeight());
    }
}

void CaptionBubble::show(bool immediate) { startTimer(immediate ? 250 : 500); }

void CaptionBubble::timerCallback() {
    stopTimer();
    if (!app::toolkit_can_show()) return;
    if (!isOnDesktop()) addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks);
    setVisible(true);
}

namespace helpers_detail {

struct t_caption {
    object ob;
    ToolbarCaptionContainer *container;
};

qorclass *g_caption_class = nullptr;

void *caption_new(symbol *, long, atom *) {
    if (!g_caption_class) return nullptr;
    auto *x = static_cast<t_caption *>(object_alloc(g_caption_class));
    if (x) x->container = new ToolbarCaptionContainer();
    return x;
}

void caption_free(t_caption *x) {
    delete x->container;
    x->container = nullptr;
}

void caption_show(object *self, object *window, double ax, double ay, double aw, double ah, const char *text,
                  const t_jrgba *textcolor, const t_jrgba *bgcolor, long side, long edges, long translucent) {
    auto *x = reinterpret_cast<t_caption *>(self);
    juce::Colour ink = textcolor ? colour_of(*textcolor) : app::theme_colour("toolbar_enabled_off");
    if (translucent) ink = ink.withAlpha(0.7f);
    const juce::Colour bg = bgcolor ? colour_of(*bgcolor) : app::theme_colour("toolbar_background_active");
    double wr[4] = {0, 0, 0, 0};
    if (window) object_attr_getdouble_array(window, hsym("windowrect"), 4, wr);
    auto bubble = std::make_unique<CaptionBubble>(
        x->container, juce::String::fromUTF8(text ? text : ""),
        juce::Rectangle<int>(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(aw), static_cast<int>(ah)),
        static_cast<int>(side),
        juce::Rectangle<int>(static_cast<int>(wr[0]), static_cast<int>(wr[1]), static_cast<int>(wr[2]),
                             static_cast<int>(wr[3])),
        ink, bg, edges != 0);
    CaptionBubble *shown = bubble.get();
    x->container->setCaption(std::move(bubble));
    shown->show(false);
}

// Its callers cast the method to this type.
static_assert(std::is_same_v<decltype(&caption_show), caption_show_fn>);

void caption_hide(t_caption *x) { x->container->hideCaption(); }

// --- Drag lists -------------------------------------------------------------------------------------

struct t_draglist {
    object ob;
    object *owner;
    object *view;
    PlaylistItem *root;
    juce::Component::SafePointer<PlaylistComponent> *component;
    double rowsize;
};

qorclass *g_draglist_class = nullptr;

PlaylistComponent *component_of(t_draglist *x) { return x->component ? x->component->getComponent() : nullptr; }

void *draglist_new(symbol *, long argc, atom *argv) {
    if (!g_draglist_class) return nullptr;
    auto *x = static_cast<t_draglist *>(object_alloc(g_draglist_class));
    if (!x) return nullptr;
    x->owner = argc > 0 && atom_gettype(argv) == ATOM_OBJ ? atom_getobj(argv) : nullptr;
    x->component = new juce::Component::SafePointer<PlaylistComponent>();
    x->rowsize = 30;
    return x;
}

void draglist_free(t_draglist *x) {
    delete x->component;
    x->component = nullptr;
}

void redraw_owner(t_draglist *x) {
    if (x->owner && jbox_get_object(x->owner)) jbox_redraw(reinterpret_cast<t_jbox *>(x->owner));
}

void draglist_newpatcherview(t_draglist *x, object *view) {
    if (!view) return;
    x->view = view;
    auto *c = new PlaylistComponent(view, &x->ob, x->owner);
    c->rowHeight = x->rowsize;
    c->setVisible(true);
    object_method(view, hsym("setcontainedcomponent"), x->owner, static_cast<juce::Component *>(c));
    x->root = c->getRoot();
    *x->component = c;
}

void draglist_freepatcherview(t_draglist *, object *) {}

void draglist_size(t_draglist *x, double size) {
    // Rows under one pixel high would never fill the list: a size below 1
    // counts as 1.
    const double rows = std::max(1.0, size);
    if (rows == x->rowsize) return;
    x->rowsize = rows;
    if (PlaylistComponent *c = component_of(x)) {
        c->rowHeight = rows;
        if (PlaylistItem *root = c->getRoot()) root->treeHasChanged();
        c->repaint();
    }
    redraw_owner(x);
}

void draglist_refresh(t_draglist *x) {
    if (PlaylistComponent *c = component_of(x)) c->regenerateTree();
    redraw_owner(x);
}

void draglist_bgcolor(t_draglist *x, double r, double g, double b, double a) {
    if (PlaylistComponent *c = component_of(x)) c->background = t_jrgba{r, g, b, a};
}

void draglist_showview(t_draglist *x) {
    if (PlaylistComponent *c = component_of(x)) c->setVisible(true);
}

void draglist_repaintitem(t_draglist *x, long row) {
    if (PlaylistComponent *c = component_of(x)) c->repaintItem(row);
}

// --- The snippet-save client --------------------------------------------------------------------

struct t_favoritesave {
    object ob;
    object *view;
    symbol *command;
    long count;
    std::vector<atom> *atoms;
    long snippet_id;
    void *frame;
};

qorclass *g_favoritesave_class = nullptr;

long no_save(object *, const char *, long, long *) { return -1; }
void no_browser(long) {}
// The field is the window frame's own.
void frame_field(void *frame, object *client) {
    using show_fn = void (*)(void *, object *);
    if (auto show = qor::kernel::bound_function<show_fn>("patcherframe_showsavebyname"); show && frame)
        show(frame, client);
}

void *favoritesave_new(symbol *, long argc, atom *argv) {
    if (!g_favoritesave_class || argc < 3 || !argv) return nullptr;
    // A field that just went away is not opened again at once.
    if (favoritesave_now_ms() - favoritesave_last_disappear() < 1000) return nullptr;
    auto *x = static_cast<t_favoritesave *>(object_alloc(g_favoritesave_class));
    if (!x) return nullptr;
    x->view = atom_gettype(argv) == ATOM_OBJ ? atom_getobj(argv) : nullptr;
    x->frame = atom_gettype(argv + 1) == ATOM_OBJ ? static_cast<void *>(atom_getobj(argv + 1)) : nullptr;
    x->command = atom_gettype(argv + 2) == ATOM_SYM ? atom_getsym(argv + 2) : hsym("");
    x->atoms = new std::vector<atom>(argv + 3, argv + argc);
    x->count = static_cast<long>(x->atoms->size());
    x->snippet_id = -1;
    if (x->frame) favoritesave().show_save_by_name(x->frame, &x->ob);
    return x;
}

void favoritesave_free(t_favoritesave *x) {
    delete x->atoms;
    x->atoms = nullptr;
}

void fs_gettext(t_favoritesave *x, const char **out) {
    static char buffer[512];
    const char *classname = "";
    if (x->atoms && !x->atoms->empty() && atom_gettype(x->atoms->data()) == ATOM_OBJ) {
        object *o = atom_getobj(x->atoms->data());
        if (object *inner = o ? jbox_get_object(o) : nullptr) o = inner;
        if (symbol *name = o ? object_classname(o) : nullptr) classname = name->name;
    }
    favoritesave_proposal(buffer, sizeof buffer, classname, favoritesave_serial());
    if (out) *out = buffer;
}

void fs_getcmd(t_favoritesave *x, symbol **out) {
    if (out) *out = x->command;
}

void fs_getcount(t_favoritesave *x, long *out) {
    if (out) *out = x->count;
}

void fs_returnkey(t_favoritesave *x, const char *text) {
    favoritesave().save_snippet(x->view, text ? text : "", 0, &x->snippet_id);
    ++favoritesave_serial();
}

void fs_focuslost(t_favoritesave *, const char *) {}

void fs_editclicked(t_favoritesave *x) {
    if (x->snippet_id != -1) favoritesave().show_snippet_browser(x->snippet_id);
}

const char *fs_successstring(t_favoritesave *) { return str_tr("Snippet Saved!"); }
const char *fs_descriptionstring(t_favoritesave *) { return str_tr("Save Snippet"); }

void fs_disappeartime(t_favoritesave *, int64_t when) { favoritesave_last_disappear() = when; }

void fs_cleanup(t_favoritesave *x) {
    if (x->command) jmenu_command_setstate(x->command, 0);
    if (x->view) object_method(x->view, hsym("commandupdate"));
    object_free(x);
}

t_qor_err fs_notify(t_favoritesave *, symbol *, symbol *, void *, void *) { return 0; }

}  // namespace helpers_detail

ToolbarCaptionContainer *caption_container(object *caption) {
    return caption ? reinterpret_cast<helpers_detail::t_caption *>(caption)->container : nullptr;
}

PlaylistComponent *draglist_component(object *draglist) {
    return draglist ? helpers_detail::component_of(reinterpret_cast<helpers_detail::t_draglist *>(draglist)) : nullptr;
}

double draglist_rowsize(object *draglist) {
    return draglist ? reinterpret_cast<helpers_detail::t_draglist *>(draglist)->rowsize : 0;
}

favoritesave_services default_favoritesave_services() {
    return {helpers_detail::no_save, helpers_detail::no_browser, helpers_detail::frame_field};
}

favoritesave_services &favoritesave() {
    static favoritesave_services services = default_favoritesave_services();
    return services;
}

int64_t favoritesave_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long &favoritesave_serial() {
    static long serial = 1;
    return serial;
}

int64_t &favoritesave_last_disappear() {
    static int64_t when = 0;
    return when;
}

}  // namespace qor::content

using qor::content::helpers_detail::hsym;

extern "C" void caption_initclass(void) {
    using namespace qor::content::helpers_detail;
    if (g_caption_class) return;
    qorclass *c = class_new("caption", as_method(caption_new), as_method(caption_free), sizeof(t_caption), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(caption_show), "show", ARG_DIRECT, 0);
    class_addmethod(c, as_method(caption_hide), "hide", ARG_DIRECT, 0);
    class_register(hsym("nobox"), c);
    g_caption_class = c;
}

extern "C" void draglist_initclass(void) {
    using namespace qor::content::helpers_detail;
    if (g_draglist_class) return;
    qorclass *c = class_new("draglist", as_method(draglist_new), as_method(draglist_free), sizeof(t_draglist),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(draglist_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(draglist_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(draglist_size), "size", ARG_DIRECT, 0);
    class_addmethod(c, as_method(draglist_refresh), "refresh", ARG_DIRECT, 0);
    class_addmethod(c, as_method(draglist_bgcolor), "bgcolor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(draglist_showview), "showview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(draglist_repaintitem), "repaintitem", ARG_DIRECT, 0);
    class_register(hsym("nobox"), c);
    g_draglist_class = c;
}

extern "C" void favoritesave_initclass(void) {
    using namespace qor::content::helpers_detail;
    if (g_favoritesave_class) return;
    qorclass *c = class_new("favoritesave", as_method(favoritesave_new), as_method(favoritesave_free),
                            sizeof(t_favoritesave), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(fs_gettext), "gettext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_getcmd), "getcmd", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_getcount), "getcount", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_returnkey), "savebynamereturnkey", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_focuslost), "savebynamefocuslost", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_editclicked), "editclicked", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_successstring), "savebynamesuccessstring", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_descriptionstring), "savebynamedescriptionstring", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_disappeartime), "disappeartime", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_cleanup), "cleanup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fs_notify), "notify", ARG_DIRECT, 0);
    class_register(hsym("nobox"), c);
    g_favoritesave_class = c;
}
