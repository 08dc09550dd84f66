/*
 * Draws and edits the check box, slider and menu cells of a data view. A cell component loads what
 * it shows through setState, which asks the data view for the cell's value by column name and row.
 * A user's edit goes the other way: the view is made active, a cell change is begun, the value is
 * set through the owning view and the change is ended. The client can remove the cell or the view
 * during these calls, so the longer handlers copy what they need first and test their guards
 * between steps. Check box and menu cells can also be painted by free functions that need no
 * component.
 */
#include "editor/dataview/dataview_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "desktop/popups/popup_menu.h"
#include "editor/dataview/cell_support.h"
#include "editor/dataview/dataview_records.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_colors.h"
#include "qor/qor_styles.h"

namespace {

using dataview_cell::atom_text;
using dataview_cell::cell_colour;
using dataview_cell::guards;
using dataview_cell::view_alive;

}  // namespace

// The shape is made once for each row height and moved into place: every
// menu cell on screen draws it at each paint.
void dataview_cell::draw_menu_arrows(juce::Graphics &g, float x, float height) {
    // No row has a height of -1, so the first call builds the shape.
    static float madeFor = -1;
    static juce::Path arrows;
    if (height != madeFor) {
        // The triangles lie at x 0, one above the middle and one below. At height 20 they are 5.2
        // wide: the upper runs from its base at y 8 to its tip at y 4, the lower from y 12 to y
        // 16.
        const float h = height, m = h / 2;
        arrows.clear();
        arrows.addTriangle(0, m - 0.1f * h, 0.26f * h, m - 0.1f * h, 0.13f * h, m - 0.3f * h);
        arrows.addTriangle(0, m + 0.1f * h, 0.26f * h, m + 0.1f * h, 0.13f * h, m + 0.3f * h);
        madeFor = height;
    }
    static symbol *const name = gensym("qorwindow_posttext");
    t_jrgba c;
    // A result of 0 means the colour was found and written to c; c is not read otherwise, and the
    // arrows are black.
    g.setColour(jcolor_getcolor(name, &c, nullptr) == 0 ? cell_colour(c) : juce::Colours::black);
    g.fillPath(arrows, juce::AffineTransform::translation(x, 0));
}

// One object made at the first call and shared by all menu cells. It is returned by reference so
// that its functions can be set from elsewhere; the menu code tests each of them before calling
// it, so they may be left empty.
font_menu_source &dataview_font_menu_source() {
    static font_menu_source s;
    return s;
}

// --- Check box ------------------------------------------------------------------------------

void CheckBoxCustomComponent::prepare(qor::app::CheckBoxToggleButton &button, const juce::Font &font) {
    static symbol *const colour = gensym("qorwindow_posttext");
    button.colorName = colour;
    button.font = font;
}

CheckBoxCustomComponent::CheckBoxCustomComponent(DataViewComponent *o, long opts, symbol *x)
    : DataTableComponent(o, opts, x), button("") {
    // Without an owner the button keeps the font it already has.
    prepare(button, o ? o->getFont() : button.font);
    button.setWantsKeyboardFocus(false);
    // The click itself flips the toggle state, and buttonStateChanged relies on this: it compares
    // the new state with the last known one. With the next setting the flip comes at the press,
    // not at the release.
    button.setClickingTogglesState(true);
    button.setTriggeredOnMouseDown(true);
    button.addListener(this);
    addAndMakeVisible(button);
}

// The listener is this component, so it is taken off before the button is destroyed.
CheckBoxCustomComponent::~CheckBoxCustomComponent() { button.removeListener(this); }

void CheckBoxCustomComponent::resized() { button.setBounds(getLocalBounds().reduced(2)); }

// False also stands for no data view, a failed call or an empty answer. Otherwise the first atom
// decides, and any non-zero integer counts as ticked. On the way in argc is the room in argv, on
// the way out the number of atoms.
bool read_check_cell(t_jdataview *dv, symbol *column, void *row) {
    long argc = 16;
    atom argv[16];
    return dv && jdataview_getcellvalue(dv, column, row, &argc, argv) == 0 && argc > 0 && atom_getlong(argv) != 0;
}

void draw_check_cell(juce::Graphics &g, qor::app::CheckBoxToggleButton &painter, bool ticked, bool enabled, int width,
                     int height) {
    // Where the component's button lies in it, clipped and moved there as
    // a child is painted.
    const juce::Rectangle<int> box = juce::Rectangle<int>(width, height).reduced(2);
    // A cell of 20 by 20 leaves a box of 16 by 16 at (2, 2), as in resized(); one only 4 wide or
    // high leaves nothing to draw.
    if (box.isEmpty()) return;
    juce::Graphics::ScopedSaveState kept(g);
    // The box is in the cell's coordinates, so the clip must be set before the origin moves. The
    // saved state puts both back on return.
    if (!g.reduceClipRegion(box)) return;
    g.setOrigin(box.getPosition());
    // The painter may have drawn another cell before this one, so its size, tick and enabled state
    // are all set anew. It is drawn neither highlighted nor pressed.
    painter.setBounds(0, 0, box.getWidth(), box.getHeight());
    painter.setToggleState(ticked, juce::dontSendNotification);
    painter.setEnabled(enabled);
    painter.paintButton(g, false, false);
}

// The value is recorded before the button changes, and the button tells no listener, so showing
// the client's value is not taken for an edit and sent back.
void CheckBoxCustomComponent::setState() {
    value = read_check_cell(owner ? owner->getDataView() : nullptr, columnName(), row) ? 1 : 0;
    button.setToggleState(value != 0, juce::dontSendNotification);
}

// Goes through the button's own click, so Return takes the same path to the client as the mouse
// does.
bool CheckBoxCustomComponent::returnKeyPressed() {
    button.triggerClick();
    return true;
}

void CheckBoxCustomComponent::buttonClicked(juce::Button *) {
    // Only noted here; buttonStateChanged reports the click after the new value has reached the
    // client.
    clicked = true;
    // A box made for Return or an edit is given back once it has acted.
    if (owner) owner->cellDone(this);
}

// Sends a toggle to the client as one bracketed change. With value at 0, a click gives now as 1
// and is sent; a hover still gives 0 and returns at once.
void CheckBoxCustomComponent::buttonStateChanged(juce::Button *) {
    const int now = button.getToggleState() ? 1 : 0;
    if (now == value) return;  // a hover or a press that changes nothing
    // Updated before the client is called, so a further notice of the same state during the change
    // is dropped by the test above.
    value = now;
    guards g{owner, this};
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    // The name, row, section and indexes are copied because this cell may be gone by the time the
    // change is ended; from then on the view is reached through the guard.
    if (!dv) return;
    symbol *name = columnName();
    void *r = row;
    void *s = section;
    const int ri = rowIndex, ci = columnId;
    owner->makeActive();
    jdataview_begincellchange(dv, name, r);
    if (!view_alive(g)) return;
    atom a;
    atom_setlong(&a, now);
    owner->setSectionCellValues(s, ri, ci, 1, &a);
    if (!view_alive(g)) return;
    // A view waiting to be freed gets no closing call. Otherwise it is made active again, since
    // the client ran in between.
    if (!g.view->freeWanted) {
        g.view->makeActive();
        jdataview_endcellchange(g.view->getDataView(), name, r);
    }
    // The flag is a member, so the cell must be known to exist before it is read. It is cleared
    // before the notice goes out, so one click is reported once.
    if (g.cell != nullptr && clicked) {
        clicked = false;
        notifyClicked(juce::ModifierKeys::getCurrentModifiers());
    }
}

// --- Slider ---------------------------------------------------------------------------------

SliderCustomComponent::SliderCustomComponent(DataViewComponent *o, long opts, symbol *x)
    : DataTableComponent(o, opts, x), doubleClickDefault((opts & 0x4) != 0) {
    // Option bits: 0x1 hides the text box, 0x2 gives a continuous range from 0 to 1, and 0x4, kept
    // in doubleClickDefault, lets a double click restore the client's default.
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setWantsKeyboardFocus(false);
    if (opts & 0x1) slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    if (opts & 0x2) slider.setRange(0.0, 1.0, 0.0);
    slider.addListener(this);
    addAndMakeVisible(slider);
}

SliderCustomComponent::~SliderCustomComponent() {
    slider.removeListener(this);
    // A cell dropped in the middle of a drag (its row went) still ends the
    // change it began, once the view has finished replacing its cells.
    if (!dragOpen || !owner || !owner->getDataView()) return;
    // The call runs after this cell is destroyed, so it captures the name and row by value and the
    // view by a pointer that turns null if the view goes too.
    juce::Component::SafePointer<DataViewComponent> view(owner);
    symbol *name = columnName();
    void *r = row;
    juce::MessageManager::callAsync([view, name, r] {
        if (view == nullptr || view->freeWanted) return;
        if (t_jdataview *dv = view->getDataView()) {
            view->makeActive();
            jdataview_endcellchange(dv, name, r);
        }
    });
}

void SliderCustomComponent::resized() { slider.setBounds(getLocalBounds().reduced(2)); }

// A slider's value from the client: a value that is no number counts as none.
// The slider never holds one: it never compares equal to itself, so the
// slider would announce it again and again, and every refresh would send it
// back to the client.
static double slider_number(const atom *a) {
    const double v = atom_getfloat(a);
    return std::isnan(v) ? 0.0 : v;
}

// Needed only for cells with the double-click option. If the client gives no default, the slider's
// double-click setting is left alone. The empty modifier set means that no single click with a key
// held acts as a reset.
void SliderCustomComponent::initialize() {
    if (!doubleClickDefault || !owner || !owner->getDataView()) return;
    long argc = 16;
    atom argv[16];
    if (jdataview_getcelldefaultvalue(owner->getDataView(), columnName(), row, &argc, argv) == 0 && argc > 0)
        slider.setDoubleClickReturnValue(true, slider_number(argv), juce::ModifierKeys());
}

void SliderCustomComponent::setState() {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    long argc = 16;
    atom argv[16];
    double v = 0;
    if (dv && jdataview_getcellvalue(dv, columnName(), row, &argc, argv) == 0 && argc > 0) v = slider_number(argv);
    // Recorded before the slider moves, because sliderValueChanged compares against it. In a range
    // of 0 to 1, a client value of 0.5 compares equal and stays here; 1.5 is held as 1, and if
    // that moves the slider, 1 is sent back. The notice is asynchronous, so nothing is written to
    // the client in the middle of a refresh.
    clientValue = v;
    slider.setValue(v, juce::sendNotificationAsync);
}

void SliderCustomComponent::sliderValueChanged(juce::Slider *) {
    // A refresh shows the client's own value: sent back, it would be a change
    // the client never made. Only a value the slider had to alter (its range)
    // or a user's move goes back.
    if (slider.getValue() == clientValue) return;
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || owner->freeWanted) return;
    atom a;
    atom_setfloat(&a, slider.getValue());
    // The value being sent becomes the known one first, so another notice with the same value
    // stops at the comparison.
    clientValue = slider.getValue();
    owner->makeActive();
    owner->setSectionCellValues(section, rowIndex, columnId, 1, &a);
}

// Opens the change that sliderDragEnded closes; the values sent during the drag fall between the
// two. dragOpen tells the destructor that a change is still waiting for its end.
void SliderCustomComponent::sliderDragStarted(juce::Slider *) {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv) return;
    dragOpen = true;
    owner->makeActive();
    jdataview_begincellchange(dv, columnName(), row);
}

void SliderCustomComponent::sliderDragEnded(juce::Slider *) {
    // Cleared before any early return, so the destructor does not post a second end for this drag.
    dragOpen = false;
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || owner->freeWanted) return;
    owner->makeActive();
    jdataview_endcellchange(dv, columnName(), row);
}

// --- Menu -----------------------------------------------------------------------------------

MenuCustomComponent::MenuCustomComponent(DataViewComponent *o, long opts, symbol *x) : DataTableComponent(o, opts, x) {}

// The entry a menu cell of numbered items shows: its value.
static int menu_cell_index(t_jdataview *dv, symbol *column, void *row, long options) {
    // Only cells with numbered items (0x1) that the client does not paint itself (0x4) have an
    // index; the rest get 0, as does a failed or empty answer.
    if (!(options & 0x1) || (options & 0x4) || !dv) return 0;
    long argc = 16;
    atom argv[16];
    if (jdataview_getcellvalue(dv, column, row, &argc, argv) == 0 && argc > 0) return static_cast<int>(atom_getlong(argv));
    return 0;
}

void MenuCustomComponent::setState() {
    if (!(options & 0x1) || (options & 0x4)) return;
    index = menu_cell_index(owner ? owner->getDataView() : nullptr, columnName(), row, options);
}

// Null when the cell has no value or its first atom is not a symbol; the font menu then ticks
// nothing and offers no favourite to add.
symbol *MenuCustomComponent::currentSymbol() {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    long argc = 16;
    atom argv[16];
    if (dv && jdataview_getcellvalue(dv, columnName(), row, &argc, argv) == 0 && argc > 0 &&
        atom_gettype(argv) == ATOM_SYM)
        return atom_getsym(argv);
    return nullptr;
}

// The text a menu cell shows: the client's text, the numbered item's text or
// the value's.
static juce::String menu_cell_text(t_jdataview *dv, symbol *column, void *row, long options, int index) {
    if (!dv) return {};
    // The client's own text (0x200) is tested first, so it wins over a numbered item when both
    // bits are set.
    if (options & 0x200) {
        char text[512];
        jdataview_getcelltext(dv, column, row, text, sizeof text);
        return juce::String::fromUTF8(text);
    }
    if (options & 0x1) {
        std::vector<atom> buffer(512);
        long argc = 512;
        char *enabled = nullptr;
        long ticked = -1;
        juce::String out;
        // The index counts from 0 and includes separator entries: 2 in the list A, -, B shows B.
        // An index outside the list gives an empty text.
        if (jdataview_getcellmenu(dv, column, row, &argc, buffer.data(), &enabled, &ticked) == 0 && index >= 0 &&
            index < argc)
            out = atom_text(&buffer[static_cast<size_t>(index)]);
        // The enabled flags come back as memory this caller must free, even though only the text
        // is wanted here.
        if (enabled) sysmem_freeptr(enabled);
        return out;
    }
    long argc = 16;
    atom argv[16];
    if (jdataview_getcellvalue(dv, column, row, &argc, argv) == 0 && argc > 0) return atom_text(argv);
    return {};
}

juce::String MenuCustomComponent::shownText() {
    return menu_cell_text(owner ? owner->getDataView() : nullptr, columnName(), row, options, index);
}

// Gathers the client's answers for a cell so that draw_menu_cell can work from them alone. A null
// index means there is no component holding one, and the value is read from the client instead.
void read_menu_cell(t_jdataview *dv, symbol *column, void *row, long options, const int *index,
                    cell_answers &answers) {
    answers.text = menu_cell_text(dv, column, row, options, index ? *index : menu_cell_index(dv, column, row, options));
    answers.indent = jdataview_getcellindent(dv, column, row);
    // Opaque black stands if the call writes no colour.
    t_jrgba c{0, 0, 0, 1};
    jdataview_getcelltextcolor(dv, column, row, &c);
    answers.colour = cell_colour(c);
}

void draw_menu_cell(juce::Graphics &g, DataViewComponent &view, int columnId, bool enabled, int width, int height,
                    const cell_answers &answers, KeptTextLayout &kept) {
    t_jdataview *dv = view.getDataView();
    if (!dv) return;
    const juce::Colour colour = answers.colour.withAlpha(enabled ? 1.0f : 0.5f);
    const double indent = answers.indent;
    auto arrows = [&](double x) { dataview_cell::draw_menu_arrows(g, static_cast<float>(x), static_cast<float>(height)); };
    if (answers.text.isNotEmpty()) {
        t_jcolumn *col = jdataview_id2column(dv, columnId);
        // The text makes room for the arrows: with an indent of 10 in a cell 100 wide, the arrows
        // start at 16 and the text at 24, with 76 left for it. The justification is 1 when the
        // column is not found.
        view.drawTextInCell(g, colour, answers.text, 0, col ? jcolumn_getjustification(col) : 1, indent + 14,
                            width - indent - 14, height, false, &kept);
        arrows(indent + 6);
    } else {
        // With no text the arrows stay at 6, whatever the indent.
        arrows(6);
    }
    if (jdataview_getpaintcellseparator(dv)) {
        g.setColour(juce::Colours::black.withAlpha(0.2f));
        g.fillRect(0, height - 1, width, 1);
    }
}

void paint_menu_cell(juce::Graphics &g, DataViewComponent &view, void *section, int rowIndex, int columnId, void *row,
                     long options, bool enabled, int width, int height, KeptTextLayout &kept, const int *index) {
    t_jdataview *dv = view.getDataView();
    if (!dv) return;
    // The client paints these cells itself, so no text or colour is asked for; it is told whether
    // the row is selected, which is false when there is no list.
    if (options & 0x4) {
        auto *list = view.getList();
        view.paintClientCell(g, section, rowIndex, columnId, width, height,
                             list && list->isRowSelectedInSection(section, rowIndex));
        return;
    }
    cell_answers answers;
    read_menu_cell(dv, jdataview_id2colname(dv, columnId), row, options, index, answers);
    draw_menu_cell(g, view, columnId, enabled, width, height, answers, kept);
}

void MenuCustomComponent::paint(juce::Graphics &g) {
    if (owner)
        paint_menu_cell(g, *owner, section, rowIndex, columnId, row, options, isEnabled(), getWidth(), getHeight(),
                        keptText, &index);
}

void MenuCustomComponent::mouseDown(const juce::MouseEvent &) {
    // A press while the view already has a popup open does not open another.
    if (owner && !owner->popupShowing) popupMenu();
}

bool MenuCustomComponent::returnKeyPressed() {
    popupMenu();
    return true;
}

// Fills the font menu with ids that choose decodes: 1 shows the font panel, 2 clears when bit 0x20
// is set, recent fonts start at 2 or 3, favourites at 1000, and 2000 adds the current font to the
// favourites. Returns the ticked recent font's place for popupMenu, or -1.
int MenuCustomComponent::populateFontMenu(juce::PopupMenu &menu, symbol *current, int &separators) {
    auto &source = dataview_font_menu_source();
    int ticked = -1;
    const bool clear = (options & 0x20) != 0;
    menu.addItem(1, TRANS("Show Fonts"), !(options & 0x10));
    if (clear) menu.addItem(2, TRANS("Clear"));
    // Kept in a member, in the sorted order shown, because choose looks the font up by position
    // after the menu has closed. The favourites below are kept the same way.
    recent = source.recent ? source.recent((options & 0x80) != 0) : std::vector<symbol *>{};
    std::sort(recent.begin(), recent.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    if (!recent.empty()) {
        menu.addSeparator();
        menu.addSectionHeader(TRANS("Recently Used") + ":");
        for (size_t i = 0; i < recent.size(); ++i) {
            // Symbols are compared by pointer, which works because gensym gives one symbol for
            // each name.
            const bool tick = recent[i] == current;
            menu.addItem(static_cast<int>(i) + (clear ? 3 : 2), juce::String::fromUTF8(recent[i]->name), true, tick);
            // This number only places the menu and is not an item id: with a Clear item the first
            // recent font has id 3 and gives 4.
            if (tick) ticked = static_cast<int>(i) + (clear ? 4 : 3);
        }
        separators = 1;
    }
    favorites = source.favorites ? source.favorites() : std::vector<symbol *>{};
    std::sort(favorites.begin(), favorites.end(),
              [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    if (!favorites.empty()) {
        menu.addSeparator();
        menu.addSectionHeader(TRANS("Favorites") + ":");
        for (size_t i = 0; i < favorites.size(); ++i)
            menu.addItem(1000 + static_cast<int>(i), juce::String::fromUTF8(favorites[i]->name));
        // No offer to add a font when there is none or it is a favourite already.
        if (!current || std::find(favorites.begin(), favorites.end(), current) != favorites.end()) return ticked;
        menu.addSeparator();
    }
    if (!current || current == gensym("")) return ticked;
    menu.addItem(2000, TRANS("Add %s to Favorites").replace("%s", juce::String::fromUTF8(current->name)));
    return ticked;
}

// Builds the menu for the cell's kind, testing the font bit (0x2) first, then styles (0x40), then
// the client's own list. Without a data view, or when the cell is disabled, the menu is empty and
// popupMenu shows nothing.
juce::PopupMenu MenuCustomComponent::buildMenu(int &ticked, int &separators) {
    juce::PopupMenu menu;
    ticked = -1;
    separators = 0;
    // Emptied first, so entries from an earlier menu cannot be chosen by position.
    items.clear();
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || !isEnabled()) return menu;
    if (options & 0x2) {
        // Tells the data view which row the font menu is for before the menu is filled.
        jdataview_setfontmenurow(dv, row);
        ticked = populateFontMenu(menu, currentSymbol(), separators);
        return menu;
    }
    if (options & 0x40) {
        // The styles the view's object can take, from the style service.
        long checked = -1, sections = 0;
        if (t_jpopupmenu *styles = style_getmenu(static_cast<object *>(jdataview_getcontext(dv)), currentSymbol(), 0,
                                                 &checked, &sections)) {
            for (juce::PopupMenu::MenuItemIterator it(*styles); it.next();) {
                const juce::PopupMenu::Item &item = it.getItem();
                // Texts are taken as UTF-8 into strings of this menu's own.
                const juce::String text = juce::String::fromUTF8(item.text.toRawUTF8());
                if (item.isSeparator)
                    menu.addSeparator();
                else if (item.isSectionHeader)
                    menu.addSectionHeader(text);
                else
                    menu.addItem(item.itemID, text, item.isEnabled, item.isTicked);
            }
            // The items were copied one by one, so the service's menu can go here.
            jpopupmenu_destroy(styles);
            ticked = static_cast<int>(checked);
            separators = static_cast<int>(sections);
        }
        return menu;
    }
    if (options & 0x100) return menu;  // no patcher has a parameter-connection object to ask
    std::vector<atom> buffer(512);
    long argc = 512;
    char *enabled = nullptr;
    long tick = -1;
    jdataview_getcellmenu(dv, columnName(), row, &argc, buffer.data(), &enabled, &tick);
    // A list of fewer than two entries makes no menu at all.
    if (argc >= 2) {
        items.assign(buffer.begin(), buffer.begin() + argc);
        for (long i = 0; i < argc; ++i) {
            const juce::String text = atom_text(&buffer[static_cast<size_t>(i)]);
            if (text == "-") {
                menu.addSeparator();
                continue;
            }
            // Ids count from 1 because a result of 0 means the menu was dismissed, and separators
            // use up a number: in A, -, B the ids are 1 and 3, and choose(3) finds B at items[2].
            // Without enabled flags every entry can be chosen.
            menu.addItem(static_cast<int>(i) + 1, text, !enabled || enabled[i] != 0, i == tick);
        }
        ticked = static_cast<int>(tick);
    }
    if (enabled) sysmem_freeptr(enabled);
    return menu;
}

// Turns a menu result into a value and commits it as one cell change. The id is read with the same
// option bits, in the same order, as buildMenu used to number the items.
void MenuCustomComponent::choose(int n) {
    if (n == 0) return;
    guards g{owner, this};
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv) return;
    symbol *name = columnName();
    void *r = row;
    void *s = section;
    const int ri = rowIndex, ci = columnId;
    const long opts = options;
    // What the choice commits, taken before anything reaches the client.
    atom a;
    bool commit = true;
    if (opts & 0x2) {
        const bool clear = (opts & 0x20) != 0;
        if (n == 1) {
            // Opening the font panel changes no value, so no cell change is begun.
            jdataview_updatefontpanelforclient(dv, 1);
            return;
        }
        if (clear && n == 2) {
            atom_setsym(&a, gensym(""));
        } else if (n == 2000) {
            if (auto add = dataview_font_menu_source().addfavorite)
                if (symbol *current = currentSymbol()) add(current);
            // The favourites change but the cell does not: the change is still begun and ended
            // below, with no value set between.
            commit = false;
        } else if (n >= 1000) {
            // Id 1002 is favorites[2].
            const size_t i = static_cast<size_t>(n - 1000);
            if (i >= favorites.size()) return;
            atom_setsym(&a, favorites[i]);
        } else {
            // With a Clear item, id 4 is recent[1]; without one it is recent[2]. An id outside the
            // list ends the choice with nothing changed.
            const long i = n - (clear ? 3 : 2);
            if (i < 0 || static_cast<size_t>(i) >= recent.size()) return;
            atom_setsym(&a, recent[static_cast<size_t>(i)]);
        }
    } else if (opts & 0x40) {
        // A library style is first merged into the object's patcher.
        symbol *style = nullptr;
        style_handlemenu(static_cast<object *>(jdataview_getcontext(dv)), n, &style);
        if (!style) return;
        atom_setsym(&a, style);
    } else if (opts & 0x1) {
        // Numbered cells store the position from 0, which menu_cell_index reads back: id 3 is
        // stored as 2.
        atom_setlong(&a, n - 1);
    } else {
        const size_t i = static_cast<size_t>(n - 1);
        if (i >= items.size()) return;
        a = items[i];
    }
    owner->makeActive();
    jdataview_begincellchange(dv, name, r);
    if (!view_alive(g)) return;
    if (commit) g.view->setSectionCellValues(s, ri, ci, 1, &a);
    if (!view_alive(g)) return;
    if (!g.view->freeWanted) {
        g.view->makeActive();
        jdataview_endcellchange(g.view->getDataView(), name, r);
    }
    if (g.cell != nullptr) {
        // Reads the value back instead of assuming the choice, so the cell shows what the client
        // now holds.
        setState();
        repaint();
    }
}

void MenuCustomComponent::popupMenu() {
    if (!owner || !isEnabled()) return;
    int ticked = -1, separators = 0;
    juce::PopupMenu menu = buildMenu(ticked, separators);
    if (menu.getNumItems() == 0) return;
    auto area = getScreenBounds();
    // By default the menu drops from the cell's lower left corner.
    juce::Rectangle<int> target(area.getX(), area.getBottom(), 1, 1);
    if (ticked >= 0) {
        auto &look = getLookAndFeel();
        const int fontHeight = juce::roundToInt(look.getPopupMenuFont().getHeight());
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize("Foo", false, juce::roundToInt(fontHeight * 1.6), w, h);
        // Moves the menu up so that the ticked item lies near the cell. With a tick of 2, items 24
        // high, one separator and a font height of 16, the target is 48 + 8 + 2 = 58 above the
        // cell's top.
        const int up = ticked * h + separators * fontHeight / 2 + 2;
        target = juce::Rectangle<int>(area.getX(), area.getY() - up, area.getWidth(), 1);
    }
    // Set before the menu opens and cleared first in its callback, also on dismissal; left set, it
    // would make mouseDown ignore every later press.
    owner->popupShowing = true;
    juce::Component::SafePointer<DataViewComponent> view(owner);
    juce::Component::SafePointer<MenuCustomComponent> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(target), [view, self](int result) {
        if (view != nullptr) view->popupShowing = false;
        if (self != nullptr && result != 0) self->choose(result);
        // Comes last, because choose still needs the cell, and both pointers are tested again
        // because choose calls the client. It also runs on dismissal, so a cell made only for this
        // edit is given back.
        if (view != nullptr && self != nullptr) view->cellDone(self);
    });
}
