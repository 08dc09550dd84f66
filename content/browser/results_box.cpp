// "results": a list box without data of its own. Every row count, text,
// colour, selection, double-click and drag is asked of its controller (the
// object bound to its "controllername" when it is made) by a message whose
// name is the box's "prefix" joined to a fixed name: "<prefix>_count",
// "<prefix>_getitem", "<prefix>_itemcolors", "<prefix>_itemselected",
// "<prefix>_itemdblclick", "<prefix>_getdrag", "<prefix>_getrowheight". It
// answers "refresh" (then notifies "results_refreshed"), "repaintrow" and the
// "selected" attribute (row numbers), whose setting it reports back as
// "<prefix>_itemselected".
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <string>
#include <vector>

#include "content/browser/results_box.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;
using qor::kernel::fn_cast;

namespace qor::content {
namespace {

symbol *S(const char *s) { return gensym(s); }

class ResultsList;

// The memory comes from object_alloc and no C++ constructor runs on it, so the vectors are held by
// pointer, made in results_new and deleted in results_free. The jbox must stay the first member,
// because a pointer to this struct is also passed around as a plain object.
struct t_results {
    t_jbox box;
    symbol *controllername;
    symbol *prefix;
    symbol *kind;
    char multiselect;
    object *controller;  // bound to controllername when the box was made
    // One entry for each view ever opened. Entries are not removed when a view goes; the
    // SafePointer turns null instead, so each loop over the lists has to test it.
    std::vector<juce::Component::SafePointer<ResultsList>> *lists;
    std::vector<long> *selected;
    object *dragsource;  // the source of the drag under way (owned)
    // While true, selectedRowsChanged returns at once, so rows set by the box are neither copied
    // back nor reported twice.
    bool reporting;      // a selection the box reports itself
};

// Null until registration is complete; results_new refuses to make a box before then.
qorclass *g_class = nullptr;

// Builds the message name and looks up the controller's method: prefix "docs" with "count" gives
// "docs_count". F is cast to without a check, so it must match the signature the controller
// implements. Without a controller the result is null, so callers test it before calling.
template <typename F>
F controller_fn(t_results *x, const char *name) {
    if (!x->controller) return nullptr;
    const std::string selector = std::string(x->prefix ? x->prefix->name : "results") + "_" + name;
    return fn_cast<F>(zgetfn(x->controller, S(selector.c_str())));
}

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

void report_selection(t_results *x, long row) {
    if (auto selected = controller_fn<void (*)(object *, long)>(x, "itemselected")) selected(x->controller, row);
}

class ResultsList : public juce::ListBox, private juce::ListBoxModel {
public:
    // x_ must be set before the body runs: setModel makes the list ask getNumRows at once, which
    // goes through x_ to the controller.
    explicit ResultsList(t_results *x) : x_(x) {
        setModel(this);
        setMultipleSelectionEnabled(x->multiselect != 0);
        setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
        updateRowHeight();
    }
    // The ListBoxModel base is destroyed before the ListBox base, so the list must drop its model
    // pointer here or it would be left pointing at a dead model.
    ~ResultsList() override { setModel(nullptr); }

    // Cuts the list off from a box that is being freed. A view may keep the component longer, so
    // every callback tests x_ and then acts as an empty list.
    void forget() { x_ = nullptr; }
    // The height stays 22 when there is no controller, no such method, or an answer of zero or
    // less.
    void updateRowHeight() {
        long h = 0;
        if (x_)
            if (auto fn = controller_fn<void (*)(object *, long *)>(x_, "getrowheight")) fn(x_->controller, &h);
        setRowHeight(h > 0 ? static_cast<int>(h) : 22);
    }
    // Negative rows are skipped, and the ranges are half open, so row 3 becomes 3 to 4. No
    // notification is sent, as the box already knows these rows. The first row given, not the
    // lowest, is scrolled into view.
    void showSelection(const std::vector<long> &rows) {
        juce::SparseSet<int> set;
        for (long r : rows)
            if (r >= 0) set.addRange({static_cast<int>(r), static_cast<int>(r) + 1});
        setSelectedRows(set, juce::dontSendNotification);
        if (!rows.empty() && rows.front() >= 0) scrollToEnsureRowIsOnscreen(static_cast<int>(rows.front()));
    }

private:
    int getNumRows() override {
        long n = 0;
        if (x_)
            if (auto fn = controller_fn<void (*)(object *, long *)>(x_, "count")) fn(x_->controller, &n);
        return static_cast<int>(n);
    }
    // JUCE may paint rows past the end of the list too, so the controller has to cope with a row
    // number at or above its count.
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override {
        if (!x_) return;
        // These values stand if the controller gives no colours: a transparent background and
        // black text.
        t_jrgba bg{0, 0, 0, 0}, border{0, 0, 0, 0}, text{0, 0, 0, 1};
        if (auto colours = controller_fn<void (*)(object *, long, long, t_jrgba *, t_jrgba *, t_jrgba *)>(
                x_, "itemcolors"))
            colours(x_->controller, row, selected ? 1 : 0, &bg, &border, &text);
        g.fillAll(colour_of(bg));
        if (selected) {
            // A border with zero alpha counts as not given, and grey is used so that a selected
            // row still shows a frame.
            g.setColour(colour_of(border).getAlpha() ? colour_of(border) : juce::Colours::grey);
            g.drawRect(0, 0, width, height, 1);
        }
        const char *name = nullptr, *file = nullptr, *info = nullptr;
        char mustfree = 0;
        if (auto item = controller_fn<void (*)(object *, long, long, const char **, const char **, const char **,
                                               char *)>(x_, "getitem"))
            item(x_->controller, row, selected ? 1 : 0, &name, &file, &info, &mustfree);
        g.setColour(colour_of(text));
        g.setFont(juce::Font(11.0f));
        g.drawText(juce::String::fromUTF8(name ? name : ""), 6, 0, width - 12, height,
                   juce::Justification::centredLeft, true);
        // The text may be freed only now, after fromUTF8 has copied it for drawing.
        if (mustfree && name) sysmem_freeptr(const_cast<char *>(name));
    }
    // Copies the whole selection before reporting, so a controller that reads "selected" in answer
    // sees the new rows. Rows 2 to 4 and 7 are stored as 2, 3, 4, 7, while the message carries
    // only lastRow.
    void selectedRowsChanged(int lastRow) override {
        if (!x_ || x_->reporting) return;
        x_->selected->clear();
        const juce::SparseSet<int> rows = getSelectedRows();
        for (int i = 0; i < rows.size(); ++i) x_->selected->push_back(rows[i]);
        report_selection(x_, lastRow);
    }
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent &) override {
        if (!x_) return;
        if (auto dbl = controller_fn<void (*)(object *, long)>(x_, "itemdblclick")) dbl(x_->controller, row);
    }
    // Only the lowest selected row is dragged: with rows 2 and 5 selected the controller is asked
    // for row 2. An empty var means no drag starts, and those early returns come before the click
    // screen is touched.
    juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override {
        if (!x_ || rows.isEmpty()) return {};
        auto getdrag = controller_fn<void (*)(object *, long, object **)>(x_, "getdrag");
        if (!getdrag) return {};
        object *source = nullptr;
        getdrag(x_->controller, rows[0], &source);
        if (!source) return {};
        // The controller's click screen would catch the drop: it goes while
        // the drag lasts.
        if (zgetfn(x_->controller, S("enableclickscreen"))) object_method(x_->controller, S("enableclickscreen"), nullptr);
        // The drag does not own its source: the box keeps it until the next drag.
        if (x_->dragsource) object_free(x_->dragsource);
        x_->dragsource = source;
        t_jdrag *drag = jdrag_new();
        jdrag_addsource(drag, source);
        const char *text = jdrag_tostring(drag);
        return text ? juce::var(juce::String::fromUTF8(text)) : juce::var();
    }

    t_results *x_;
};

void *results_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_class) return nullptr;
    auto *x = static_cast<t_results *>(object_alloc(g_class));
    if (!x) return nullptr;
    // Defaults go in before the attributes are processed, so values from the dictionary replace
    // them.
    x->prefix = S("results");
    x->kind = S("");
    x->lists = new std::vector<juce::Component::SafePointer<ResultsList>>;
    x->selected = new std::vector<long>;
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        delete x->lists;
        delete x->selected;
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    // The binding is read once, after attr_dictionary_process has filled in controllername.
    // Setting the attribute later does not change the controller.
    if (x->controllername && x->controllername != S("")) x->controller = static_cast<object *>(x->controllername->binding);
    jbox_ready(&x->box);
    return x;
}

// The lists are cut off first, since jbox_free and anything after it may still leave components
// alive that would call back into this box.
void results_free(t_results *x) {
    for (auto &list : *x->lists)
        if (list) list->forget();
    jbox_free(&x->box);
    delete x->lists;
    delete x->selected;
    if (x->dragsource) object_free(x->dragsource);
}

// Each view gets its own list, already showing the stored selection. The cast to Component
// matters: the pointer travels through an untyped message, and ResultsList has more than one base.
void results_newpatcherview(t_results *x, object *view) {
    if (!view) return;
    auto *list = new ResultsList(x);
    list->setVisible(true);
    list->showSelection(*x->selected);
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(list));
    x->lists->push_back(list);
}

// Nothing to do when a view closes or changes visibility, because the SafePointers notice a
// deleted list by themselves.
void results_viewnothing(t_results *, object *) {}

// The row height is set before updateContent lays the rows out again. If the count shrank below a
// selected row, JUCE drops that row and calls selectedRowsChanged, so a refresh can itself report
// a selection. The notification goes out once all lists are up to date.
void results_refresh(t_results *x) {
    for (auto &list : *x->lists) {
        if (!list) continue;
        list->updateRowHeight();
        list->updateContent();
        list->repaint();
    }
    object_notify(x, S("results_refreshed"), nullptr);
}

void results_repaintrow(t_results *x, long row) {
    for (auto &list : *x->lists)
        if (list) list->repaintRow(static_cast<int>(row));
}

t_qor_err results_selected_get(t_results *x, object *, long *ac, atom **av) {
    const long n = static_cast<long>(x->selected->size());
    // At least one atom is allocated, so an empty selection still gives a valid pointer with a
    // count of 0.
    if (!*av || *ac < n) {
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * (n > 0 ? n : 1)));
    }
    *ac = n;
    for (long i = 0; i < n; ++i) atom_setlong(*av + i, (*x->selected)[static_cast<size_t>(i)]);
    return 0;
}

// Atoms that are not numbers are skipped, and no atoms clears the selection. All lists are
// updated, then one report carries the first row: "4 7" reports 4, an empty list reports -1.
t_qor_err results_selected_set(t_results *x, object *, long ac, atom *av) {
    x->selected->clear();
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_LONG || atom_gettype(av + i) == ATOM_FLOAT)
            x->selected->push_back(static_cast<long>(atom_getlong(av + i)));
    x->reporting = true;
    for (auto &list : *x->lists)
        if (list) list->showSelection(*x->selected);
    x->reporting = false;
    report_selection(x, x->selected->empty() ? -1 : x->selected->front());
    return 0;
}

t_qor_err results_notify(t_results *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

}  // namespace

}  // namespace qor::content

using namespace qor::content;

extern "C" void results_initclass(void) {
    // A second call does nothing, since g_class is set only at the end, after the class is
    // registered.
    if (g_class) return;
    qorclass *c = class_new("results", as_method(results_new), as_method(results_free), sizeof(t_results), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    // results_new reads its arguments as a dictionary and fails without one.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(results_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(results_viewnothing), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(results_viewnothing), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(results_viewnothing), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(results_refresh), "refresh", 0);
    class_addmethod(c, as_method(results_repaintrow), "repaintrow", ARG_LONG, 0);
    class_addmethod(c, as_method(results_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("controllername", S("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_results, controllername)));
    class_addattr(c, attr_offset_new("prefix", S("symbol"), 0, nullptr, nullptr, offsetof(t_results, prefix)));
    class_addattr(c, attr_offset_new("kind", S("symbol"), 0, nullptr, nullptr, offsetof(t_results, kind)));
    class_addattr(c, attr_offset_new("multiselect", S("char"), 0, nullptr, nullptr,
                                     offsetof(t_results, multiselect)));
    // Needs its own getter and setter, unlike the offset attributes above, because the rows live
    // in a vector and a change must reach the lists and the controller.
    class_addattr(c, attribute_new("selected", S("long"), 0, as_method(results_selected_get),
                                   as_method(results_selected_set)));
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 200. 200.");
    class_register(S("box"), c);
    g_class = c;
}
