// The objects-by-category box and its entries: see object_palette.h.
#include "content/browser/object_palette.h"

#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "app/object_categories.h"
#include "app/widgets/look_and_feel.h"
#include "app/widgets/widget_services.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

namespace obc_detail {

// gensym keeps one symbol per spelling, so the code below compares names as pointers and uses them
// as map keys.
symbol *osym(const char *s) { return gensym(s); }

qorclass *g_obc_class = nullptr;
qorclass *g_objectinfo_class = nullptr;

// The last known open state of each category, shared by every "obc" box.
std::unordered_map<symbol *, bool> &openness() {
    // Allocated once and never deleted, so boxes and views torn down late in the program's exit
    // can still use the table.
    static auto *table = new std::unordered_map<symbol *, bool>();
    return *table;
}

// A section handed to the list is the address of an obc_category inside the box's vector. It goes
// stale as soon as that vector is replaced, so no section pointer may be kept across a filter.
obc_category *cat(void *section) { return static_cast<obc_category *>(section); }

juce::String text_of(symbol *s) { return s ? juce::String::fromUTF8(s->name) : juce::String(); }

// Releases both halves of each category: the entries made here and the dictionaries they were made
// from. Entries go first because each one points at its dictionary through source. A null vector
// is accepted, which is what a box without categories passes.
void free_categories(std::vector<obc_category> *cats) {
    if (!cats) return;
    for (obc_category &c : *cats) {
        for (t_objectinfo *e : c.entries) object_free(e);
        for (t_dictionary *d : c.sources) object_free(d);
    }
    delete cats;
}

}  // namespace obc_detail

using obc_detail::osym;
using obc_detail::cat;
using obc_detail::openness;
using obc_detail::text_of;
using obc_detail::g_objectinfo_class;

// Three answers: 1 for open, 0 for closed, and -1 when no view has saved this category yet, so
// that the caller can keep its own default instead of closing it.
int obc_remembered_openness(symbol *category) {
    auto it = openness().find(category);
    return it == openness().end() ? -1 : (it->second ? 1 : 0);
}

// The entry borrows the dictionary: source is a plain pointer, and the dictionary must outlive the
// entry. Returns null when the entry class is not registered or allocation fails, so callers must
// check.
t_objectinfo *obc_makeobjectinfo(t_dictionary *entry) {
    if (!g_objectinfo_class) return nullptr;
    auto *x = static_cast<t_objectinfo *>(object_alloc(g_objectinfo_class));
    if (!x) return nullptr;
    // Made for every class of the database: the keys are looked up once.
    static symbol *const k_name = osym("name"), *const k_digest = osym("digest"), *const k_object = osym("object"),
                         *const k_empty = osym("");
    symbol *name = nullptr, *digest = nullptr;
    // A missing or null name becomes k_empty, so name is not null in an entry made here. The
    // digest may stay null, and getSectionItem tests for that.
    if (dictionary_getsym(entry, k_name, &name) != 0 || !name) name = k_empty;
    if (dictionary_getsym(entry, k_digest, &digest) != 0) digest = nullptr;
    x->name = name;
    x->dragrole = k_object;
    x->digest = digest;
    x->source = entry;
    return x;
}

// --- The model -------------------------------------------------------------------------------------

int ObjectsByCategory::getNumSections() {
    return box_ && box_->categories ? static_cast<int>(box_->categories->size()) : 0;
}

void *ObjectsByCategory::getSectionAtIndex(int index) {
    if (index < 0 || index >= getNumSections()) return nullptr;
    // The address stays good because obc_performfilter fills the vector completely before the box
    // gets it, and nothing adds to or removes from it afterwards.
    return &(*box_->categories)[static_cast<size_t>(index)];
}

bool ObjectsByCategory::isSectionOpen(void *s) { return s && cat(s)->open; }

// Besides setting the flag this announces "countchanged", since opening or closing changes how
// many rows show. Code that must stay quiet, such as the restoring of saved states, writes the
// open field directly instead.
void ObjectsByCategory::sectionSetOpen(void *s, bool open) {
    if (!s) return;
    cat(s)->open = open;
    if (box_) object_notify(box_, osym("countchanged"), nullptr);
}

bool ObjectsByCategory::sectionShowsAll(void *s) { return s && cat(s)->showsall; }

void ObjectsByCategory::sectionSetShowsAll(void *s, bool all) {
    if (!s) return;
    cat(s)->showsall = all;
    if (box_) object_notify(box_, osym("countchanged"), nullptr);
}

// A category without entries gets no header, although it still counts in getNumSections and keeps
// its index.
bool ObjectsByCategory::isSectionHeaderVisible(void *s) { return s && !cat(s)->entries.empty(); }

int ObjectsByCategory::getNumRowsForSection(void *s) { return s ? static_cast<int>(cat(s)->entries.size()) : 0; }

juce::String ObjectsByCategory::getSectionHeaderName(void *s) { return s ? text_of(cat(s)->name) : juce::String(); }

// The one bounds check for all row callbacks: a null section or a row out of range gives null, and
// each caller then does nothing or returns an empty result.
t_objectinfo *ObjectsByCategory::entry(void *s, int row) const {
    if (!s || row < 0 || row >= static_cast<int>(cat(s)->entries.size())) return nullptr;
    return cat(s)->entries[static_cast<size_t>(row)];
}

void ObjectsByCategory::getSectionItem(void *s, int row, juce::Image &icon, juce::Image *secondIcon,
                                       juce::String &text, juce::String &detail) {
    // The outputs are cleared before the lookup, so a caller that reuses its variables for several
    // rows does not see the previous row's text when this row has no entry.
    icon = juce::Image();
    if (secondIcon) *secondIcon = juce::Image();
    text.clear();
    detail.clear();
    if (t_objectinfo *e = entry(s, row)) {
        text = text_of(e->name);
        if (e->digest) detail = text_of(e->digest);
    }
}

juce::Font ObjectsByCategory::getSectionItemFont(void *s, int row) {
    // The box's own font applies only when fontname is set and has at least one character;
    // otherwise the base model chooses.
    if (box_ && box_->fontname && box_->fontname->name[0])
        return app::ui_font(text_of(box_->fontname), 13.0f, juce::Font::plain);
    return HierarchicalListBoxModel::getSectionItemFont(s, row);
}

void ObjectsByCategory::sectionItemClicked(void *s, int row, const juce::MouseEvent &e) {
    t_objectinfo *x = entry(s, row);
    if (!x || !box_) return;
    // The selection is stored before the alt-click is announced, so a listener that asks the box
    // for its name in response already gets the clicked entry.
    object_attr_setsym(box_, osym("selectedname"), x->name);
    if (e.mods.isAltDown()) object_notify(box_, osym("iconaltclicked"), x->name);
}

void ObjectsByCategory::sectionItemDoubleClicked(void *s, int row, const juce::MouseEvent &) {
    if (!entry(s, row) || !box_) return;
    // The notification carries only "makeone", not the entry. A listener learns which one is meant
    // from selectedname, which the click and selection callbacks set.
    object_notify(box_, osym("action"), osym("makeone"));
}

void ObjectsByCategory::selectedRowsChangedInSection(void *s, int row) {
    // A row without an entry, as when a selection is cleared, leaves selectedname at its last
    // value.
    if (t_objectinfo *x = entry(s, row); x && box_) object_attr_setsym(box_, osym("selectedname"), x->name);
}

bool ObjectsByCategory::paintSectionRowItem(void *s, int row, juce::Graphics &g, int width, int height,
                                            bool selected) {
    auto *look = dynamic_cast<app::QorLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
    if (!look) return false;
    // The row painter fills the row in the colour it is given: the row's
    // background, which also shows the selection.
    g.setColour(getSectionItemBackgroundColour(s, row, selected));
    juce::Image icon;
    juce::String text, detail;
    getSectionItem(s, row, icon, nullptr, text, detail);
    look->paintRowItem(g, width, height, false, false, getSectionItemFont(s, row), icon, nullptr, text, detail, true);
    return true;
}

// Builds the name with a count in brackets. With 40 rows of which 10 show by default, the count
// reads "10 of 40"; once the section shows all, or when it has 10 rows or fewer, it is just the
// total.
juce::String ObjectsByCategory::headerText(void *s) {
    const int rows = getNumRowsForSection(s);
    const int shown = getSectionDefaultShowingItemCount(s);
    juce::String count;
    if (sectionShowsAll(s) || rows <= shown)
        count = juce::String(rows);
    else
        count = juce::String(shown) + juce::String::fromUTF8(str_tr(" of ")) + juce::String(rows);
    return getSectionHeaderName(s) + " (" + count + ")";
}

bool ObjectsByCategory::paintSectionHeader(void *s, juce::Graphics &g, int width, int height, bool selected) {
    auto *look = dynamic_cast<app::QorLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
    if (!look) return false;
    const bool open = isSectionOpen(s);
    // The text for showing more or less appears only on an open section that has something to
    // expand or shorten; a closed one gets an empty string.
    const juce::String more = open && sectionShowsMoreOrLess(s) ? getSectionHeaderShowMoreText(s) : juce::String();
    look->paintSectionHeader(g, width, height, selected, headerText(s), getNumRowsForSection(s) > 0, open,
                             getSectionHeaderFont(s), more, false);
    return true;
}

juce::String ObjectsByCategory::getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) {
    if (rows.isEmpty()) return {};
    // Only the first row of the set is dragged, even when several are selected; a SparseSet is
    // ordered, so that is the lowest row number.
    t_objectinfo *x = entry(s, rows[0]);
    if (!x) return {};
    t_jdrag *drag = jdrag_new();
    if (!drag) return {};
    jdrag_addsource(drag, &x->ob);
    return juce::String(jdrag_tostring(drag));
}

// --- The component -----------------------------------------------------------------------------

ObjectsByCategoryComponent::ObjectsByCategoryComponent(t_obc *box)
    : model(box), list({}, &model), box_(box) {
    // Shown once there are categories to show (see showList).
    addChildComponent(list.listBox);
    list.listBox.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.listBox.setRowHeight(model.getRowHeight());
}

ObjectsByCategoryComponent::~ObjectsByCategoryComponent() {
    // The box may already point to a newer view's component, so its pointer is cleared only if it
    // still names this one. After forgetBox the box is not touched at all.
    if (box_ && box_->component == this) box_->component = nullptr;
}

// Called by obc_free while the component may live on. The model lets go of the box first, and the
// list is then updated so that it drops its rows before the categories are freed.
void ObjectsByCategoryComponent::forgetBox() {
    box_ = nullptr;
    model.forgetBox();
    list.listBox.updateContent();
}

void ObjectsByCategoryComponent::resized() { list.listBox.setBounds(getLocalBounds()); }

// Laying out the rows of a list that shows asks the display, for each row,
// whether its window is minimised. Until the first filter there is nothing
// to show: the list waits hidden, its rows are laid out with the first
// categories while it is still hidden, and then it shows.
void ObjectsByCategoryComponent::showList() {
    if (!list.listBox.isVisible()) list.listBox.setVisible(true);
}

void ObjectsByCategoryComponent::saveCategoryOpennessStates() {
    const int n = model.getNumSections();
    for (int i = 0; i < n; ++i) {
        void *s = model.getSectionAtIndex(i);
        // The key is rebuilt from the header text, and restoring does the same, so both arrive at
        // the same symbol.
        openness()[osym(model.getSectionHeaderName(s).toRawUTF8())] = model.isSectionOpen(s);
    }
}

void ObjectsByCategoryComponent::restoreCategoryOpennessStates() {
    const int n = model.getNumSections();
    for (int i = 0; i < n; ++i) {
        void *s = model.getSectionAtIndex(i);
        const int state = obc_remembered_openness(osym(model.getSectionHeaderName(s).toRawUTF8()));
        // Quietly: restoring is no change of the user's.
        if (state >= 0) cat(s)->open = state == 1;
    }
    list.listBox.updateContent();
    list.listBox.repaint();
}

// --- The box ------------------------------------------------------------------------------------

namespace obc_detail {

void *obc_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_obc_class) return nullptr;
    auto *x = static_cast<t_obc *>(object_alloc(g_obc_class));
    if (!x) return nullptr;
    // These fields are set before jbox_new because the failure path frees the object, and obc_free
    // reads component and categories.
    x->component = nullptr;
    x->categories = nullptr;
    x->selectedname = osym("");
    x->dragrole = osym("object");
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // The saved attributes are applied after the defaults above, so a stored selectedname or
    // dragrole wins over them. jbox_ready follows once the box is fully set up.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

// The component is detached before the categories are freed, because its list holds pointers into
// them. The box part goes last.
void obc_free(t_obc *x) {
    if (x->component) x->component->forgetBox();
    x->component = nullptr;
    free_categories(x->categories);
    x->categories = nullptr;
    jbox_free(&x->box);
}

t_qor_err obc_notify(t_obc *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

void obc_viewnothing(t_obc *, object *) {}

void obc_performfilter(t_obc *x, app::object_test test, void *arg, long flags, long count, object **objects);

// The box remembers one component, so a further view replaces the pointer to the earlier one.
// Categories belong to the box rather than the view: a box that was filtered before shows its list
// at once, without filtering again.
void obc_newpatcherview(t_obc *x, object *view) {
    if (!view) return;
    auto *c = new ObjectsByCategoryComponent(x);
    c->setVisible(true);
    x->component = c;
    object_method(view, osym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    // A box nobody has filtered yet shows every class rather than nothing.
    if (x->categories)
        c->showList();
    else
        c->filterUnlessFiltered();
}

void obc_freepatcherview(t_obc *x, object *) {
    if (!x->component) return;
    // The open states must be saved while the pointer is still there. The component itself is not
    // deleted here, and the categories stay with the box for the next view.
    x->component->saveCategoryOpennessStates();
    x->component = nullptr;
}

// Hands out a newly allocated array of names that the caller must release; the symbols in it are
// not the caller's to free. The outputs are set to zero and null first, so every early return
// leaves them defined. Both pointers are needed to get a result.
void obc_getcategories(t_obc *x, long *count, symbol ***names) {
    if (count) *count = 0;
    if (names) *names = nullptr;
    if (!x->categories || x->categories->empty() || !count || !names) return;
    const size_t n = x->categories->size();
    auto **out = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(n * sizeof(symbol *))));
    if (!out) return;
    for (size_t i = 0; i < n; ++i) out[i] = (*x->categories)[i].name;
    *count = static_cast<long>(n);
    *names = out;
}

// The result points into the current vector and is good only until the next filter replaces it.
obc_category *find_category(t_obc *x, symbol *name) {
    if (!x->categories) return nullptr;
    for (obc_category &c : *x->categories)
        if (c.name == name) return &c;
    return nullptr;
}

void obc_scrolltocategory(t_obc *x, symbol *name) {
    if (!x->component) return;
    if (obc_category *c = find_category(x, name)) x->component->list.scrollToSectionHeader(c);
}

void obc_getname(t_obc *x, symbol **out) {
    if (out) *out = x->selectedname;
}

// Replaces the box's categories with those the filter finds, in this order: save the open states,
// build the new vector, carry over the old flags, switch the box to it, update the list, free the
// old vector. It also works without a view; the categories then wait in the box until one is made.
void obc_performfilter(t_obc *x, app::object_test test, void *arg, long flags, long count, object **objects) {
    if (x->component && !x->component->pendingFirstFilter) x->component->saveCategoryOpennessStates();
    std::vector<app::object_category> found =
        app::object_categories().perform_filter(test, arg, flags, count, objects);
    std::vector<obc_category> *previous = x->categories;
    std::vector<obc_category> *next = nullptr;
    // Holds pointers into the old vector, which therefore has to survive until the new one is
    // built. If two old categories had the same name, the later one would count.
    std::unordered_map<symbol *, const obc_category *> kept;
    if (previous)
        for (const obc_category &old : *previous) kept[old.name] = &old;
    // When nothing is found next stays null, so a box whose filter came up empty has null
    // categories, just like one that was never filtered. pendingFirstFilter tells the two apart
    // for a box with a view.
    if (!found.empty()) {
        next = new std::vector<obc_category>();
        next->reserve(found.size());
        for (app::object_category &f : found) {
            obc_category c;
            c.name = f.name;
            if (auto it = kept.find(f.name); it != kept.end()) {
                // For a box without a view this is the only way the open flag carries over; with a
                // view, the remembered states are applied on top later. showsall is not in the
                // shared table, so a category that drops out of one filter result loses it.
                c.open = it->second->open;
                c.showsall = it->second->showsall;
            }
            c.sources.reserve(f.objects.size());
            c.entries.reserve(f.objects.size());
            for (t_dictionary *d : f.objects) {
                // The dictionary is recorded even if no entry can be made from it, so it is still
                // freed with the category. sources can thus be longer than entries, and the two
                // must not be matched by index.
                c.sources.push_back(d);
                if (t_objectinfo *e = obc_makeobjectinfo(d)) c.entries.push_back(e);
            }
            next->push_back(std::move(c));
        }
    }
    // The switch comes before the list is updated, because the model reads the sections through
    // the box.
    x->categories = next;
    if (x->component) {
        // Restoring brings the list up to date with the new sections, so it
        // no longer holds the old ones when they are freed. Each update of
        // the list lays out every row on screen: it is done once, and the
        // first time while the list is still hidden (see showList).
        x->component->pendingFirstFilter = false;
        x->component->restoreCategoryOpennessStates();
        x->component->showList();
    }
    free_categories(previous);
}

// A null name opens every category. A known name opens that one and closes the rest: with A, B and
// C, asking for B leaves only B open. Without a view nothing changes, not even the flags.
void obc_disclosecategory(t_obc *x, symbol *name) {
    ObjectsByCategoryComponent *c = x->component;
    if (!c || !x->categories) return;
    if (!name || name == osym("")) {
        for (obc_category &k : *x->categories) k.open = true;
        object_notify(x, osym("countchanged"), nullptr);
        c->list.listBox.updateContent();
    } else {
        obc_category *target = find_category(x, name);
        // An unknown name returns before the loop, so it does not close everything.
        if (!target) return;
        // The flags are written directly, so listeners hear a single "countchanged" for the whole
        // change instead of one per category.
        for (obc_category &k : *x->categories) k.open = &k == target;
        object_notify(x, osym("countchanged"), nullptr);
        // The list must take in the new open states before scrolling, since they decide at which
        // row the target's header stands.
        c->list.listBox.updateContent();
        c->list.scrollToSectionHeader(target);
    }
    c->list.listBox.repaint();
}

// Counts the rows the list has now, less one per section for the headers: 25 rows in 4 sections
// give 21. It reflects the list's present state rather than the number of entries held, and is 0
// without a view.
long obc_count(t_obc *x) {
    if (!x->component) return 0;
    return x->component->list.getNumRows() - x->component->model.getNumSections();
}

// Gives a bare object with no name, digest or source filled in; obc_makeobjectinfo is what makes
// entries for the box.
void *objectinfo_new(symbol *, long, atom *) {
    return g_objectinfo_class ? object_alloc(g_objectinfo_class) : nullptr;
}

void objectinfo_getname(t_objectinfo *x, symbol **out) {
    if (out) *out = x->name;
}

void objectinfo_refpagename(t_objectinfo *x, char *buffer) {
    if (buffer) std::strcpy(buffer, x->name ? x->name->name : "");
}

void register_classes() {
    // The global is set only after registration, so it doubles as the guard that makes a repeated
    // call do nothing.
    if (g_obc_class) return;
    qorclass *c = class_new("obc", as_method(obc_new), as_method(obc_free), sizeof(t_obc), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    // The common box attributes have to be there before patching_rect is given its default further
    // down; this function adds no such attribute itself.
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(obc_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_viewnothing), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_viewnothing), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_getcategories), "getcategories", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_scrolltocategory), "scrolltocategory", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_getname), "getname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_performfilter), "performfilter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_disclosecategory), "disclosecategory", ARG_DIRECT, 0);
    class_addmethod(c, as_method(obc_count), "count", ARG_DIRECT, 0);
    // These attributes have no accessors of their own and map straight onto the struct fields, so
    // a value set through object_attr_setsym is what obc_getname reads. Renaming or retyping a
    // field means changing its line here too.
    class_addattr(c, attr_offset_new("fontname", osym("symbol"), 0, nullptr, nullptr, offsetof(t_obc, fontname)));
    class_addattr(c, attr_offset_new("selectedname", osym("symbol"), 0, nullptr, nullptr, offsetof(t_obc, selectedname)));
    class_addattr(c, attr_offset_new("dragrole", osym("symbol"), 0, nullptr, nullptr, offsetof(t_obc, dragrole)));
    class_addattr(c, attr_offset_new("scrollpos", osym("float64"), 0, nullptr, nullptr, offsetof(t_obc, scrollpos)));
    class_attr_addattr_parse(c, "patching_rect", "default", osym("float64"), 0, "0. 0. 100. 100.");
    class_register(osym("box"), c);
    g_obc_class = c;

    qorclass *info = class_new("obc_objectinfo", as_method(objectinfo_new), nullptr, sizeof(t_objectinfo), nullptr, ARG_ATOMS, 0);
    if (!info) return;
    class_addmethod(info, as_method(objectinfo_getname), "getname", ARG_DIRECT, 0);
    class_addmethod(info, as_method(objectinfo_getname), "getmsgname", ARG_DIRECT, 0);
    class_addmethod(info, as_method(objectinfo_refpagename), "refpagename", ARG_DIRECT, 0);
    class_addattr(info, attr_offset_new("dragrole", osym("symbol"), 0, nullptr, nullptr, offsetof(t_objectinfo, dragrole)));
    class_register(osym("nobox"), info);
    // Until this is set obc_makeobjectinfo returns null, and a filter would yield categories
    // without entries.
    g_objectinfo_class = info;
}

}  // namespace obc_detail

void ObjectsByCategoryComponent::handleAsyncUpdate() {
    // Runs some time after it was asked for, so all is checked again: the box may be gone, or a
    // real filter may have come first, and its result, even an empty one, must not be replaced by
    // the full set.
    if (box_ && pendingFirstFilter && !box_->categories)
        obc_detail::obc_performfilter(box_, nullptr, nullptr, 0, 0, nullptr);
}

}  // namespace qor::content

extern "C" void obc_initclass(void) { qor::content::obc_detail::register_classes(); }
