// The debug menu, the miniature calendar, the autosave-snapshot check box
// and the view-mode menu of patcher windows' toolbars.
#include "editor/frame/toolbar/mode_controls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/widgets/widget_services.h"
#include "editor/frame/patcher_frame.h"
#include "kernel/model/object_model.h"
#include "qor/qor_debugger.h"
#include "qor/qor_symbols.h"
#include "qor/qor_time.h"

namespace qor::editor::frame {

using qor::kernel::as_method;

namespace {

// Every attribute, message and icon name below goes through this shorthand. Symbols are unique for
// a given string, so they can be compared by pointer, as the notify functions do.
symbol *ms(const char *s) { return gensym(s); }

// Asks the object that came with a notification for its name. Null data gives null, which equals
// no symbol made by ms(), so the comparisons in the notify functions fail without a further check.
symbol *changed_name(void *data) {
    return data ? static_cast<symbol *>(object_method(data, ms("getname"))) : nullptr;
}

// A null patcher reads as 0, the same as no tracing. The component can therefore go on painting
// after debug_notify has dropped a freed patcher.
long patcher_tracing(object *patcher) {
    return patcher ? static_cast<long>(object_attr_getlong(patcher, ms("tracing"))) : 0;
}

juce::Colour background(bool active) {
    return toolbar_theme_colour(active ? "toolbar_background_active" : "toolbar_background_inactive");
}

// The calendar's services, bound by their names where the calendar exists.
using calendar_view_fn = long (*)(object *view);
using calendar_special_fn = long (*)();

// Looks the service up at every call, so it may be bound after the toolbar was made. An unbound
// service or a null view counts as not showing.
long calendar_showing(object *view) {
    auto f = qor::kernel::bound_function<calendar_view_fn>("calendarwindow_isshowing");
    return f && view ? f(view) : 0;
}

}  // namespace

// --- Debug menu -------------------------------------------------------------------------------------------

const float s_toolbardebug_illuscycle[16] = {1.0f, 0.95f, 0.9f, 0.85f, 0.8f, 0.75f, 0.7f, 0.65f,
                                             0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f};

ToolbarDebugMenuComponent::ToolbarDebugMenuComponent(t_toolbardebug *x)
    : ToolbarMenuComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {
    icon = createDrawableForIcon(ms("trace.svg"));
    // Notifications report changes, not the present value. A patcher that is already in mode 2
    // when its toolbar is built would not pulse without this call.
    if (tracing() == 2) tracingChanged(2);
}

long ToolbarDebugMenuComponent::tracing() const { return patcher_tracing(x_->patcher); }

// Restores full alpha before anything else: leaving mode 2 in mid-pulse would otherwise keep the
// icon faded. The timer runs at 200 ms a step, so the 16 steps of a pulse take 3.2 seconds.
void ToolbarDebugMenuComponent::tracingChanged(long t) {
    pulseAlpha = 1.0f;
    if (t == 2) {
        pulseStep = 0;
        startTimer(200);
    } else {
        stopTimer();
    }
    repaint();
}

void ToolbarDebugMenuComponent::timerCallback() {
    // pulseStep holds the step to show next and may rest at 16 between ticks, so it is wrapped
    // before it indexes the table. At 15 this tick shows 0.95 and stores 16; the next tick turns
    // 16 into 0, shows 1.0 and stores 1.
    int i = pulseStep;
    if (i == 16) i = 0;
    pulseStep = i + 1;
    pulseAlpha = s_toolbardebug_illuscycle[i];
    repaint();
}

void ToolbarDebugMenuComponent::paintIcon(juce::Graphics &g, juce::Colour fg, juce::Colour bg) {
    lastForeground = fg;
    if (icon) paint_toolbar_icon(g, *icon, fg, bg, icon_area(*this));
}

void ToolbarDebugMenuComponent::paint(juce::Graphics &g) {
    juce::Colour on, off;
    getEnabledColors(on, off);
    // Any non-zero tracing lights the icon. The pulse scales the alpha the colour already has, so
    // both effects combine.
    const juce::Colour fg = (tracing() != 0 ? on : off).withMultipliedAlpha(pulseAlpha);
    paintIcon(g, fg, background(windowActive()));
}

void ToolbarDebugMenuComponent::mouseEnter(const juce::MouseEvent &e) {
    if (tracing() == 2 && msg_debug_intraceloop()) repaint();
    ToolbarControlComponent::mouseEnter(e);
}

void ToolbarDebugMenuComponent::mouseExit(const juce::MouseEvent &e) { ToolbarControlComponent::mouseExit(e); }

void ToolbarDebugMenuComponent::mouseDown(const juce::MouseEvent &e) {
    // The menu is rebuilt on each press from the tracing value read here, because its entries
    // depend on what the debugger is doing at that moment.
    const long t = tracing();
    mouseExit(e);
    buildMenu(t);
    // Above the control wherever the toolbar is, and also while disabled.
    mouseDownMenu(e, false);
}

void ToolbarDebugMenuComponent::buildMenu(long t) {
    // Without a queue nothing is pending. The size comes back as a pointer-sized result and is
    // cast to an integer before the comparison.
    object *queue = debugqueue_getinstance();
    const bool pending = queue && reinterpret_cast<t_atom_long>(object_method(queue, ms("getsize"))) > 0;
    buildMenu(t, msg_debug_intraceloop() != 0, msg_debug_illustrationpaused() != 0, pending);
}

// Fills the entries and records in menuMode which of three layouts was built. itemSelected()
// switches on bare positions, and headers and separators take a position too, so any change of
// order here needs the same change there. In mode 1 the positions are header 0, Step 1, Continue
// 2, Abort 3, separator 4, Cancel 5 and Disable 6.
void ToolbarDebugMenuComponent::buildMenu(long t, bool looping, bool paused, bool pending) {
    entries.clear();
    selectedIndex = -1;
    // With nothing pending the entry is disabled, not left out, so the entry after it keeps its
    // position.
    auto cancel = [&] {
        if (pending)
            addMenuItem(str_tr("Cancel Pending Events"), 0);
        else
            addDisabledItem(str_tr("Cancel Pending Events"));
    };
    if (t == 1 && looping) {
        addHeader(str_tr("Debugging"));
        addMenuItem(str_tr("Step"), 0);
        addMenuItem(str_tr("Continue"), 0);
        addMenuItem(str_tr("Abort"), 0);
        addSeparator();
        cancel();
        addMenuItem(str_tr("Disable Debugging"), 0);
        menuMode = 1;
    } else if (t == 2 && looping) {
        addHeader(str_tr("Illustration Mode"));
        // Pause and Continue swap their enabled state but hold positions 1 and 2 either way, with
        // Cancel at 4 and Disable at 5.
        if (paused) {
            addDisabledItem(str_tr("Pause"));
            addMenuItem(str_tr("Continue"), 0);
        } else {
            addMenuItem(str_tr("Pause"), 0);
            addDisabledItem(str_tr("Continue"));
        }
        addSeparator();
        cancel();
        addMenuItem(str_tr("Disable Illustration Mode"), 0);
        menuMode = 2;
    } else {
        // Outside a trace loop the menu is a plain choice of mode, even if tracing is already 1 or
        // 2. There is no header here, so the positions start at 0, and the mode in force is marked
        // through selectedIndex.
        addMenuItem(str_tr("Debugging"), 0);
        addMenuItem(str_tr("Illustration Mode"), 0);
        if (t == 1) selectedIndex = 0;
        if (t == 2) selectedIndex = 1;
        if (owner) owner->repaint();
        menuMode = 0;
    }
}

// Turns the chosen position into an action by the menuMode that the last buildMenu() left.
// Positions of headers and separators fall through to the defaults and do nothing.
void ToolbarDebugMenuComponent::itemSelected() {
    object *view = x_->view;
    // The patcher goes along as the argument of "clear". The queue is fetched anew, since the menu
    // keeps no pointer to it.
    auto queue_clear = [&] {
        if (object *q = debugqueue_getinstance()) object_method(q, ms("clear"), x_->patcher);
    };
    const long i = static_cast<long>(selectedIndex);
    if (menuMode == 1) {
        switch (i) {
            case 1: msg_debug_step(); break;
            case 2: msg_debug_continue(); break;
            case 3: msg_debug_abort(); break;
            case 5: queue_clear(); break;
            case 6:
                // This is the same message that the mode choice sends to turn debugging on; the
                // "illustration" entry below is paired in the same way.
                if (view) object_method(view, ms("traceenable"));
                break;
            default: break;
        }
    } else if (menuMode == 2) {
        switch (i) {
            case 1: msg_debug_pause(); break;
            case 2: msg_debug_continue(); break;
            case 4: queue_clear(); break;
            case 5:
                if (view) object_method(view, ms("illustration"));
                break;
            default: break;
        }
    } else if (view && (i == 0 || i == 1)) {
        object_method(view, ms(i == 0 ? "traceenable" : "illustration"));
    }
    // The menu shows no chosen entry: the icon is the control's face.
    selectedIndex = -1;
    repaint();
}

namespace {

// Set by the initclass functions at the end of the file. The new functions allocate from them, so
// a class must be initialised before its first object is made.
qorclass *g_debug_class = nullptr, *g_calendar_class = nullptr, *g_autosave_class = nullptr,
         *g_viewmode_class = nullptr;

void *debug_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbardebug *>(object_alloc(g_debug_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    x->view = toolbarcontrol_view(&x->c);
    x->patcher = toolbarcontrol_patcher(&x->c);
    // Attaching is what makes the patcher's "free" and "attr_modified" messages reach
    // debug_notify. A control without a patcher stays unattached.
    if (x->patcher) object_attach_byptr_register(x, x->patcher, ms("nobox"));
    return x;
}

void debug_free(t_toolbardebug *x) {
    // The pointer is null if the patcher was freed first, because debug_notify clears it. The
    // detach thus runs on a patcher that still exists.
    if (x->patcher) object_detach_byptr(x, x->patcher);
}

void debug_createcomponent(t_toolbardebug *x, juce::Component **out) {
    auto *c = new ToolbarDebugMenuComponent(x);
    // debug_notify finds the component through this field; before it is set, tracing changes have
    // nothing to update.
    x->c.component = c;
    if (out) *out = c;
}

void debug_notify(t_toolbardebug *x, symbol *, symbol *msg, void *sender, void *data) {
    // The patcher is going away, so the pointer is dropped at once. Later reads of tracing then
    // give 0, and debug_free skips the detach.
    if (msg == ms("free") && sender == x->patcher) {
        x->patcher = nullptr;
        return;
    }
    if (msg != ms("attr_modified") || sender != x->patcher || changed_name(data) != ms("tracing")) return;
    // The cast yields null when no component has been created yet, and the change is then ignored.
    // The constructor reads the value later on its own.
    if (auto *c = dynamic_cast<ToolbarDebugMenuComponent *>(x->c.component)) c->tracingChanged(patcher_tracing(x->patcher));
}

}  // namespace

// --- Calendar ---------------------------------------------------------------------------------------------

void calendar_month(int year, int month, int *firstColumn, int *days) {
    using namespace std::chrono;
    // The month must be 1 to 12. c_encoding() counts from Sunday as 0, and ym / last takes care of
    // leap years: February 2024 gives column 4, a Thursday, and 29 days.
    const year_month ym{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}};
    if (firstColumn) *firstColumn = static_cast<int>(weekday{sys_days{ym / 1}}.c_encoding());
    if (days) *days = static_cast<int>(static_cast<unsigned>((ym / last).day()));
}

// Walks the days from the first column, going to a new row after column 6. With first 4 in a
// component of 30 by 30, day 1 lies at x 17, y 6, day 3 at x 23, and day 4 starts the second row
// at x 5, y 10.
std::vector<calendar_cell> calendar_cells(int first, int days, int today, long firstWeekday, int w, int h) {
    // With Monday as the first day, the columns move one to the left. Sunday, column 0, becomes -1
    // and wraps to the last column, 6.
    if (firstWeekday == 2 && --first < 0) first = 6;
    // Offsets from the middle of the component. Cells are 2 pixels wide at steps of 3, which
    // leaves a gap of 1, and the seven columns span 20 pixels evenly about the middle.
    static const int kColumns[7] = {-10, -7, -4, -1, 2, 5, 8};
    std::vector<calendar_cell> cells;
    int column = std::clamp(first, 0, 6), row = 0;
    // Six rows are enough for any month: 31 days that start in column 6 need 37 places, and six
    // rows have 42. The row limit matters just for a day count larger than that.
    for (int day = 1; day <= days && row < 6; ++day) {
        cells.push_back({{w / 2 + kColumns[column], h / 2 - 9 + 4 * row, 2, 3}, day == today});
        if (++column == 7) {
            column = 0;
            ++row;
        }
    }
    return cells;
}

ToolbarCalendarComponent::ToolbarCalendarComponent(t_toolbarcalendar *x)
    : ToolbarControlComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {}

void ToolbarCalendarComponent::mouseDown(const juce::MouseEvent &e) {
    // A press with the right button, Ctrl or Alt ends here without reaching the item. Other
    // presses go to calendar_clicked through the "clicked" message.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown() || e.mods.isAltDown() || !isEnabled()) return;
    object_method(&x_->c.ob, ms("clicked"));
    repaint();
}

void ToolbarCalendarComponent::paint(juce::Graphics &g) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The month is worked out afresh at each paint, so a new day shows with the next repaint. A
    // bound calendar service is preferred, and calendar_month() stands in when there is none.
    int first = 0, days = 30;
    using month_fn = void (*)(long year, long month, long *first, long *second, long *days);
    if (auto f = qor::kernel::bound_function<month_fn>("calendargrid_firstdayofmonth")) {
        long fc = 0, second = 0, n = 0;
        // tm_year counts from 1900 and tm_mon from 0, so both are shifted: 124 and 1 become 2024
        // and 2. The second result is taken because the service's signature has it, and is not
        // used.
        f(local.tm_year + 1900, local.tm_mon + 1, &fc, &second, &n);
        first = static_cast<int>(fc);
        days = static_cast<int>(n);
    } else {
        calendar_month(local.tm_year + 1900, local.tm_mon + 1, &first, &days);
    }
    juce::Colour on, off;
    getEnabledColors(on, off);
    const juce::Colour c = calendar_showing(activeView()) ? on : off;
    // Today is the same colour at 0.8 alpha unless the special-day service answers 1 or 2. That
    // service is asked just while the window is active, so an inactive window keeps the plain
    // colour.
    juce::Colour t = c.withAlpha(0.8f);
    if (windowActive())
        if (auto special = qor::kernel::bound_function<calendar_special_fn>("calendar_todayisspecial")) {
            const long kind = special();
            if (kind == 2) t = toolbar_theme_colour("calendar_success");
            if (kind == 1) t = toolbar_theme_colour("lesson_step_circle");
        }
    lastColour = c;
    lastTodayColour = t;
    lastCells = calendar_cells(first, days, local.tm_mday, sysdateformat_getfirstweekday(), getWidth(), getHeight());
    for (const calendar_cell &cell : lastCells) {
        g.setColour(cell.today ? t : c);
        g.fillRect(cell.area);
    }
}

namespace {

// Attaches to nothing and stores no object pointers, which is why the class is registered without
// a free function.
void *calendar_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbarcalendar *>(object_alloc(g_calendar_class));
    if (x) toolbarcontrol_init(&x->c, argc, argv);
    return x;
}

void calendar_createcomponent(t_toolbarcalendar *x, juce::Component **out) {
    auto *c = new ToolbarCalendarComponent(x);
    x->c.component = c;
    if (out) *out = c;
}

// Finds the view at the time of the click, as none is stored. With no view or no bound service the
// click has no effect.
void calendar_clicked(t_toolbarcalendar *x) {
    if (auto show = qor::kernel::bound_function<calendar_view_fn>("calendarwindow_show"))
        if (object *view = toolbarcontrol_view(&x->c)) show(view);
}

}  // namespace

// --- Autosave snapshot --------------------------------------------------------------------------------------

namespace {

// Checks that the owner answers the message before sending it. An absent owner, or one without the
// method, reads as off.
long owner_state(t_toolbarautosavesnapshot *x) {
    return x->owner && zgetfn(x->owner, ms("getautosavesnapshotstate"))
               ? reinterpret_cast<t_atom_long>(object_method(x->owner, ms("getautosavesnapshotstate")))
               : 0;
}

void read_state(t_toolbarautosavesnapshot *x) {
    // Set without a notification: a normal toggle would run buttonClicked(), which would send the
    // state straight back to the owner it was just read from.
    if (auto *c = dynamic_cast<ToolbarAutosavesnapshotComponent *>(x->c.component))
        c->checkBox.setToggleState(owner_state(x) != 0, juce::dontSendNotification);
}

// Moves the attachment to the view's present owner. The old one is detached first, or its messages
// would go on arriving, and the box is read again at the end; with no owner it shows unchecked.
void update_owner(t_toolbarautosavesnapshot *x) {
    if (x->owner) object_detach_byptr(x, x->owner);
    x->owner = x->view ? object_attr_getobj(x->view, ms("owner")) : nullptr;
    if (x->owner) object_attach_byptr_register(x, x->owner, ms("nobox"));
    read_state(x);
}

void *autosave_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbarautosavesnapshot *>(object_alloc(g_autosave_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    // Attaching waits for autosave_createcomponent. Both pointers must be null until then, because
    // the free and notify functions test them.
    x->view = x->owner = nullptr;
    return x;
}

void autosave_free(t_toolbarautosavesnapshot *x) {
    if (x->owner) object_detach_byptr(x, x->owner);
    if (x->view) object_detach_byptr(x, x->view);
    x->owner = x->view = nullptr;
}

void autosave_createcomponent(t_toolbarautosavesnapshot *x, juce::Component **out) {
    auto *c = new ToolbarAutosavesnapshotComponent(x);
    // Stored before update_owner() runs, since read_state() reaches the check box through this
    // field.
    x->c.component = c;
    if (out) *out = c;
    // A second call for the same object finds a view already attached, so that one is let go
    // before the new one is taken.
    if (x->view) object_detach_byptr(x, x->view);
    x->view = toolbarcontrol_view(&x->c);
    if (x->view) {
        object_attach_byptr_register(x, x->view, ms("nobox"));
        // A view with no owner yet is left as it is. autosave_notify picks the owner up when the
        // view reports a change of "owner".
        if (object_attr_getobj(x->view, ms("owner"))) update_owner(x);
    }
}

void autosave_notify(t_toolbarautosavesnapshot *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == ms("free")) {
        if (sender == x->owner) x->owner = nullptr;
        // The owner was found through the view, so it is given up along with it. The owner is
        // still alive at this point and needs a detach; the view being freed just has its pointer
        // cleared.
        if (sender == x->view) {
            if (x->owner) object_detach_byptr(x, x->owner);
            x->owner = x->view = nullptr;
        }
        return;
    }
    if (msg == ms("attr_modified") && sender == x->view && changed_name(data) == ms("owner"))
        update_owner(x);
    else if (msg == ms("updateautosavesnapshotstate") && sender == x->owner)
        read_state(x);
}

void autosave_setstate(t_toolbarautosavesnapshot *x, long on) {
    // Receives the click from buttonClicked() and passes it to the owner. Without an owner the
    // change stays in the check box.
    if (x->owner) object_method_long(x->owner, ms("setautosavesnapshotstate"), on, nullptr);
}

}  // namespace

ToolbarAutosavesnapshotComponent::ToolbarAutosavesnapshotComponent(t_toolbarautosavesnapshot *x)
    : ToolbarControlComponent(x->c.item, &x->c.ob, x->c.control), checkBox("Autosave Snapshot"), x_(x) {
    checkBox.addListener(this);
    checkBox.setWantsKeyboardFocus(false);
    // The button flips its own state before it calls the listener, so buttonClicked() reads the
    // new value. With the setting below this happens on the press, not on the release.
    checkBox.setClickingTogglesState(true);
    checkBox.setTriggeredOnMouseDown(true);
    checkBox.colorName = ms("qorwindow_posttext");
    juce::Font f = qor::app::system_font(14.0f, juce::Font::plain);
    const juce::String style = f.getTypefaceStyle();
    // A style whose name lacks "Regular" is kept, so the lighter face is asked for just where the
    // name can be mapped.
    if (style.contains("Regular")) f.setTypefaceStyle(style.replace("Regular", "Light"));
    checkBox.font = f;
    // Room for the text plus 30 pixels across and 6 down. The size holds until resized() fits the
    // box to the control, less 2 pixels on each side.
    checkBox.setSize(static_cast<int>(f.getStringWidthFloat(checkBox.getButtonText())) + 30,
                     static_cast<int>(f.getHeight()) + 6);
    addAndMakeVisible(checkBox);
}

ToolbarAutosavesnapshotComponent::~ToolbarAutosavesnapshotComponent() { checkBox.removeListener(this); }

void ToolbarAutosavesnapshotComponent::resized() { checkBox.setBounds(getLocalBounds().reduced(2)); }

void ToolbarAutosavesnapshotComponent::buttonClicked(juce::Button *b) {
    // The state travels as a pointer-sized integer in the message's argument, and
    // autosave_setstate takes it as a long.
    object_method(&x_->c.ob, ms("setstate"), reinterpret_cast<void *>(static_cast<t_ptr_int>(b->getToggleState())));
}

// --- View mode ----------------------------------------------------------------------------------------------

namespace {

// Does not return null: a missing view or name gives the empty symbol. Callers rely on this and
// read name[0] unchecked; an empty name means that no layout is in force.
symbol *view_layoutname(object *view) {
    symbol *s = view ? object_attr_getsym(view, ms("layoutname")) : nullptr;
    return s ? s : ms("");
}

bool view_presenting(object *view) { return view && object_attr_getlong(view, ms("presentation")) != 0; }

void *viewmode_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbarpatcherviewmode *>(object_alloc(g_viewmode_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    x->view = toolbarcontrol_view(&x->c);
    // Attached to learn when the view is freed, the one message viewmode_notify acts on. The mode
    // and layout are read from the view whenever they are needed.
    if (x->view) object_attach_byptr_register(x, x->view, ms("nobox"));
    return x;
}

void viewmode_free(t_toolbarpatcherviewmode *x) {
    if (x->view) object_detach_byptr(x, x->view);
}

void viewmode_notify(t_toolbarpatcherviewmode *x, symbol *, symbol *msg, void *sender, void *) {
    if (msg == ms("free") && sender == x->view) x->view = nullptr;
}

void viewmode_createcomponent(t_toolbarpatcherviewmode *x, juce::Component **out) {
    auto *c = new ToolbarPatcherviewModeMenuComponent(x);
    x->c.component = c;
    if (out) *out = c;
}

}  // namespace

ToolbarPatcherviewModeMenuComponent::ToolbarPatcherviewModeMenuComponent(t_toolbarpatcherviewmode *x)
    : ToolbarMenuComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {
    layoutIcon = createDrawableForIcon(ms("layout.svg"));
    presentationIcon = createDrawableForIcon(ms("presentation.svg"));
}

// A view with named layouts gets a menu. One without them has just two modes, so the press itself
// switches between patching and presentation.
void ToolbarPatcherviewModeMenuComponent::mouseDown(const juce::MouseEvent &e) {
    mouseExit(e);
    object *view = x_->view;
    if (!view) return;
    long count = 0;
    symbol **names = nullptr;
    if (zgetfn(view, ms("getlayoutlist"))) object_method(view, ms("getlayoutlist"), &count, &names);
    if (count > 0 && names) {
        layoutCount = count;
        buildMenu(count, names);
        // The array that the view filled in belongs to this function. buildMenu() is done with it,
        // so it is freed before the menu opens; the branch for a zero count frees it as well.
        sysmem_freeptr(names);
        mouseDownMenu(e, true);
        return;
    }
    if (names) sysmem_freeptr(names);
    layoutCount = 0;
    object_attr_setlong(view, ms("presentation"), view_presenting(view) ? 0 : 1);
    repaint();
}

// Lists the layouts first, then a separator, Patching and Presentation. With 3 layouts these are
// positions 0 to 2, 3, 4 and 5, the numbering that itemSelected() undoes with layoutCount.
void ToolbarPatcherviewModeMenuComponent::buildMenu(long count, symbol **names) {
    symbol *current = view_layoutname(x_->view);
    entries.clear();
    selectedIndex = -1;
    for (long i = 0; i < count; ++i) {
        addMenuItem(names[i] ? names[i]->name : "", static_cast<double>(i));
        if (names[i] && names[i] == current && current->name[0]) selectedIndex = i;
    }
    addSeparator();
    addMenuItem("Patching", 0);
    addMenuItem("Presentation", 1);
    // With no layout in force the mark goes to the mode instead, so a layout and a mode are not
    // marked together.
    if (!current->name[0]) selectedIndex = view_presenting(x_->view) ? count + 2 : count + 1;
    if (owner) owner->repaint();
}

void ToolbarPatcherviewModeMenuComponent::itemSelected() {
    object *view = x_->view;
    if (!view || selectedIndex < 0 || selectedIndex >= static_cast<long long>(entries.size())) return;
    // Uses the count that mouseDown() stored for the menu on screen. With 3 layouts, position 4
    // turns presentation off and 5 turns it on, while 0 to 2 set the layout by name.
    if (selectedIndex > layoutCount) {
        object_attr_setlong(view, ms("presentation"), selectedIndex == layoutCount + 2 ? 1 : 0);
    } else {
        object_attr_setsym(view, ms("layoutname"), ms(entries[static_cast<size_t>(selectedIndex)].name.c_str()));
    }
}

void ToolbarPatcherviewModeMenuComponent::paint(juce::Graphics &g) {
    juce::Colour on, off;
    getEnabledColors(on, off);
    // A named layout takes precedence over presentation for the icon. Either one lights it; plain
    // patching shows the presentation icon unlit.
    const bool layout = view_layoutname(x_->view)->name[0] != 0;
    lastLit = layout || view_presenting(x_->view);
    const juce::Drawable *icon = layout ? layoutIcon.get() : presentationIcon.get();
    if (icon) paint_toolbar_icon(g, *icon, lastLit ? on : off, background(windowActive()), icon_area(*this));
}

// --- Registration -------------------------------------------------------------------------------------------

void toolbardebug_initclass() {
    // The method names registered here are the strings the components and the toolbar send, so a
    // renamed one must change at both ends.
    qorclass *c = class_new("toolbardebug", as_method(debug_new), as_method(debug_free), sizeof(t_toolbardebug),
                            nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(debug_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(debug_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_register(ms("nobox"), c);
    g_debug_class = c;
}

void toolbarcalendar_initclass() {
    qorclass *c = class_new("toolbarcalendar", as_method(calendar_new), nullptr, sizeof(t_toolbarcalendar), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(calendar_createcomponent), "createcomponent", ARG_DIRECT, 0);
    // Sent by ToolbarCalendarComponent::mouseDown().
    class_addmethod(c, as_method(calendar_clicked), "clicked", ARG_DIRECT, 0);
    class_register(ms("nobox"), c);
    g_calendar_class = c;
}

void toolbarautosavesnapshot_initclass() {
    qorclass *c = class_new("toolbarautosavesnapshot", as_method(autosave_new), as_method(autosave_free),
                            sizeof(t_toolbarautosavesnapshot), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(autosave_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(autosave_notify), "notify", ARG_DIRECT, 0);
    // Sent by buttonClicked() with the check box's new state.
    class_addmethod(c, as_method(autosave_setstate), "setstate", ARG_DIRECT, 0);
    class_register(ms("nobox"), c);
    g_autosave_class = c;
}

void toolbarpatcherviewmode_initclass() {
    qorclass *c = class_new("toolbarpatcherviewmode", as_method(viewmode_new), as_method(viewmode_free),
                            sizeof(t_toolbarpatcherviewmode), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(viewmode_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(viewmode_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_register(ms("nobox"), c);
    g_viewmode_class = c;
}

}  // namespace qor::editor::frame
