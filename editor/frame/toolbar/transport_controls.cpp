// The global transport's ring and its tempo drag, the window title in two
// weights, and the search field that searches the window's owner or the
// documentation.
#include "editor/frame/toolbar/transport_controls.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "app/qor_receiver.h"
#include "app/widgets/widget_services.h"
#include "editor/frame/patcher_frame.h"
#include "kernel/model/object_model.h"
#include "qor/qor_charset.h"
#include "qor/qor_colors.h"

namespace qor::editor::frame {

using qor::kernel::as_method;

namespace {

symbol *trsym(const char *s) { return gensym(s); }

// Each pointer is filled by its initclass function and read by the matching constructor, so the
// initclass must run before the first object of that class is created.
qorclass *g_transport_class = nullptr, *g_title_class = nullptr, *g_search_class = nullptr;

// --- Transport object -----------------------------------------------------------------------------------

long transport_getstate(t_toolbartransport *x) { return x->transport ? static_cast<long>(itm_getstate(x->transport)) : 0; }

// Numerator of the current time signature, which is 4 for 4/4 and 3 for 3/4. Without a transport
// it is 0, and paint takes that as a sign to draw no beat segments.
long transport_getnum(t_toolbartransport *x) {
    if (!x->transport) return 0;
    t_atom_long num = 0, den = 0;
    itm_gettimesignature(x->transport, &num, &den);
    return static_cast<long>(num);
}

// Beat within the current bar, taken from the transport's present tick position. paint treats it
// as counting from 1. The 0 returned without a transport is never drawn, because paint also
// requires a running state.
long transport_getbeat(t_toolbartransport *x) {
    if (!x->transport) return 0;
    t_atom_long bars = 0, beats = 0;
    double units = 0;
    itm_tickstobarbeatunits(x->transport, &bars, &beats, &units, 1, itm_getticks(x->transport));
    return static_cast<long>(beats);
}

double transport_gettempo(t_toolbartransport *x) { return x->transport ? itm_gettempo(x->transport) : 0; }

void transport_settempo(t_toolbartransport *x, double tempo) {
    if (x->transport) object_attr_setfloat(x->transport, trsym("tempo"), tempo);
}

void transport_setstate(t_toolbartransport *x, long n) {
    if (!x->transport) return;
    if (n)
        itm_resume(x->transport);
    else
        itm_pause(x->transport);
}

// Clock callback that reschedules itself once per beat while the transport runs. The repaint is
// requested before the running check, so the tick that finds the transport stopped still redraws
// the ring without its beat arc. After that the chain is dead until transport_notify or
// transport_createcomponent starts it again.
void transport_tick(t_toolbartransport *x) {
    qelem_set(x->qelem);
    ++x->ticks;
    if (!x->transport || !itm_getstate(x->transport)) return;
    double beat = 0;
    itm_barbeatunitstoticks(x->transport, 0, 1, &beat, 0, 0);
    // A beat length of zero or less would break the division below, so the chain ends here
    // instead.
    if (beat <= 0) return;
    const double now = itm_getticks(x->transport);
    // Distance in ticks to the next beat boundary. With a beat of 480 and now at 1000, floor gives
    // 2, the boundary is 3 * 480 = 1440 and 440 ticks remain. Exactly on a boundary, as at 960,
    // the result is a full beat and not 0.
    const double next = (std::floor(now / beat) + 1) * beat - now;
    // Dropping the fraction means the clock is never set later than the computed boundary. A
    // wake-up that comes slightly early just computes the short remainder and schedules again.
    x->lastDelay = std::trunc(itm_tickstoms(x->transport, next));
    clock_fdelay(x->tick, x->lastDelay);
}

// Runs from the qelem, so the component is repainted from the main thread's queue and not from the
// clock callback. The component is null until createcomponent has run.
void transport_qfn(t_toolbartransport *x) {
    if (x->c.component) x->c.component->repaint();
}

void *transport_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbartransport *>(object_alloc(g_transport_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    x->tick = clock_new(x, as_method(transport_tick));
    x->qelem = qelem_new(x, as_method(transport_qfn));
    x->dragging = 0;
    x->ticks = 0;
    x->lastDelay = -1;
    // The transport stays null when the control has no patcher. Every reader and setter here tests
    // for that, so such an object still works as a stopped transport with tempo 0.
    x->transport = nullptr;
    if (object *patcher = toolbarcontrol_patcher(&x->c)) {
        x->transport = itm_getfromarg(patcher, trsym(""));
        if (x->transport) {
            // The reference and the attachment are both undone in transport_free. The attachment
            // is what delivers the transport's messages to transport_notify.
            itm_reference(x->transport);
            object_attach_byptr_register(x, x->transport, trsym("nobox"));
        }
    }
    return x;
}

void transport_free(t_toolbartransport *x) {
    // The clock is stopped and freed before the qelem, because its callback sets the qelem and
    // reads the transport. The transport is released last.
    clock_unset(x->tick);
    object_free(x->tick);
    qelem_free(x->qelem);
    if (x->transport) {
        object_detach_byptr(x, x->transport);
        itm_dereference(x->transport);
    }
}

void transport_createcomponent(t_toolbartransport *x, juce::Component **out) {
    x->c.component = new ToolbarTransportComponent(x);
    // A transport that is already running has sent its start message earlier, so the beat chain is
    // started by hand here. The first tick then works out the wait to the next beat.
    if (transport_getstate(x)) clock_delay(x->tick, 0);
    if (out) *out = x->c.component;
}

// Only the start has to be caught. The tick chain notices a stop by itself at its next wake-up.
void transport_notify(t_toolbartransport *x, symbol *, symbol *msg, void *, void *) {
    if (msg == trsym("start")) clock_delay(x->tick, 0);
}

const char *transport_getcaptioninfo(t_toolbartransport *x) {
    // One buffer serves all transport objects, so the returned text holds only until the next
    // call. A caller that needs it longer must copy it.
    static char caption[128];
    if (x->dragging)
        sprintf_tr(caption, sizeof caption, "Tempo %.1f", transport_gettempo(x));
    else
        std::snprintf(caption, sizeof caption, "%s", str_tr("Global Transport"));
    return caption;
}

// The out-argument forms of the readers, for other objects.
void transport_getstate_out(t_toolbartransport *x, long *out) { *out = transport_getstate(x); }
void transport_getnum_out(t_toolbartransport *x, long *out) { *out = transport_getnum(x); }
void transport_getbeat_out(t_toolbartransport *x, long *out) { *out = transport_getbeat(x); }
void transport_gettempo_out(t_toolbartransport *x, double *out) { *out = transport_gettempo(x); }
void transport_setdragging(t_toolbartransport *x, long n) { x->dragging = static_cast<char>(n); }

}  // namespace

// Maps a vertical drag in pixels to a tempo, half a unit per pixel, with a dead zone of 10 pixels
// either way. From 120, dragging down 30 gives d = 15 and 120 - (15 - 5) = 110; dragging up 30
// gives 130. Subtracting the 5 makes the tempo leave the dead zone without a jump. Inside the zone
// the start tempo comes back unclamped.
double transport_drag_tempo(double startTempo, double dy) {
    const double d = dy * 0.5;
    double tempo = startTempo;
    if (d > 5)
        tempo = startTempo - (d - 5);
    else if (d < -5)
        tempo = startTempo - (d + 5);
    else
        return startTempo;
    return std::clamp(tempo, 1.0, 500.0);
}

ToolbarTransportComponent::ToolbarTransportComponent(t_toolbartransport *x)
    : ToolbarControlComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {}

void ToolbarTransportComponent::mouseDown(const juce::MouseEvent &e) {
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown() || !isEnabled()) return;
    // An Alt-click begins a tempo drag and leaves the play state alone; a plain click toggles it.
    // The start position and tempo are stored once, because mouseDrag computes from them every
    // time and does not add up small steps.
    if (e.mods.isAltDown()) {
        transport_setdragging(x_, 1);
        dragStartY = e.position.y;
        dragStartTempo = transport_gettempo(x_);
        if (item) item->keepCaption = true;
        dialValueChanged();
        return;
    }
    transport_setstate(x_, !transport_getstate(x_));
    repaint();
}

void ToolbarTransportComponent::mouseDrag(const juce::MouseEvent &e) {
    // The dragging flag ties the drag to a mouseDown that began with Alt, so pressing Alt halfway
    // through an ordinary click changes nothing. Letting go of Alt pauses the tempo change.
    if (!e.mods.isAltDown() || !x_->dragging) return;
    transport_settempo(x_, transport_drag_tempo(dragStartTempo, e.position.y - dragStartY));
    dialValueChanged();
}

void ToolbarTransportComponent::mouseUp(const juce::MouseEvent &e) {
    const bool wasDragging = x_->dragging != 0;
    // Cleared before dialValueChanged, since transport_getcaptioninfo chooses between the tempo
    // and the plain name by this flag. The old value is kept above for the test that follows.
    transport_setdragging(x_, 0);
    if (e.mods.isAltDown() && wasDragging) {
        dialValueChanged();
        if (item) item->keepCaption = false;
    } else if (item) {
        // Also reached when Alt was released before the mouse button, so the caption is not left
        // held.
        item->keepCaption = false;
    }
}

// Drawing order matters: the full ring, the arc of the current beat, the spokes that cut both into
// segments, and then the play or pause sign over the point where the spokes meet.
void ToolbarTransportComponent::paint(juce::Graphics &g) {
    const float cx = getWidth() / 2.0f, cy = getHeight() / 2.0f, radius = 9.5f;
    const bool active = windowActive();
    const long n = transport_getnum(x_);
    juce::Colour on, off;
    getEnabledColors(on, off);
    g.setColour(toolbar_theme_colour(active ? "toolbar_disabled_active" : "toolbar_disabled_inactive"));
    g.drawEllipse(cx - radius, cy - radius, radius * 2, radius * 2, 3.5f);
    const bool running = transport_getstate(x_) != 0;
    if (running && n > 0) {
        const long b = transport_getbeat(x_);
        const float step = juce::MathConstants<float>::twoPi / static_cast<float>(n);
        juce::Path arc;
        // Angles run clockwise from the top. In 4/4 the step is a quarter turn, so beat 1 covers 0
        // to 90 degrees and beat 4 covers 270 to 360.
        arc.addCentredArc(cx, cy, radius, radius, 0, (b - 1) * step, b * step, true);
        g.setColour(off);
        g.strokePath(arc, juce::PathStrokeType(3.5f));
    }
    if (n > 0) {
        g.setColour(toolbar_theme_colour(active ? "toolbar_background_active" : "toolbar_background_inactive"));
        for (long i = 0; i < n; ++i) {
            const double a = i * juce::MathConstants<double>::twoPi / static_cast<double>(n);
            // The spokes use the toolbar's background colour, so they show as gaps. At 24 pixels
            // they reach well past the ring, whose outer edge is at 9.5 + 1.75 pixels.
            g.drawLine(cx, cy, cx + static_cast<float>(24 * std::sin(a)), cy - static_cast<float>(24 * std::cos(a)),
                       1.5f);
        }
    }
    g.setColour(off);
    if (running) {
        g.fillRect(cx - 4, cy - 4, 2.5f, 8.0f);
        g.fillRect(cx + 1.5f, cy - 4, 2.5f, 8.0f);
    } else {
        juce::Path p;
        p.addTriangle(cx - 2.5f, cy - 4, cx + 4.5f, cy, cx - 2.5f, cy + 4);
        g.fillPath(p);
    }
}

void toolbartransport_initclass() {
    qorclass *c = class_new("toolbartransport", as_method(transport_new), as_method(transport_free),
                            sizeof(t_toolbartransport), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(transport_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transport_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transport_getstate_out), "getstate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transport_getnum_out), "getnum", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transport_getbeat_out), "getbeat", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transport_getcaptioninfo), "getcaptioninfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transport_setstate), "setstate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transport_setdragging), "setdragging", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transport_settempo), "settempo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transport_gettempo_out), "gettempo", ARG_DIRECT, 0);
    class_register(trsym("nobox"), c);
    g_transport_class = c;
}

// --- Title ----------------------------------------------------------------------------------------------

namespace {

struct t_toolbartitle {
    t_toolbarcontrol c;
    object *patcher;
};

void *title_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbartitle *>(object_alloc(g_title_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    // Null until createcomponent attaches, so title_free has nothing to detach for an object that
    // never got a component.
    x->patcher = nullptr;
    return x;
}

void title_free(t_toolbartitle *x) {
    if (x->patcher) object_detach_byptr(x, x->patcher);
}

void title_createcomponent(t_toolbartitle *x, juce::Component **out) {
    x->c.component = new ToolbarTitleComponent(x->c.item, &x->c.ob, x->c.control);
    x->patcher = toolbarcontrol_patcher(&x->c);
    if (x->patcher) object_attach_byptr_register(x, x->patcher, trsym("nobox"));
    if (out) *out = x->c.component;
}

void title_notify(t_toolbartitle *x, symbol *, symbol *msg, void *sender, void *data) {
    // The patcher is going away before this object. Clearing the pointer keeps title_free from
    // detaching from a freed object, and later messages fail the sender test.
    if (msg == trsym("free") && sender == x->patcher) {
        object_detach_byptr(x, x->patcher);
        x->patcher = nullptr;
        return;
    }
    if (msg != trsym("attr_modified") || sender != x->patcher || !data) return;
    // For attr_modified, data is the attribute object. Asking for its name limits the repaint to
    // changes of the title.
    if (static_cast<symbol *>(object_method(data, trsym("getname"))) == trsym("title") && x->c.component)
        x->c.component->repaint();
}

// Swaps only the weight word when the style has one, so a style named "Condensed Regular" becomes
// "Condensed Bold" or "Condensed Light". A style without "Regular" gets the bold flag, or has its
// whole style name replaced by "Light".
juce::Font weighted(bool bold) {
    juce::Font f = qor::app::system_font(16.0f, juce::Font::plain);
    juce::String style = f.getTypefaceStyle();
    if (style.contains("Regular")) {
        f.setTypefaceStyle(style.replace("Regular", bold ? "Bold" : "Light"));
    } else if (bold) {
        f.setBold(true);
    } else {
        f.setTypefaceStyle("Light");
    }
    return f;
}

}  // namespace

void ToolbarTitleComponent::paint(juce::Graphics &g) {
    object *view = activeView();
    // Both members are reset on every paint, so they describe what this paint drew and are empty
    // when there is no view.
    head = tail = {};
    if (!view) return;
    symbol *t = object_attr_getsym(view, trsym("title"));
    const juce::String title = juce::String::fromUTF8(t ? t->name : "");
    juce::Colour on, off;
    getEnabledColors(on, off);
    g.setColour(object_method(view, trsym("hasfocus")) ? on : off);
    // The title splits at its last space, which stays with the bold part. "My first patch" gives
    // "My first " and "patch", and the space is then included in the width that places the light
    // part.
    const int space = title.lastIndexOfChar(' ');
    head = space >= 0 ? title.substring(0, space + 1) : title;
    const int w = getWidth(), h = getHeight();
    const juce::Font bold = weighted(true), light = weighted(false);
    g.setFont(bold);
    g.drawText(head, 4, 0, w - 4, h, juce::Justification::centredLeft, true);
    const int x = static_cast<int>(bold.getStringWidthFloat(head)) + 4;
    // The light part is left out when the bold part leaves 5 pixels or less.
    if (x < w - 5) {
        const juce::String rest = space >= 0 ? title.substring(space + 1) : title;
        // Without a space, rest equals the title, which is already drawn in bold, so nothing
        // follows it.
        if (rest != title) {
            tail = rest;
            g.setFont(light);
            g.drawText(tail, x, 0, w - x, h, juce::Justification::centredLeft, true);
        }
    }
}

void toolbartitle_initclass() {
    qorclass *c = class_new("toolbartitle", as_method(title_new), as_method(title_free), sizeof(t_toolbartitle),
                            nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(title_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(title_notify), "notify", ARG_DIRECT, 0);
    class_register(trsym("nobox"), c);
    g_title_class = c;
}

// --- Search bar -----------------------------------------------------------------------------------------

namespace {

struct t_toolbarsearchbar {
    t_toolbarcontrol c;
    double dummycolor[4];
    void *obex;  // keeps the theme-colour link, freed with the object
};

// The owner of the frame's view, when the item has a frame.
object *search_owner(t_toolbarsearchbar *x) {
    if (!x->c.item) return nullptr;
    object *view = x->c.item->toolbar.frame.view;
    return view ? object_attr_getobj(view, trsym("owner")) : nullptr;
}

// An owner that has a performsearch method gets the raw text. Otherwise the text becomes a
// documentation address, offered first to a unibrowser object and, if none can be created, to the
// application's receiver.
void search_perform(t_toolbarsearchbar *x, const char *text) {
    object *owner = search_owner(x);
    if (owner && zgetfn(owner, trsym("performsearch"))) {
        object_method(owner, trsym("performsearch"), const_cast<char *>(text));
        return;
    }
    atom address;
    atom_setsym(&address, gensym(search_address(text).c_str()));
    if (object *browser = static_cast<object *>(object_new_typed(trsym("nobox"), trsym("unibrowser"), 1, &address))) {
        // Creating the object with the address is all that is needed here, so it is freed at once.
        object_free(browser);
        return;
    }
    // Until the documentation browser is a class, the receiver opens it.
    if (object *qor = qor::app::bound_receiver()) object_method_typed(qor, trsym("showunibrowser"), 1, &address, nullptr);
}

// Reports whether the owner can search while the user types. Both results are cleared first, and
// obj may be set with fn still null when the owner has no performsearch method, so callers must
// test fn.
void search_wantslivesearch(t_toolbarsearchbar *x, object **obj, method *fn) {
    *obj = nullptr;
    *fn = nullptr;
    object *owner = search_owner(x);
    if (!owner) return;
    *obj = owner;
    *fn = zgetfn(owner, trsym("performsearch"));
}

void search_setsearchtext(t_toolbarsearchbar *x, const char *text) {
    auto *c = dynamic_cast<ToolbarSearchBarComponent *>(x->c.component);
    if (!c || !text) return;
    // The text goes in at the caret and replaces only a selection; other text in the field
    // remains.
    c->editor->getEditor().insertTextAtCaret(juce::String::fromUTF8(text));
}

// Serves as the change hook for the theme colours linked in search_new. The field's colours are
// read again from the theme in updateColors, not from the numbers stored here. With fewer than
// four arguments the remaining entries keep their values.
t_qor_err search_dummycolor_set(t_toolbarsearchbar *x, void *, long argc, atom *argv) {
    for (long i = 0; i < 4 && i < argc; ++i) x->dummycolor[i] = atom_getfloat(argv + i);
    if (auto *c = dynamic_cast<ToolbarSearchBarComponent *>(x->c.component)) c->updateColors();
    return QOR_ERR_NONE;
}

void *search_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbarsearchbar *>(object_alloc(g_search_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    for (double &d : x->dummycolor) d = 0;
    for (const char *name : {"toolbar_enabled_off", "toolbar_searchbar_background", "toolbar_searchbar_text",
                             "toolbar_searchbar_hilite", "toolbar_searchbar_emptytext"})
        jcolor_linkcolor(&x->c.ob, trsym(name), trsym("dummycolor"));
    return x;
}

void search_createcomponent(t_toolbarsearchbar *x, juce::Component **out) {
    x->c.component = new ToolbarSearchBarComponent(x->c.item, &x->c.ob, x->c.control);
    if (out) *out = x->c.component;
}

}  // namespace

std::string search_address(const char *text) {
    if (!text) text = "";
    const size_t n = std::strlen(text);
    // Percent-encoding turns one byte into at most three characters, and one more is needed for
    // the terminator. A text of 3 bytes gets 10, and an empty or null text gets 1.
    std::vector<char> encoded(3 * n + 1);
    charset_urlencode_bounded(text, encoded.data(), encoded.size());
    return std::string("#search/") + encoded.data();
}

ToolbarSearchBarComponent::ToolbarSearchBarComponent(PatcherToolbarItemComponent *i, object *o, t_jcontrol *c)
    : ToolbarControlComponent(i, o, c) {
    editor = std::make_unique<qor::editor::ClearableTextEditor>(true);
    updateColors();
    editor->setHasClearButton(true);
    editor->setHasMagnifyingGlass(true);
    addAndMakeVisible(*editor);
    editor->getEditor().addListener(this);
    editor->addClearableTextEditorListener(this);
    // The true also passes on mouse events from the editor's child components, which would
    // otherwise not reach this component.
    editor->addMouseListener(this, true);
    if (c && c->extra && *c->extra->name) editor->setEmptyText(juce::String::fromUTF8(c->extra->name));
}

ToolbarSearchBarComponent::~ToolbarSearchBarComponent() {
    editor->getEditor().removeListener(this);
    editor->removeMouseListener(this);
}

void ToolbarSearchBarComponent::updateColors() {
    if (!editor) return;
    editor->setBackgroundColour(toolbar_theme_colour("toolbar_searchbar_background"));
    const juce::Colour text = toolbar_theme_colour("toolbar_searchbar_text");
    editor->setTextColour(text);
    editor->setHighlightBackgroundColour(toolbar_theme_colour("toolbar_searchbar_hilite"));
    editor->setEmptyTextColour(toolbar_theme_colour("toolbar_searchbar_emptytext"));
    editor->setMagnifyingGlassColour(text);
    editor->repaint();
    repaint();
}

void ToolbarSearchBarComponent::resized() {
    // A strip 22 pixels high, centred vertically: at a height of 40 it covers 9 to 31.
    if (editor) editor->setBounds(0, getHeight() / 2 - 11, getWidth(), 22);
}

void ToolbarSearchBarComponent::performSearch(bool incremental) {
    // While typing, the search goes out only if the owner handles it itself. This keeps each
    // keystroke from opening the documentation, which search_perform would do for an owner without
    // the method. A search that is not incremental is sent in either case.
    if (incremental) {
        object *obj = nullptr;
        method fn = nullptr;
        object_method(controlObject, trsym("wantslivesearch"), &obj, &fn);
        if (!fn) return;
    }
    // The UTF-8 pointer belongs to a temporary string that lives until this call returns, so a
    // receiver must copy the text to keep it.
    object_method(controlObject, trsym("performsearch"),
                  const_cast<char *>(editor->getEditor().getText().toRawUTF8()));
}

void toolbarsearchbar_initclass() {
    qorclass *c = class_new("toolbarsearchbar", as_method(search_new), nullptr, sizeof(t_toolbarsearchbar), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(search_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(search_perform), "performsearch", ARG_DIRECT, 0);
    class_addmethod(c, as_method(search_wantslivesearch), "wantslivesearch", ARG_DIRECT, 0);
    class_addmethod(c, as_method(search_setsearchtext), "setsearchtext", ARG_DIRECT, 0);
    class_addattr(c, attribute_new("dummycolor", trsym("float64"), 0, nullptr, as_method(search_dummycolor_set)));
    // Tells the class where the obex pointer sits in the struct, so the offset must follow that
    // field if the layout changes.
    class_obexoffset_set(c, offsetof(t_toolbarsearchbar, obex));
    class_register(trsym("nobox"), c);
    g_search_class = c;
    // The inspector, below the frame, fills a view's search bar through it.
    trsym("patcherview_setsearchbartext")->binding = reinterpret_cast<void *>(&patcherview_setsearchbartext);
}

}  // namespace qor::editor::frame
