// The calendar stream box, its data model and tree: see calendar_stream.h.
#include "content/browser/calendar_stream.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "app/widgets/widget_services.h"
#include "content/browser/contained_box.h"
#include "content/browser/project_view.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;
using qor::kernel::bound_function;

namespace qor::content {

namespace calendar_detail {

// Shows recently used documents as a tree of date ranges with one row per event. The data model
// reads the calendar bound to a symbol, sorts its events into one list per range, and rebuilds
// them when the calendar reports "modified". It then asks its owner box to refresh. The tree
// component keeps no event data: headers and rows hold a range and an index and ask the model by
// message whenever they paint or are clicked. The box owns the model and has to outlive neither
// its component's use of it nor the view, so teardown follows a fixed order.
symbol *calsym(const char *s) { return gensym(s); }

// The order is shared: a name's place here is its category number and its index into the model's
// lists. Narrow ranges come before wide ones because update files an event under the first range
// that holds it.
const char *const kRanges[kCalendarRanges] = {"today",    "yesterday", "2daysago",   "3daysago",
                                              "4daysago", "5daysago",  "6daysago",   "7daysago",
                                              "last2weeks", "last30days", "morethan30days"};

// The range names as symbols, made once.
symbol *const *range_symbols() {
    static symbol *const *made = [] {
        static symbol *all[kCalendarRanges];
        for (int i = 0; i < kCalendarRanges; ++i) all[i] = calsym(kRanges[i]);
        return all;
    }();
    return made;
}

// Allocated by object_alloc, which runs no C++ constructors, so the lists are held by pointer,
// made in dm_new and deleted in dm_free.
struct t_datamodel {
    object ob;
    object *calendar;
    object *owner;
    std::vector<calendar_entry> *lists;  // one per range
};

// The box has to stay first, since the same pointer is used as an object, a t_jbox and this
// struct.
struct t_calendarstream {
    t_jbox box;
    CalendarStreamHeaderItem *root;
    CalendarStreamComponent *component;
    t_datamodel *model;
    symbol *dragrole;
    symbol *name;
    object *view;
    object *calendar;
};

qorclass *g_class = nullptr;
qorclass *g_model_class = nullptr;

long no_items(object *, symbol *) { return 0; }
void no_event(object *, symbol *, long, calendar_event **) {}

// Compares symbol pointers, which works because gensym gives one symbol per text. An unknown or
// null range gives -1, which callers have to test before indexing.
int range_index(symbol *range) {
    for (int i = 0; i < kCalendarRanges; ++i)
        if (range == range_symbols()[i]) return i;
    return -1;
}

// The pointer goes into the model's list and holds until the next update. A row whose index is
// past the end after a rebuild gets null.
const calendar_entry *entry_of(t_datamodel *x, symbol *range, long index) {
    const int r = range_index(range);
    if (r < 0 || index < 0 || index >= static_cast<long>(x->lists[r].size())) return nullptr;
    return &x->lists[r][static_cast<size_t>(index)];
}

std::string string_text(t_string *s) {
    const char *p = s ? string_getptr(s) : nullptr;
    return p ? p : "";
}

// The lists again from the calendar: an event shows under the first range
// that holds it, and once however often the calendar gives it.
void update(t_datamodel *x) {
    // Spans all ranges, keyed by time and path. An event in both "today" and "last2weeks" shows
    // under "today" alone, while the same file at two different times shows twice.
    std::set<std::pair<t_atom_long, std::string>> seen;
    const calendar_services &calendar = calendar_access();
    for (int r = 0; r < kCalendarRanges; ++r) {
        std::vector<calendar_entry> &list = x->lists[r];
        list.clear();
        // The last range covers no date: nothing belongs under it.
        if (!x->calendar || r == kCalendarRanges - 1) continue;
        const long n = calendar.numitemsinrange(x->calendar, range_symbols()[r]);
        for (long i = 0; i < n; ++i) {
            // Reset on each turn, so a call that supplies nothing is skipped instead of repeating
            // the previous event.
            calendar_event *event = nullptr;
            calendar.getnthiteminrange(x->calendar, range_symbols()[r], i, &event);
            if (!event) continue;
            calendar_entry e{event->time, string_text(event->path), string_text(event->title), event->format, event->kind};
            // The key copies the path, so this has to come before the entry is moved into the
            // list.
            if (!seen.insert({e.time, e.path}).second) continue;
            list.push_back(std::move(e));
        }
    }
}

// The object bound where the calendar goes, when it is one.
object *bound_calendar() {
    void *bound = calsym("##calhack##")->binding;
    // A symbol's binding can be any pointer, so it is checked for being a live object before it is
    // used as one.
    return bound && !object_isnogood(bound) ? static_cast<object *>(bound) : nullptr;
}

void *dm_new(object *owner) {
    if (!g_model_class) return nullptr;
    auto *x = static_cast<t_datamodel *>(object_alloc(g_model_class));
    if (!x) return nullptr;
    x->owner = owner;
    x->calendar = bound_calendar();
    x->lists = new std::vector<calendar_entry>[kCalendarRanges];
    // Attaching is what brings the calendar's "modified" and "free" to dm_notify. If it fails the
    // calendar is dropped, so update makes empty lists and dm_free has nothing to detach.
    if (x->calendar && object_attach_byptr_register(x, x->calendar, calsym("nobox")) != 0) x->calendar = nullptr;
    update(x);
    return x;
}

void dm_free(t_datamodel *x) {
    if (x->calendar) object_detach_byptr(x, x->calendar);
    x->calendar = nullptr;
    delete[] x->lists;
    x->lists = nullptr;
}

long dm_numcategories(t_datamodel *) { return kCalendarRanges; }

symbol *dm_categoryreference(t_datamodel *x, long index) {
    return index >= 0 && index < kCalendarRanges ? range_symbols()[index] : nullptr;
}

long dm_numitems(t_datamodel *x, symbol *range) {
    const int r = range_index(range);
    return r < 0 ? 0 : static_cast<long>(x->lists[r].size());
}

// On a bad index the outputs are left as they were, so callers start them at null. The title
// points into the entry and is good until the next update.
void dm_itemincategory(t_datamodel *x, symbol *range, long index, const char **title, symbol **kind, long *) {
    const calendar_entry *e = entry_of(x, range, index);
    if (!e) return;
    if (title) *title = e->title.c_str();
    if (kind) *kind = e->kind;
}

void dm_headername(t_datamodel *, symbol *range, const char **text) {
    if (!text || !range) return;
    using lookup_fn = long (*)(symbol *, symbol *, const char **);
    const char *found = nullptr;
    // The lookup function is found by name at run time. Without it, or without a translation, the
    // header shows the raw range name, such as "2daysago".
    auto lookup = bound_function<lookup_fn>("localize_lookupstring");
    if (lookup && lookup(calsym("datenames"), range, &found) == 0 && found)
        *text = found;
    else
        *text = range->name;
}

void dm_headericon(t_datamodel *, const char **text) {
    if (text) *text = "";
}

void dm_itemclicked(t_datamodel *, symbol *, long) {}

void dm_itemdoubleclicked(t_datamodel *x, symbol *range, long index) {
    const calendar_entry *e = entry_of(x, range, index);
    if (!e) return;
    // Stays 0 when the event has no format, and is passed on to the opener like that.
    t_fourcc type = 0;
    if (e->format) fileformat_symtofiletype(e->format, &type);
    char name[QOR_PATH_CHARS] = {0};
    t_path path = 0;
    // A document that went away since is not opened.
    if (path_frompathname(e->path.c_str(), &path, name) != 0) return;
    calendar_access().open(name, path, type);
}

long dm_dragdescription(t_datamodel *, symbol *, long, symbol **, symbol **) { return 0; }

t_qor_err dm_notify(t_datamodel *x, symbol *, symbol *msg, void *sender, void *) {
    // Notifications from anything but the calendar are ignored.
    if (sender != x->calendar) return 0;
    if (msg == calsym("free")) {
        // The pointer is cleared so that dm_free does not detach from a freed object. The lists
        // stay as they are, since they hold copies of the texts.
        x->calendar = nullptr;
        return 0;
    }
    if (msg != calsym("modified")) return 0;
    // Has to come before "refresh", which makes the owner read the new lists.
    update(x);
    if (x->owner) object_method(x->owner, calsym("refresh"));
    return 0;
}

}  // namespace calendar_detail

using calendar_detail::calsym;

calendar_services default_calendar_services() {
    return {calendar_detail::no_items, calendar_detail::no_event, recent_openfile};
}

// One set of services shared by all boxes and returned by reference, so it can be replaced. A
// change to the item calls shows at a model's next update.
calendar_services &calendar_access() {
    static calendar_services services = default_calendar_services();
    return services;
}

symbol *calendar_range(int index) {
    return index >= 0 && index < kCalendarRanges ? calendar_detail::range_symbols()[index] : nullptr;
}

// One height for all calendar boxes, not one per box; the "size" message is registered with this
// function.
double &calendarstream_rowheight() {
    static double height = 24;
    return height;
}

using contained_box::ask;

// --- Rows ---------------------------------------------------------------------------------------------

void CalendarStreamHeaderItem::paintItem(juce::Graphics &g, int width, int height) {
    g.setColour(app::theme_colour("inspector_header_background"));
    g.fillRect(0, 0, width, height);
    g.setColour(app::theme_colour("inspector_headerline"));
    g.fillRect(0, 0, width, 1);
    // The root item is made with a null range and so has no title.
    if (!range_) return;
    const char *title = nullptr;
    ask(owner_->model(), "getcategoryheadername", range_, &title);
    if (!title) return;
    g.setColour(app::theme_colour("qorwindow_posttext"));
    g.setFont(app::system_font(15.0f, juce::Font::bold));
    // Text starts at 29, to the right of the triangle and of the strip, up to 24, that opens and
    // closes the range.
    g.drawText(juce::String::fromUTF8(title), 29, 0, width - 29, height - 1, juce::Justification::centredLeft, true);
}

void CalendarStreamHeaderItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                                                    juce::Colour, bool) {
    // Rounded up so that a fractional area is covered to its edge: a height of 23.5 fills 24
    // pixels.
    const int w = static_cast<int>(std::ceil(area.getWidth())), h = static_cast<int>(std::ceil(area.getHeight()));
    g.setColour(app::theme_colour("inspector_header_background"));
    g.fillRect(0, 0, w, h);
    g.setColour(app::theme_colour("inspector_headerline"));
    g.fillRect(0, 0, w, 1);
    // The triangle is centred on the height. At 24, c is 12: open points down from y 8 to 16,
    // closed points right from x 10 to 17.
    const float c = area.getHeight() / 2;
    juce::Path p;
    if (isOpen())
        p.addTriangle(9, c - 4, 13.5f, c + 4, 18, c - 4);
    else
        p.addTriangle(10, c - 4.5f, 17, c, 10, c + 4.5f);
    g.setColour(app::theme_colour("toolbar_enabled_off"));
    g.fillPath(p);
}

void CalendarStreamHeaderItem::itemClicked(const juce::MouseEvent &e) {
    // The strip is a little wider than the triangle: a click at 24 toggles the range, one at 25
    // does not.
    if (e.position.x <= 24) setOpen(!isOpen());
}

void CalendarStreamHeaderItem::itemSelectionChanged(bool selected) {
    if (selected) ask(owner_->model(), "headeritemselected", range_);
}

// The height is read on each call and rounded to whole pixels, so 24.5 gives rows of 25.
int CalendarItem::getItemHeight() const { return static_cast<int>(std::lround(calendarstream_rowheight())); }

void CalendarItem::fillBackground(juce::Graphics &g, bool selected, bool odd, int width, int height) {
    // Selection wins over striping, so a selected odd row has the same colour as a selected even
    // one.
    g.setColour(app::theme_colour(selected ? "inspector_selectedrow" : odd ? "refbar_stripe2" : "inspector_background"));
    g.fillRect(0, 0, width, height);
}

void CalendarItem::paintItem(juce::Graphics &g, int width, int height) {
    const char *title = nullptr;
    symbol *kind = nullptr;
    long flags = 0;
    ask(owner_->model(), "getitemincategory", range_, index_, &title, &kind, &flags);
    // A row can outlive its entry between the model's update and the tree's rebuild. The title
    // then stays null and nothing is painted.
    if (!title) return;
    // At most 2048 bytes of the title are read, which bounds the work for very long names.
    const juce::String text = juce::String::fromUTF8(title, static_cast<int>(strnlen(title, 2048)));
    // Stripes count from the row's header, so each range starts with an unstriped row.
    fillBackground(g, isSelected(), (getIndexInParent() & 1) != 0, width, height);
    paint_kind_icon(g, kind ? kind : calsym("file"), 12, 4);
    g.setColour(app::theme_colour("qorwindow_posttext"));
    g.setFont(app::system_font(13.0f, juce::Font::plain));
    g.drawText(text, 32, 0, width - 32, height, juce::Justification::centredLeft, true);
}

void CalendarItem::itemClicked(const juce::MouseEvent &) {
    ask(owner_->model(), "categoryitemclicked", range_, index_);
}

void CalendarItem::itemDoubleClicked(const juce::MouseEvent &) {
    ask(owner_->model(), "categoryitemdoubleclicked", range_, index_);
}

void CalendarItem::itemSelectionChanged(bool selected) {
    if (selected)
        ask(owner_->model(), "categoryitemselected", range_, index_);
    else
        ask(owner_->model(), "categoryitemselected", static_cast<symbol *>(nullptr), 0L);
}

juce::String CalendarItem::getTooltip() {
    const char *path = nullptr;
    ask(owner_->model(), "getitempathname", range_, index_, &path);
    return path ? juce::String::fromUTF8(path) : juce::String();
}

juce::var CalendarItem::getDragSourceDescription() {
    object *box = owner_->box();
    if (!box) return {};
    symbol *name = nullptr, *role = nullptr;
    // dm_dragdescription returns 0, so with this model the result is an empty var, which JUCE
    // takes as a row that cannot be dragged.
    if (!ask(owner_->model(), "getdragdescription", range_, index_, &name, &role)) return {};
    return contained_box::row_drag(box, name, role);
}

// --- The component ------------------------------------------------------------------------------------

CalendarStreamComponent::CalendarStreamComponent(object *box, object *view, object *model)
    : box_(box), view_(view), model_(model) {
    contained_box::live<CalendarStreamComponent>().push_back(this);
    // The order counts: showTreeView hands root_ to the tree, and regenerateTree returns early
    // without a tree.
    root_ = std::make_unique<CalendarStreamHeaderItem>(this, nullptr);
    showTreeView();
    root_->setOpen(true);
    regenerateTree();
}

CalendarStreamComponent::~CalendarStreamComponent() {
    contained_box::component_gone<calendar_detail::t_calendarstream>(this, box_);
    // TreeView does not own its root item, so it has to let go of it before the members are
    // destroyed.
    if (tree_) tree_->setRootItem(nullptr);
}

void CalendarStreamComponent::showTreeView() {
    // The tree is made once; later calls just show it again.
    if (!tree_) {
        tree_ = std::make_unique<juce::TreeView>(juce::String());
        addChildComponent(*tree_);
        tree_->setIndentSize(0);
        tree_->setDefaultOpenness(true);
        tree_->setRootItem(root_.get());
        // The root is a hidden parent for the headers. It still has to be open, as the constructor
        // makes it, for them to show.
        tree_->setRootItemVisible(false);
        tree_->setMultiSelectEnabled(false);
        tree_->setColour(juce::TreeView::dragAndDropIndicatorColourId, juce::Colour(0xff4682b4));
        tree_->setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
        // Called by hand because the component may already have its size, and then no resize would
        // come to fit the new tree.
        resized();
    }
    tree_->setVisible(true);
}

void CalendarStreamComponent::resized() {
    if (tree_) tree_->setBounds(getLocalBounds());
}

void CalendarStreamComponent::regenerateTree() {
    if (!tree_) return;
    // Deletes the old headers with their rows, so pointers to them must not be kept across a
    // rebuild.
    root_->clearSubItems();
    const long n = ask(model_, "getnumcategories");
    for (long i = 0; i < n; ++i) {
        // The symbol pointer comes back as the message's integer result and is cast back here.
        auto *range = reinterpret_cast<symbol *>(ask(model_, "getcategoryreference", i));
        const long count = range ? ask(model_, "getnumitemsforcategory", range) : 0;
        // Empty ranges get no header: with 2 events today, none yesterday and 1 two days ago, the
        // tree shows two headers.
        if (count <= 0) continue;
        auto *header = new CalendarStreamHeaderItem(this, range);
        root_->addSubItem(header);
        // The header owns its rows and the root owns the headers. A row keeps its index k, not a
        // pointer into the model's list.
        for (long k = 0; k < count; ++k) header->addSubItem(new CalendarItem(this, range, k));
    }
    root_->treeHasChanged();
}

// --- The box ------------------------------------------------------------------------------------------

namespace calendar_detail {

void *cs_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    // Without the calendar there is nothing to show.
    if (!g_class || !d || !bound_calendar()) return nullptr;
    auto *x = static_cast<t_calendarstream *>(object_alloc(g_class));
    if (!x) return nullptr;
    // The fields are cleared before jbox_new, because freeing the object after a failure runs
    // cs_free, which tests them.
    x->root = nullptr;
    x->component = nullptr;
    x->model = nullptr;
    x->view = nullptr;
    x->calendar = nullptr;
    x->dragrole = x->name = calsym("");
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->model = static_cast<t_datamodel *>(dm_new(&x->box.b_ob));
    attr_dictionary_process(x, d);
    x->name = x->dragrole = calsym("");
    jbox_ready(&x->box);
    return x;
}

void cs_free(t_calendarstream *x) {
    if (x->view) object_detach_byptr(x, x->view);
    x->view = nullptr;
    // The component goes before the model, because its rows send their questions to the model.
    // jbox_free comes last, when nothing uses the box any more.
    contained_box::forget_box<CalendarStreamComponent>(&x->box.b_ob);
    x->component = nullptr;
    x->root = nullptr;
    if (x->model) object_free(x->model);
    x->model = nullptr;
    jbox_free(&x->box);
}


void cs_newpatcherview(t_calendarstream *x, object *view) {
    if (!view) return;
    // The new component gets the box, the view and the model. A box without a view therefore has a
    // model but no component.
    contained_box::hand_over(x, view, new CalendarStreamComponent(&x->box.b_ob, view, &x->model->ob));
}

void register_classes() {
    if (g_class) return;
    qorclass *c = class_new("calendarstream", as_method(cs_new), as_method(cs_free), sizeof(t_calendarstream),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    // Makes creation pass a dictionary, which cs_new requires; without one it returns null.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(contained_box::notify<t_calendarstream>), "notify", ARG_DIRECT, 0);
    contained_box::add_view_messages<t_calendarstream>(c);
    contained_box::add_name_messages<t_calendarstream>(c);
    class_addmethod(c, as_method(cs_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(contained_box::size<t_calendarstream, calendarstream_rowheight>), "size", ARG_FLOAT, 0);
    class_addmethod(c, as_method(contained_box::refresh<t_calendarstream>), "refresh", 0);
    class_addattr(c, attr_offset_new("dragrole", calsym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_calendarstream, dragrole)));
    class_addattr(c, attr_offset_new("calendar", calsym("object"), 0, nullptr, nullptr,
                                     offsetof(t_calendarstream, calendar)));
    class_attr_addattr_parse(c, "patching_rect", "default", calsym("float64"), 0, "0. 0. 200. 200.");
    class_register(calsym("box"), c);
    g_class = c;

    // Has no constructor of its own: dm_new allocates from g_model_class directly, so this class
    // has to be registered before the first box is made.
    qorclass *m = class_new("calendarstream_datamodel", nullptr, as_method(dm_free), sizeof(t_datamodel),
                            nullptr, 0, 0);
    if (!m) return;
    class_addmethod(m, as_method(dm_numcategories), "getnumcategories", ARG_DIRECT, 0);
    class_addmethod(m, as_method(dm_categoryreference), "getcategoryreference", ARG_DIRECT, 0);
    class_addmethod(m, as_method(dm_numitems), "getnumitemsforcategory", ARG_DIRECT, 0);
    class_addmethod(m, as_method(dm_itemincategory), "getitemincategory", ARG_DIRECT, 0);
    class_addmethod(m, as_method(dm_headername), "getcategoryheadername", ARG_DIRECT, 0);
    class_addmethod(m, as_method(dm_headericon), "getcategoryheadericon", ARG_DIRECT, 0);
    class_addmethod(m, as_method(dm_itemclicked), "categoryitemclicked", ARG_DIRECT, 0);
    class_addmethod(m, as_method(dm_itemdoubleclicked), "categoryitemdoubleclicked", ARG_DIRECT, 0);
    class_addmethod(m, as_method(dm_dragdescription), "getdragdescription", ARG_DIRECT, 0);
    class_addmethod(m, as_method(dm_notify), "notify", ARG_DIRECT, 0);
    class_register(calsym("nobox"), m);
    g_model_class = m;
}

}  // namespace calendar_detail

// The class is not checked, so the caller has to pass a calendar stream box or null.
CalendarStreamComponent *calendarstream_component(object *box) {
    return box ? reinterpret_cast<calendar_detail::t_calendarstream *>(box)->component : nullptr;
}

const std::vector<calendar_entry> *calendarstream_entries(object *box, symbol *range) {
    if (!box) return nullptr;
    auto *model = reinterpret_cast<calendar_detail::t_calendarstream *>(box)->model;
    const int r = calendar_detail::range_index(range);
    // The list belongs to the model: update changes its contents in place, and it goes when the
    // box is freed. An unknown range gives null, an empty one an empty list.
    return model && r >= 0 ? &model->lists[r] : nullptr;
}

}  // namespace qor::content

extern "C" void calendarstream_initclass(void) { qor::content::calendar_detail::register_classes(); }
