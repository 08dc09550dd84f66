// The browser bar holder: shows a browser's patcher view inside the bar
// component of its owner view's window, sized to the bar and following it
// as the user drags the bar wider or narrower.
#include "content/browser/browser_bar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

#include "content/browser/patcher_browser.h"
#include "editor/frame/patcher_frame.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;
using qor::editor::frame::PatcherFrameComponent;

namespace qor::content {
namespace {

// Puts a browser's canvas into the browser bar of its owner's window, and gives the patcher views
// the commands that open it. A holder object and a JUCE component point at each other: messages
// such as "vis" and "getrect" reach the holder, which acts on the component, while the component
// follows the bar's size and tells the holder when it is destroyed. Either may go first, so each
// breaks the link on its way out. A static initialiser fills the browser's table of bar calls, and
// browserbarholder_initclass has to run before a holder can be made.
symbol *bar_sym(const char *text) { return gensym(text); }

class BrowserBarHolderComponent;

// The object header has to stay first, because the code casts between object pointers and this
// struct.
struct t_browserbarholder {
    object ob;
    object *ownerview;
    object *windowview;
    // Null when the owner view has no frame or no message manager exists, and again once the
    // component is destroyed. While it is set, holder_free deletes it.
    BrowserBarHolderComponent *component;
    juce::Component *bar;
    // Set while holder_vis runs, so a "vis" that comes back through the window view returns at
    // once.
    char busy;
    char deleted;
};

qorclass *g_holder_class = nullptr;

// Sits in the bar at the bar's size and holds the window view's canvas.
class BrowserBarHolderComponent : public juce::Component, private juce::ComponentListener {
public:
    BrowserBarHolderComponent(object *windowview, juce::Component *bar, t_browserbarholder *holder)
        : windowview_(windowview), bar_(bar), holder_(holder) {
        setName("BrowserBarHolder");
        if (bar) bar->addAndMakeVisible(this);
        juce::Component *child = nullptr;
        // The view writes its canvas through the pointer. If it writes nothing, child stays null
        // and the holder is just an empty component.
        if (windowview) object_method(windowview, bar_sym("patchercomponent"), &child);
        child_ = child;
        if (child) {
            addAndMakeVisible(child);
            child->setBounds(getLocalBounds());
        }
        // Comes after child_ is set, because the size change calls resized, which fits the canvas.
        // A bar 240 wide and 600 high gives the bounds 0, 0, 240, 600.
        if (bar) setBounds(0, 0, bar->getWidth(), bar->getHeight());
    }
    ~BrowserBarHolderComponent() override {
        stopListening();
        // Reached with a holder when something other than holder_free deletes the component;
        // holder_free calls forgetHolder first, so a holder being freed gets no message.
        if (holder_) object_method(&holder_->ob, bar_sym("component_deleted"));
    }
    void listen() {
        // The flag keeps repeated "vis" messages from registering twice.
        if (juce::Component *bar = bar_.getComponent(); bar && !listening_) {
            bar->addComponentListener(this);
            listening_ = true;
        }
    }
    void stopListening() {
        if (juce::Component *bar = bar_.getComponent(); bar && listening_) bar->removeComponentListener(this);
        listening_ = false;
    }
    // The canvas goes back to its view before the holder goes.
    void releaseChild() {
        // The parent is checked because the canvas may have been moved elsewhere since; then it is
        // left where it is.
        if (juce::Component *c = child_.getComponent(); c && c->getParentComponent() == this) removeChildComponent(c);
        child_ = nullptr;
    }
    void forgetHolder() { holder_ = nullptr; }
    void setOwnerView(object *v) { ownerview_ = v; }
    void resized() override {
        if (juce::Component *c = child_.getComponent()) c->setBounds(getLocalBounds());
    }

private:
    // Bounds are relative to the bar, so the position stays 0, 0 and a mere move of the bar
    // changes nothing.
    void componentMovedOrResized(juce::Component &c, bool, bool) override {
        if (&c == bar_.getComponent()) setBounds(0, 0, c.getWidth(), c.getHeight());
    }
    void componentBeingDeleted(juce::Component &c) override {
        if (&c == bar_.getComponent()) {
            c.removeComponentListener(this);
            listening_ = false;
        }
    }

    object *windowview_;
    object *ownerview_ = nullptr;
    // These become null by themselves when the bar or the canvas is deleted, so each use has to
    // fetch the pointer and test it.
    juce::Component::SafePointer<juce::Component> bar_, child_;
    t_browserbarholder *holder_;
    bool listening_ = false;
};

// Tries the view itself, then its top view, so a view nested in another finds the window's frame.
// Gives null when neither has one.
PatcherFrameComponent *frame_of_view(object *view) {
    if (!view) return nullptr;
    auto *f = object_attr_getobj(view, bar_sym("patcherframe"));
    if (!f) {
        if (object *root = patcherview_get_topview(view); root && root != view)
            f = object_attr_getobj(root, bar_sym("patcherframe"));
    }
    // The attribute carries a component pointer typed as an object. It has to go back to
    // juce::Component first, so that dynamic_cast can check that it really is a patcher frame.
    return f ? dynamic_cast<PatcherFrameComponent *>(reinterpret_cast<juce::Component *>(f)) : nullptr;
}

// --- Holder messages ---------------------------------------------------------------------------

void holder_vis(t_browserbarholder *x) {
    if (x->busy) return;
    x->busy = 1;
    if (x->windowview) object_method(x->windowview, bar_sym("vis"));
    if (x->component && !x->deleted) {
        // The window view gets a rect at the origin with the component's size, not its place in
        // the bar: a component of 240 by 600 gives 0, 0, 240, 600.
        const juce::Rectangle<int> b = x->component->getBounds();
        if (x->windowview) {
            const double r[4] = {0, 0, static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight())};
            object_attr_setdouble_array(x->windowview, bar_sym("rect"), 4, r);
        }
        // Following the bar starts with the first "vis", not in the constructor. holder_invis does
        // not stop it, so a hidden holder keeps the bar's size.
        x->component->listen();
        x->component->setVisible(true);
    }
    x->busy = 0;
}

void holder_invis(t_browserbarholder *x) {
    // After the component was destroyed from outside there is nothing to hide, so the message is
    // just posted.
    if (x->deleted) {
        object_post(&x->ob, "BBH invis caught deletingfromcomponent");
        return;
    }
    if (x->component) x->component->setVisible(false);
}

long holder_getrect(t_browserbarholder *x, t_rect *r) {
    if (!r) return 0;
    juce::Rectangle<int> b;
    // Without a component the rectangle stays empty and the caller gets four zeros.
    if (x->component && !x->deleted) b = x->component->getBounds();
    *r = {static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
          static_cast<double>(b.getHeight())};
    return 0;
}

// The bar decides the size.
long holder_setrect(t_browserbarholder *, t_rect *) { return 0; }

void holder_getdefaultfocuscomponent(t_browserbarholder *x, juce::Component **out) {
    if (!out) return;
    *out = x->component && !x->deleted && x->component->getWantsKeyboardFocus() ? x->component : nullptr;
}

void holder_getcomponentpeer(t_browserbarholder *x, juce::ComponentPeer **out) {
    if (out) *out = x->component && !x->deleted ? x->component->getPeer() : nullptr;
}

long holder_paintsbackground(t_browserbarholder *) { return 1; }

long holder_helpok(t_browserbarholder *, long *out) {
    if (out) *out = 0;
    return 0;
}

// Sent from the component's destructor. Both fields are set so that later messages, and
// holder_free, leave the dying component alone.
void holder_component_deleted(t_browserbarholder *x) {
    x->deleted = 1;
    x->component = nullptr;
}

void holder_notify(t_browserbarholder *, symbol *, symbol *, object *, void *) {}

t_qor_err holder_ownerview_get(t_browserbarholder *x, object *, long *ac, atom **av) {
    char alloc = 0;
    // Provides room for one atom in the caller's array; on failure nothing is written and the
    // getter reports -1.
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setobj(*av, x->ownerview);
    return 0;
}

t_qor_err holder_ownerview_set(t_browserbarholder *x, object *, long ac, atom *av) {
    // Anything but an object, an empty list included, clears the owner view. The bar chosen in
    // holder_new stays the same.
    x->ownerview = ac > 0 && av && atom_gettype(av) == ATOM_OBJ ? atom_getobj(av) : nullptr;
    if (x->component && !x->deleted) x->component->setOwnerView(x->ownerview);
    return 0;
}

t_browserbarholder *holder_new(symbol *, long argc, atom *argv) {
    // The window view is required as the first argument; without it no holder is made.
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJ || !atom_getobj(argv)) return nullptr;
    auto *x = static_cast<t_browserbarholder *>(object_alloc(g_holder_class));
    if (!x) return nullptr;
    x->windowview = atom_getobj(argv);
    x->ownerview = nullptr;
    x->component = nullptr;
    x->bar = nullptr;
    x->busy = x->deleted = 0;
    // Of the browser's options only the owner view concerns the holder.
    if (argc > 1 && atom_gettype(argv + 1) == ATOM_OBJ)
        if (object *d = atom_getobj(argv + 1); d && object_classname(d) == bar_sym("dictionary")) {
            object *owner = nullptr;
            if (dictionary_getobject(reinterpret_cast<t_dictionary *>(d), bar_sym("ownerview"), &owner) == 0)
                x->ownerview = owner;
        }
    // JUCE components need the message manager. Without it, or without a frame, the holder still
    // exists and answers messages, but has no component.
    if (x->ownerview && juce::MessageManager::getInstanceWithoutCreating()) {
        if (PatcherFrameComponent *frame = frame_of_view(x->ownerview)) {
            x->bar = frame->browserBar.get();
            x->component = new BrowserBarHolderComponent(x->windowview, x->bar, x);
            x->component->setOwnerView(x->ownerview);
        }
    }
    return x;
}

void holder_free(t_browserbarholder *x) {
    if (!x->deleted && x->component) {
        BrowserBarHolderComponent *c = x->component;
        x->component = nullptr;
        // The order matters: forgetHolder keeps the destructor from messaging the object being
        // freed, and releaseChild detaches the canvas, which belongs to its view, before the
        // component goes.
        c->forgetHolder();
        c->releaseChild();
        delete c;
    }
}

// --- Browser commands of the patcher views ------------------------------------------------------

// Shows the command's category for the view, through its window's controller.
void *patcherview_browser(object *view, symbol *s, long, atom *, atom *) {
    PatcherFrameComponent *frame = frame_of_view(view);
    object *controller = frame ? frame->getBrowserController() : nullptr;
    if (!controller) return nullptr;
    object *patcher = patcherview_get_patcher(view);
    symbol *ns = patcher ? object_attr_getsym(patcher, bar_sym("classnamespace")) : nullptr;
    // A patcher without a class namespace, or with an empty one, browses "box". The command symbol
    // itself names the category to show.
    patcherbrowser_show(controller, view, ns && ns != bar_sym("") ? ns : bar_sym("box"), s);
    return nullptr;
}

// Ticked while the window's bar shows the command.
long patcherview_browser_enable(object *view, symbol *s) {
    PatcherFrameComponent *frame = frame_of_view(view);
    // Symbols are unique per text, so comparing pointers is enough. Without a frame the state is
    // 0, yet the function still returns 1.
    jmenu_command_setstate(s, frame && frame->getActiveBrowserCommand() == s ? 1 : 0);
    return 1;
}

void add_browser_command(symbol *command) {
    if (command && command != bar_sym(""))
        qor::editor::patcherview_addcommand_dynamic(as_method(patcherview_browser), as_method(patcherview_browser_enable), command);
}

// Runs during static initialisation, so the browser reaches the bar through this table without
// calling the functions here by name.
const bool g_bar_calls_filled = [] {
    browserbar_calls &calls = patcherbrowser_barcalls();
    calls.isopen = [](object *view) { return browserbar_isopen(view); };
    calls.setvisible = [](object *view, bool on) { browserbar_setvisible(view, on); };
    calls.addcommand = add_browser_command;
    calls.activecommand = [](object *view) -> symbol * {
        PatcherFrameComponent *f = frame_of_view(view);
        return f ? f->getActiveBrowserCommand() : nullptr;
    };
    return true;
}();

}  // namespace

bool browserbar_available(object *view) { return frame_of_view(view) != nullptr; }

bool browserbar_isopen(object *view) {
    PatcherFrameComponent *f = frame_of_view(view);
    return f && f->browserBarVisible();
}

void browserbar_setvisible(object *view, bool visible) {
    if (PatcherFrameComponent *f = frame_of_view(view)) f->setBrowserBarVisible(visible);
}

browserbarholder_view browserbarholder_state(object *holder) {
    browserbarholder_view v;
    // The class name is checked before the cast; another object, or null, gives the default view
    // with null pointers and false flags.
    if (!holder || object_classname(holder) != bar_sym("browserbarholder")) return v;
    auto *x = reinterpret_cast<t_browserbarholder *>(holder);
    v.ownerview = x->ownerview;
    v.windowview = x->windowview;
    v.has_component = x->component != nullptr;
    v.deleted = x->deleted != 0;
    return v;
}

}  // namespace qor::content

using namespace qor::content;

extern "C" void browserbarholder_initclass(void) {
    if (g_holder_class) return;
    // The package categories' view commands open the browser through it.
    gensym("patcherview_browser")->binding = reinterpret_cast<void *>(&qor::content::patcherview_browser);
    qorclass *c = class_new("browserbarholder", as_method(holder_new), as_method(holder_free),
                            static_cast<long>(sizeof(t_browserbarholder)), nullptr, ARG_ATOMS, 0);
    struct row {
        const char *name;
        method m;
    };
    // as_method drops the parameter types, so each handler's signature has to match what the
    // sender of its message passes.
    const row direct[] = {
        {"vis", as_method(holder_vis)},
        {"invis", as_method(holder_invis)},
        {"getrect", as_method(holder_getrect)},
        {"setrect", as_method(holder_setrect)},
        {"getdefaultfocuscomponent", as_method(holder_getdefaultfocuscomponent)},
        {"getcomponentpeer", as_method(holder_getcomponentpeer)},
        {"paintsbackground", as_method(holder_paintsbackground)},
        {"helpok", as_method(holder_helpok)},
        {"component_deleted", as_method(holder_component_deleted)},
        {"notify", as_method(holder_notify)},
    };
    for (const row &r : direct) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    // Both names use the same getter and setter, so writing "assoc" changes what "ownerview"
    // reads.
    for (const char *name : {"ownerview", "assoc"})
        class_addattr(c, attribute_new(name, bar_sym("object"), 0, as_method(holder_ownerview_get),
                                       as_method(holder_ownerview_set)));
    class_register(bar_sym("nobox"), c);
    // Set last; it is the class holder_new allocates from and the mark that makes a second call
    // return early.
    g_holder_class = c;
}
