/*
 * Draws, edits and drags the text cells of a data view, with a button, a unit or a menu beside the
 * text where the option bits ask for one. A cell component owns a label; the label turns mouse and
 * editor events into calls on the cell, and the cell reads and writes the client's value through
 * its owning view. Edits and menu choices are bracketed by a begin and an end of change, while a
 * drag opens its bracket on mouse down and closes it on release. Client calls, dialogs and menus
 * can end with the cell or view deleted, so many steps recheck weak pointers, the row or the view
 * before going on. Plain cells can also be painted without a component, from answers read
 * beforehand.
 */
#include "editor/dataview/text_cell.h"

#include <algorithm>
#include <cstring>

#include "app/widgets/modal_editor.h"
#include "app/widgets/widget_services.h"
#include "editor/dataview/cell_support.h"
#include "editor/dataview/dataview_records.h"
#include "qor/qor_accessors.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_colors.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_locate.h"
#include "qor/qor_path.h"
#include "qor/qor_string.h"

namespace {

using dataview_cell::atom_text;
using dataview_cell::atoms_text;
using dataview_cell::cell_colour;
using dataview_cell::guards;
using dataview_cell::view_alive;

// A zero result means the named colour was found and c was filled; with anything else the caller's
// fallback is used, so c is never read unset.
juce::Colour theme(const char *name, juce::Colour fallback) {
    t_jrgba c;
    return jcolor_getcolor(gensym(name), &c, nullptr) == 0 ? cell_colour(c) : fallback;
}

// Atoms of stack room for one cell value. It also caps the list that changeValueInternal writes
// back for a cell with a unit, so the reading and the writing side agree on one size.
constexpr long kValueRoom = 16;
// The four characters packed with the first in the highest byte. fileTypes compares a cell's only
// file type with it to choose the folder dialog over the file dialog.
constexpr t_fourcc kFolderType = ('f' << 24) | ('o' << 16) | ('l' << 8) | 'd';

}  // namespace

// --- Pure parts ------------------------------------------------------------------------------

double boxy_increment(const juce::String &text, const juce::Font &font, float left, float x) {
    // The drag step depends on the character under the pointer. In "12.5" the point has index 2,
    // so a press on the "1" or the "2" gives a step of 1, and one on the point or the "5" gives
    // 0.1. Text without a point gives 0.01 wherever it is pressed.
    const int point = text.lastIndexOfChar('.');
    if (point < 0) return 0.01;
    if (x < left) return 1;
    float edge = left;
    for (int i = 0; i < text.length(); ++i) {
        // edge is the right edge of character i, summed one character at a time, so the first edge
        // beyond x belongs to the character under the pointer.
        edge += font.getStringWidthFloat(juce::String::charToString(text[i]));
        if (x >= edge) continue;
        if (i < point) return 1;
        if (i == point) return 0.1;
        return 1.0 / (10.0 * (i - point));
    }
    // The pointer is to the right of the last character: the finest fixed step is used.
    return 0.01;
}

// Insets the screen area by 10 on each side: 1920 by 1080 at the origin becomes 1900 by 1060 at
// 10, 10. An area narrower or lower than 20 gets size 0 there instead of a negative one. mouseDrag
// recentres the pointer when it leaves this area.
juce::Rectangle<int> boxy_drag_area(juce::Rectangle<int> usable) {
    const int w = std::max(0, usable.getWidth() - 20), h = std::max(0, usable.getHeight() - 20);
    return {usable.getX() + 10, usable.getY() + 10, w, h};
}

// --- Look and feel ---------------------------------------------------------------------------

namespace {

// The names under which a component keeps the label colours of its own, as
// the toolkit names them, made once: asking a component for a colour names
// it anew (a look-up among all the toolkit's names) each time, three times
// at every paint of every label. Empty when the toolkit names them
// otherwise (checked once), and the colours are then asked for by number.
struct label_colour_names {
    juce::Identifier background, outline, text;
    bool known = false;
    label_colour_names() {
        // The toolkit stores a component's own colour as a property named by this prefix and the
        // colour's number in hexadecimal; the names must match that spelling exactly to be found.
        auto name = [](int id) { return juce::Identifier("jcclr_" + juce::String::toHexString(id)); };
        background = name(juce::Label::backgroundColourId);
        outline = name(juce::Label::outlineColourId);
        text = name(juce::Label::textColourId);
        // A throwaway component is given one colour, which is then looked up under the name built
        // above. The outline's name stands for all three, since they are built the same way.
        juce::Component probe;
        probe.setColour(juce::Label::outlineColourId, juce::Colours::red);
        known = probe.getProperties().getVarPointer(outline) != nullptr;
    }
};

// The label's colour: its own if set, else its look's, as findColour answers.
juce::Colour label_colour(const juce::Label &label, int id, const juce::Identifier &name, bool known) {
    if (!known) return label.findColour(id);
    // The property holds the ARGB value as a signed int. Going through int to uint32 keeps the
    // bits as they are, also for opaque colours, whose top bit makes the int negative.
    if (const juce::var *own = label.getProperties().getVarPointer(name))
        return juce::Colour(static_cast<juce::uint32>(static_cast<int>(*own)));
    return label.getLookAndFeel().findColour(id);
}

}  // namespace

namespace {

// The colour starts as opaque black and the style as plain, which is what the cell shows if the
// calls leave them unwritten. Their results are not looked at.
text_look cell_text_look(t_jdataview *dv, symbol *column, void *row) {
    t_jrgba c{0, 0, 0, 1};
    jdataview_getcelltextcolor(dv, column, row, &c);
    long style = 0, second = 0;
    jdataview_getcelltextstyle(dv, column, row, &style, &second);
    return {cell_colour(c), static_cast<int>(style)};
}

juce::String cell_label_text(t_jdataview *dv, symbol *column, void *row) {
    long length = 0;
    // Zero means the client told the length, and the buffer below is then made to fit. Otherwise
    // the text is read into a fixed buffer.
    if (jdataview_getcelltextlength(dv, column, row, &length) != 0) {
        // A client that does not tell the length has the room a text cell
        // gives (on the stack: every cell shown asks).
        char buffer[2048] = {};
        jdataview_getcelltext(dv, column, row, buffer, static_cast<long>(sizeof buffer));
        return juce::String::fromUTF8(buffer);
    }
    if (length <= 0) return {};
    // One byte more than the length, for the closing null. The vector starts zeroed, so a client
    // that writes less still leaves a terminated string.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    jdataview_getcelltext(dv, column, row, buffer.data(), static_cast<long>(buffer.size()));
    return juce::String::fromUTF8(buffer.data());
}

// A label's text as its look draws it: in the area inside its border, on as
// many lines as fit.
void draw_label_text(juce::Graphics &g, const juce::String &text, juce::Colour colour, const juce::Font &font,
                     juce::Rectangle<int> area, juce::Justification justification, float minimumScale,
                     KeptTextLayout &kept) {
    g.setColour(colour.withMultipliedAlpha(1.0f));
    g.setFont(font);
    // Whole lines that fit, and at least one: an area 40 high with a font 15 high gives 2, and an
    // area 10 high still gives 1, so a low cell shows its text rather than nothing.
    const int lines = std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));
    kept.drawFittedText(g, text, area, justification, lines, minimumScale);
}

}  // namespace

// Paints background, text and outline in that order. A cell's label draws through the layout it
// keeps between paints; a label of another class has no such store and is laid out by the toolkit.
void BoxyLabelLookAndFeel::drawLabel(juce::Graphics &g, juce::Label &label) {
    static const label_colour_names names;
    // Null for a label that is not a BoxyLabel; both uses below test it.
    auto *cell = dynamic_cast<BoxyLabel *>(&label);
    auto colour = [&](int id, const juce::Identifier &name) { return label_colour(label, id, name, names.known); };
    // A cell's label is see-through and has no outline unless told: nothing
    // is filled for either then.
    const juce::Colour background = colour(juce::Label::backgroundColourId, names.background);
    if (!background.isTransparent()) g.fillAll(background);
    const juce::Colour outline = colour(juce::Label::outlineColourId, names.outline);
    // While the in-place editor is open it shows the text itself, so the label draws only its
    // background and outline.
    if (!label.isBeingEdited()) {
        const juce::Font font(getLabelFont(label));
        // A cell's label draws its text in its cell's colour.
        const juce::Colour text = cell && cell->cell && cell->cell->labelColour
                                      ? *cell->cell->labelColour
                                      : colour(juce::Label::textColourId, names.text);
        // The text area is the label less its border; draw_text_cell takes off the same border by
        // hand so that both ways of painting put the text in the same place.
        const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
        if (cell) {
            draw_label_text(g, label.getText(), text, font, area, label.getJustificationType(),
                            label.getMinimumHorizontalScale(), cell->keptText);
        } else {
            g.setColour(text.withMultipliedAlpha(1.0f));
            g.setFont(font);
            const int lines = std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));
            g.drawFittedText(label.getText(), area, label.getJustificationType(), lines,
                             label.getMinimumHorizontalScale());
        }
    }
    if (outline.isTransparent()) return;
    g.setColour(outline);
    g.drawRect(label.getLocalBounds());
}

juce::Font BoxyTextButton::BoxyTextButtonLookAndFeel::getTextButtonFont(juce::TextButton &, int buttonHeight) {
    // Six tenths of the button's height, at most 15: a button 20 high gets 12, and one 30 high
    // gets 15 instead of 18.
    const float height = std::min(0.6f * static_cast<float>(buttonHeight), 15.0f);
    return qor::app::named_font(nullptr, height, juce::Font::bold);
}

// One look for all the cells of a kind: a look-and-feel sets some hundred
// colours when it is made, which a data view making a cell per visible row
// paid for each. Made once and kept to the end (a look may not go while a
// component still uses it). Its theme colours are those of its menus alone,
// which nothing draws until a menu opens: they are read again where one can
// (a button's cell as it is made, a label's in-place editor, whose menu is
// the only one a label's look serves, as it is shown), not for every label
// of an opening.
template <typename Look>
static Look &shared_look() {
    static Look *const look = new Look();
    return *look;
}

BoxyTextButton::BoxyTextButton(const juce::String &name, const juce::String &text) : juce::TextButton(name) {
    setButtonText(text);
    auto &look = shared_look<BoxyTextButtonLookAndFeel>();
    look.updateThemeColors();
    setLookAndFeel(&look);
}

// Lets go of the shared look before the base class is destroyed. The look itself stays, as other
// buttons use it.
BoxyTextButton::~BoxyTextButton() { setLookAndFeel(nullptr); }

// --- The label -------------------------------------------------------------------------------

BoxyLabel::BoxyLabel(const juce::String &name, const juce::String &text, LabelCustomComponent *c)
    : juce::Label(name, text), cell(c) {
    setLookAndFeel(&shared_look<BoxyLabelLookAndFeel>());
    // The label listens to its own text value only to follow changes made
    // through that value, which no cell shares: its own texts are taken
    // already when the value tells of them. Listened to, every text set posts
    // a message to the loop (a write to its wake-up pipe), about a hundred
    // at the opening of a large table. (The listener is a private base of
    // the label: the cast names it.)
    getTextValue().removeListener((juce::Value::Listener *)static_cast<juce::Label *>(this));
}

BoxyLabel::~BoxyLabel() {
    // Done first, while the cell can still be reached: it restores the pointer and cursor and
    // closes the change that beginDrag opened.
    if (dragging) endDrag();
    // The editor is closed here rather than in the base destructor because the overrides it calls,
    // editorAboutToBeHidden and textWasEdited, are still this class's at this point. Passing false
    // means typed text is not thrown away by the label.
    hideEditor(false);
    stopTimer();
    setLookAndFeel(nullptr);
}

// The cell's row is still one of its data view's: a row its client took
// away (an object freed while its value is dragged) is asked nothing more.
static bool row_alive(LabelCustomComponent *cell) {
    // dv->d is tested before the lookup, which works on the data view's inner state. The lookup
    // compares the row pointer with the rows held, and so does not need the row itself to be
    // alive.
    t_jdataview *dv = cell && cell->owner ? cell->owner->getDataView() : nullptr;
    return dv && dv->d && qor::editor::dataview::locate_row(dv, cell->row, nullptr, nullptr);
}

static bool cell_editable(LabelCustomComponent *cell) {
    t_jdataview *dv = cell && cell->owner ? cell->owner->getDataView() : nullptr;
    // A label without a cell, or a cell without a view, counts as not editable, which lets callers
    // pass a null cell.
    return dv && jdataview_getcelleditable(dv, cell->columnName(), cell->row) != 0;
}

void BoxyLabel::mouseDown(const juce::MouseEvent &e) {
    // notifyClicked, beginDrag and the contextual notice can all reach client code that ends with
    // this label deleted. The safe pointer turns null then, and no member may be touched after
    // that.
    juce::Component::SafePointer<BoxyLabel> self(this);
    if (cell) cell->notifyClicked(e.mods);
    if (self == nullptr) return;
    if (isEnabled() && cell_editable(cell)) {
        if (dragEnabled) beginDrag(e);
        if (e.mods.isPopupMenu() && cell) cell->notifyContextualClicked();
    }
    if (self == nullptr) return;
    // Tells a press that is held from a click: if the button is still down after 200 ms,
    // timerCallback passes the press on to the cell, which opens its menu if it has one.
    startTimer(200);
    released = false;
}

void BoxyLabel::timerCallback() {
    // The toolkit's timers repeat until stopped; stopping it here makes this one fire once for
    // each press.
    stopTimer();
    if (isBeingEdited() || released) return;
    if (cell) cell->notifyDrag();
}

void BoxyLabel::mouseUp(const juce::MouseEvent &e) {
    if (dragging) endDrag();
    released = true;
    juce::Label::mouseUp(e);
}

void BoxyLabel::mouseDoubleClick(const juce::MouseEvent &) {
    // Option 0x400 turns double-click editing off, in step with setEditable in the cell's
    // constructor. showCellEditor still checks that the cell is enabled and editable.
    if (!(cell && (cell->options & 0x400))) showCellEditor();
}

void BoxyLabel::beginDrag(const juce::MouseEvent &e) {
    dragging = true;
    downScreen = e.getScreenPosition();
    lastY = downScreen.y;
    DataViewComponent *view = cell ? cell->owner : nullptr;
    t_jdataview *dv = view ? view->getDataView() : nullptr;
    if (!dv || !row_alive(cell)) return;
    view->makeActive();
    // Opens the change that endDrag closes on release, so that the many values written during one
    // drag lie between one begin and one end.
    jdataview_begincellchange(dv, cell->columnName(), cell->row);
    long argc = kValueRoom;
    atom argv[kValueRoom];
    // Only the first atom is dragged. When the client gives no value, the drag starts from 0.
    const bool have = jdataview_getcellvalue(dv, cell->columnName(), cell->row, &argc, argv) == 0 && argc > 0;
    if (floatDrag) {
        // The step is fixed by where the press landed and holds for the whole drag, whatever the
        // text becomes meanwhile.
        determineIncrement(static_cast<float>(e.x));
        floatValue = have ? atom_getfloat(argv) : 0;
    } else {
        intValue = have ? static_cast<long>(atom_getlong(argv)) : 0;
    }
    savedCursor = getMouseCursor();
    setMouseCursor(juce::MouseCursor::NoCursor);
}

void BoxyLabel::determineIncrement(float x) {
    const auto border = getBorderSize();
    increment = boxy_increment(getText(), getFont(), static_cast<float>(border.getLeft() + border.getRight()), x);
}

void BoxyLabel::mouseDrag(const juce::MouseEvent &e) {
    // The row is checked at every move, since the client may remove it in the middle of a drag.
    if (!dragging || !cell || !row_alive(cell)) return;
    const int y = e.getScreenPosition().y;
    // Screen y grows downwards, so moving up raises the value: from 300 to 297 the step is 3,
    // which adds 3 to a whole number, or 0.3 at an increment of 0.1.
    const int step = lastY - y;
    lastY = y;
    if (step == 0) return;
    juce::Component::SafePointer<BoxyLabel> self(this);
    DataViewComponent *view = cell->owner;
    // Takes the value back from the client after each write, so that one it has limited or rounded
    // is what the next step starts from. If the reading fails, the dragged value stays as
    // computed.
    auto readBack = [&](bool asFloat) {
        t_jdataview *dv = view ? view->getDataView() : nullptr;
        long argc = kValueRoom;
        atom argv[kValueRoom];
        if (!dv || jdataview_getcellvalue(dv, cell->columnName(), cell->row, &argc, argv) != 0 || argc <= 0) return;
        if (asFloat)
            floatValue = atom_getfloat(argv);
        else
            intValue = static_cast<long>(atom_getlong(argv));
    };
    if (floatDrag) {
        floatValue += step * increment;
        // Writes the value without a begin or end of change, as the drag already has one open. The
        // client may delete the label in this call, hence the test of self before reading back.
        cell->changeValue(juce::String(floatValue));
        if (self == nullptr) return;
        readBack(true);
    } else {
        intValue += step;
        cell->changeValue(juce::String(static_cast<juce::int64>(intValue)));
        if (self == nullptr) return;
        readBack(false);
    }
    // Keep the pointer away from the screen's edges.
    if (const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(downScreen)) {
        const auto area = boxy_drag_area(display->userArea);
        const auto at = e.getScreenPosition();
        if (!area.contains(at)) {
            juce::Desktop::setMousePosition(area.getCentre());
            // The jump to the centre must not count as movement. On a screen 1080 high, leaving at
            // y 5 jumps to 540; without this line the next step would be 5 - 540, or -535.
            lastY = area.getCentre().y;
        }
    }
    setMouseCursor(juce::MouseCursor::NoCursor);
}

void BoxyLabel::endDrag() {
    // Cleared first, so that the destructor does not end the same drag again.
    dragging = false;
    // The pointer returns to where the press began, as it was hidden and may have been moved to
    // the screen's centre during the drag.
    juce::Desktop::setMousePosition(downScreen);
    setMouseCursor(savedCursor);
    DataViewComponent *view = cell ? cell->owner : nullptr;
    // The end of the change is sent only while the view is staying and still holds the row. The
    // pointer and cursor above are restored in any case.
    if (!view || view->freeWanted || !view->getDataView() || !row_alive(cell)) return;
    view->makeActive();
    jdataview_endcellchange(view->getDataView(), cell->columnName(), cell->row);
}

void BoxyLabel::paint(juce::Graphics &g) {
    // A child is painted after its parent, so a label drawn here would cover what the client
    // painted for a column with its own painting.
    if (cell && cell->shouldNotPaint()) return;
    juce::Label::paint(g);
}

void BoxyLabel::showCellEditor() {
    if (!isEnabled() || !cell_editable(cell)) return;
    showEditor();
}

void BoxyLabel::editorShown(juce::TextEditor *) {
    if (cell && cell->owner) {
        // The view notes which cell has its editor open, by section, row and column, until
        // editorAboutToBeHidden clears the note.
        cell->owner->editedSection = cell->section;
        cell->owner->editedRow = cell->rowIndex;
        cell->owner->editedColumn = cell->columnId;
    }
}

void BoxyLabel::editorAboutToBeHidden(juce::TextEditor *) {
    if (cell && cell->owner) {
        // The note is cleared before cellDone is called, so the view no longer counts this cell as
        // being edited when it takes over.
        cell->owner->editedSection = nullptr;
        cell->owner->editedRow = -1;
        cell->owner->editedColumn = -1;
        cell->owner->cellDone(cell);
    }
}

juce::TextEditor *BoxyLabel::createEditorComponent() {
    // The editor takes the label's look, whose menu is the editor's.
    if (auto *look = dynamic_cast<qor::app::QorLookAndFeel *>(&getLookAndFeel())) look->updateThemeColors();
    auto *editor = new juce::TextEditor(getName());
    editor->applyFontToAllText(getLookAndFeel().getLabelFont(*this));
    // Copied before the settings below, which then replace the label's colours where both give
    // one. In the other order the label's would win.
    copyAllExplicitColoursTo(*editor);
    DataViewComponent *view = cell ? cell->owner : nullptr;
    if (view && cell->section)
        editor->setColour(juce::TextEditor::backgroundColourId,
                          view->getSectionItemBackgroundColour(cell->section, cell->rowIndex + 1, false));
    const juce::Colour text = theme("toolbar_searchbar_text", juce::Colours::black);
    editor->setColour(juce::TextEditor::textColourId, text);
    editor->setColour(juce::TextEditor::highlightedTextColourId, text);
    editor->setColour(juce::CaretComponent::caretColourId, text);
    editor->setColour(juce::TextEditor::highlightColourId, theme("toolbar_searchbar_hilite", juce::Colours::lightblue));
    // Alpha 0 hides the outline whatever colour the theme gives.
    editor->setColour(juce::TextEditor::outlineColourId, theme("inspector_background", juce::Colours::white).withAlpha(0.0f));
    // Cells with option 0x2000 ask the client for characters that may not be typed; an empty
    // answer sets no filter. The editor is told to own the filter, so it is not deleted here.
    if (cell && (cell->options & 0x2000) && view && view->getDataView()) {
        symbol *chars = jdataview_getcellfilterval(view->getDataView(), cell->columnName(), cell->row);
        if (chars && chars->name[0])
            editor->setInputFilter(new DisallowedCharactersInputFilter(juce::String::fromUTF8(chars->name)), true);
    }
    return editor;
}

// Called by the toolkit when an in-place edit has changed the text; this is the way typed text
// reaches the client.
void BoxyLabel::textWasEdited() {
    if (cell) cell->labelTextChanged(this);
}

void BoxyLabel::inputAttemptWhenModal() {
    juce::Component::SafePointer<BoxyLabel> self(this);
    juce::Label::inputAttemptWhenModal();
    // A click outside closes the open editor. Setting the time anew makes the cell's mouseDown
    // ignore presses for the next 50 ms, so the click that closed the editor does not also open
    // the menu.
    if (self != nullptr && cell) cell->created = juce::Time::getApproximateMillisecondCounter();
}

juce::String BoxyLabel::DisallowedCharactersInputFilter::filterNewText(juce::TextEditor &, const juce::String &text) {
    // With nothing disallowed the text passes whole. Otherwise it is copied without the listed
    // characters: "a/b:c" with "/:" disallowed becomes "abc".
    if (disallowed.isEmpty()) return text;
    juce::String out;
    for (auto c : text)
        if (!disallowed.containsChar(c)) out += juce::String::charToString(c);
    return out;
}

// --- Dialogs ---------------------------------------------------------------------------------

text_cell_dialogs &text_cell_dialogs_get() {
    // The dialogs that buttonClicked opens, made at the first call and handed out by reference.
    // Each answers true only when its output text is set, and false when it was cancelled or a
    // path could not be made.
    static text_cell_dialogs d{
        [](juce::String &out) {
            t_path path = 0;
            if (getfolder(&path) != 0) return false;
            char name[2048];
            if (path_toabsolutesystempath(path, "", name) != 0) return false;
            out = juce::String::fromUTF8(name);
            return true;
        },
        [](const std::vector<t_fourcc> &types, juce::String &out) {
            char name[2048] = "";
            t_path path = 0;
            t_fourcc type = 0;
            // An empty list is passed as null with a count of 0, because data() of an empty vector
            // need not be null.
            if (open_dialog(name, &path, &type, types.empty() ? nullptr : types.data(),
                            static_cast<short>(types.size())) != 0)
                return false;
            // A file the search path finds by its name is named alone.
            char found[2048];
            // The search works on a copy, so name stays as the dialog gave it for both results
            // below.
            std::snprintf(found, sizeof found, "%s", name);
            t_path where = 0;
            t_fourcc outtype = 0;
            // The bare name is enough only if searching for it leads to the folder that was
            // chosen. If a file of the same name is found elsewhere first, the full path is given
            // instead.
            if (path_insearchpath(path) && locatefile_extended(found, &where, &outtype, nullptr, 0) == 0 &&
                where == path) {
                out = juce::String::fromUTF8(name);
                return true;
            }
            char full[2048];
            if (path_toabsolutesystempath(path, name, full) != 0) return false;
            out = juce::String::fromUTF8(full);
            return true;
        },
        [](juce::Component *anchor, const juce::String &label, juce::String &text) {
            qor::app::ModalEditorWindow window(anchor, text, label, false);
            // Zero means the window was cancelled; text is then left as it was.
            if (window.runModalLoop() == 0) return false;
            window.getEditorText(text);
            return true;
        },
    };
    return d;
}

// --- The cell --------------------------------------------------------------------------------

LabelCustomComponent::LabelCustomComponent(DataViewComponent *o, long opts, symbol *x)
    : DataTableComponent(o, opts, x) {
    label = std::make_unique<BoxyLabel>("", "", this);
    // A single click never opens the editor, a double click does unless option 0x400 is set, and
    // losing the focus keeps what was typed.
    label->setEditable(false, !(opts & 0x400), false);
    if (o) label->setFont(o->getFont());
    addAndMakeVisible(*label);
    // Option 0x8 adds the button and the other bits choose its caption, the first match winning;
    // with none of them it reads "edit". resized gives the label what buttonWidth leaves.
    if (opts & 0x8) {
        juce::String text;
        if (opts & 0x10) {
            text = TRANS("choose");
            buttonWidth = 60;
        } else if (opts & 0x10000) {
            text = TRANS("set");
            buttonWidth = 60;
        } else {
            text = (opts & 0x20) ? TRANS("view") : (opts & 0x20000) ? TRANS("scan") : TRANS("edit");
            buttonWidth = 40;
        }
        button = std::make_unique<BoxyTextButton>("", text);
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    // Option 0x200 drags whole numbers, 0x80 or 0x100 fractions. With 0x200 and one of the others
    // set, whole numbers win.
    label->dragEnabled = (opts & 0x200) || (opts & (0x80 | 0x100));
    label->floatDrag = !(opts & 0x200) && (opts & (0x80 | 0x100));
}

LabelCustomComponent::~LabelCustomComponent() {
    if (button) button->removeListener(this);
    // The label goes while the rest of the cell still exists, because its destructor calls back
    // into the cell. The pointer is already null by then, so labelTextChanged returns at once and
    // commits nothing.
    label.reset();
}

void LabelCustomComponent::lookAndFeelChanged() {
    // This drops any style that paint had put on the label's font; the next paint compares the
    // flags and sets the cell's style again.
    if (owner && label) label->setFont(owner->getFont());
}

int LabelCustomComponent::unitLabelWidth() const {
    // Six tenths of the cell, at most 60: a cell 80 wide gives 48, and any from 100 up gives 60.
    // resized, paint and doMouseDown all use it, so label, arrows, unit and menu stay aligned.
    return std::min(juce::roundToInt(0.6 * getWidth()), 60);
}

void LabelCustomComponent::resized() {
    if (!label) return;
    auto area = getLocalBounds();
    // The full area holds for a cell with none of the options below; they are tested in order, and
    // only the first that matches moves the label.
    label->setBounds(area);
    if (options & 0x4) {
        label->setBounds(area.withTrimmedLeft(20));
    } else if (options & 0x8) {
        if (button) button->setBounds(area.withWidth(buttonWidth));
        label->setBounds(area.withTrimmedLeft(buttonWidth));
    } else if (options & (0x80 | 0x800 | 0x8000)) {
        // A menu cell's label is moved 10 to the right, clear of the arrows that paint draws at 6.
        // A unit cell's label stays at the left, with arrows and unit after it.
        label->setBounds(area.withWidth(unitLabelWidth()).translated((options & 0x800) ? 10 : 0, 0));
    }
}

void LabelCustomComponent::setState() {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || !label) return;
    juce::String text;
    bool empty = true;
    // The last atom of the value is the unit, which paint draws separately. With the value 440 Hz
    // the label gets "440", and a value of one atom leaves it empty.
    if (hasUnit()) {
        long argc = kValueRoom;
        atom argv[kValueRoom];
        if (jdataview_getcellvalue(dv, columnName(), row, &argc, argv) == 0 && argc > 1)
            text = atoms_text(argc - 1, argv).substring(0, 2047);
        empty = text.isEmpty();
    } else {
        text = cell_label_text(dv, columnName(), row);
        empty = text.isEmpty();
    }
    // Sent without notice, since the text comes from the client and is no edit.
    label->setText(text, juce::dontSendNotification);
    if ((options & 0x10000) && button) button->setButtonText(empty ? TRANS("set") : TRANS("clear"));
}

void LabelCustomComponent::labelTextChanged(juce::Label *) {
    if (!label) return;
    commitLabelText(label->getText());
}

void LabelCustomComponent::commitLabelText(const juce::String &text) {
    // Notes the view and the cell before any client code can run, so that each can be asked for
    // afterwards without touching a deleted one.
    guards g{owner, this};
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv) return;
    // Name and row are copied because the cell may be gone by the time the change is ended.
    symbol *name = columnName();
    void *r = row;
    owner->makeActive();
    jdataview_begincellchange(dv, name, r);
    // The cell is needed for the next step, so both must be alive. After the change the view is
    // enough, as the end of the change uses only the copies.
    if (!view_alive(g) || g.cell == nullptr) return;
    changeValueInternal(text);
    if (!view_alive(g) || g.view->freeWanted) return;
    g.view->makeActive();
    jdataview_endcellchange(g.view->getDataView(), name, r);
}

// The drag's way in: no begin or end here, because beginDrag and endDrag send them.
void LabelCustomComponent::changeValue(const juce::String &text) { changeValueInternal(text); }

void LabelCustomComponent::changeValueInternal(const juce::String &text) {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || !row_alive(this)) return;
    void *s = section;
    const int ri = rowIndex, ci = columnId;
    if (!hasUnit()) {
        if (options & 0x4000) {
            atom a;
            // The string object is made for this one call and freed right after it.
            atom_setobj(&a, reinterpret_cast<object *>(string_new(text.toRawUTF8())));
            owner->setSectionCellValues(s, ri, ci, 1, &a);
            object_free(atom_getobj(&a));
        } else if (options & 0x1) {
            atom a;
            // The whole text becomes one symbol, spaces included; it is not split into several
            // values.
            atom_setsym(&a, gensym(text.toRawUTF8()));
            owner->setSectionCellValues(s, ri, ci, 1, &a);
        } else {
            long ac = 0;
            atom *av = nullptr;
            // Splits the text into typed atoms: "1 2 foo" gives two integers and a symbol. The
            // array is allocated by the call and must be freed here, after the values have been
            // handed over.
            atom_setparse(&ac, &av, text.toRawUTF8());
            owner->setSectionCellValues(s, ri, ci, av ? ac : 0, av);
            if (av) sysmem_freeptr(av);
        }
        return;
    }
    long argc = kValueRoom;
    atom old[kValueRoom];
    // The old value is read for its last atom, the unit, which the typed text does not contain.
    // Without it the new value cannot be completed, and nothing is written.
    if (jdataview_getcellvalue(dv, columnName(), row, &argc, old) != 0 || argc <= 0) return;
    long ac = 0;
    atom *av = nullptr;
    atom_setparse(&ac, &av, text.toRawUTF8());
    // Text that parses to nothing leaves a cell with a unit as it was, where a cell without one
    // would get an empty value.
    if (!av || ac <= 0) {
        if (av) sysmem_freeptr(av);
        return;
    }
    // The list holds at most 16 atoms, the unit last.
    atom list[kValueRoom];
    // One place is kept for the unit: of 20 typed values the first 15 stay, and the unit makes 16.
    const long kept = std::min(ac, kValueRoom - 1);
    if (kept < ac)
        post("text cell: kept the first %ld of %ld values before the unit", kept, ac);
    for (long i = 0; i < kept; ++i) list[i] = av[i];
    list[kept] = old[argc - 1];
    sysmem_freeptr(av);
    owner->setSectionCellValues(s, ri, ci, kept + 1, list);
}

std::vector<t_fourcc> LabelCustomComponent::fileTypes(bool &onlyFolders) {
    onlyFolders = false;
    std::vector<t_fourcc> out;
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || !row_alive(this)) return out;
    long count = 0;
    t_atom_long *types = nullptr;
    char mustFree = 0;
    jdataview_getcellfiletypes(dv, columnName(), row, &count, &types, &mustFree);
    for (long i = 0; types && i < count; ++i) out.push_back(static_cast<t_fourcc>(types[i]));
    // The client says through the flag whether the array is the caller's to free. The types have
    // been copied by then.
    if (types && mustFree) sysmem_freeptr(types);
    // True only when folders are the one type asked for; a list that mixes them with file types
    // opens the file dialog.
    onlyFolders = out.size() == 1 && out[0] == kFolderType;
    return out;
}

void LabelCustomComponent::buttonClicked(juce::Button *) {
    if (!label) return;
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    auto setText = [&](const juce::String &text) {
        // Setting the label's text does not pass through textWasEdited, so the value is committed
        // by the separate call below, provided the notice has not deleted the cell.
        label->setText(text, juce::sendNotificationSync);
        if (self != nullptr) commitLabelText(text);
    };
    auto &dialogs = text_cell_dialogs_get();
    if (options & 0x10) {
        bool folders = false;
        const std::vector<t_fourcc> types = fileTypes(folders);
        juce::String path;
        if (folders ? dialogs.choose_folder(path) : dialogs.choose_file(types, path)) {
            // The dialog may have stayed open while the cell was deleted; the chosen path is then
            // dropped.
            if (self != nullptr) setText(path);
        }
    } else if (options & 0x10000) {
        // One button does both: with text in the label it clears the value, without any it asks
        // for a file.
        if (label->getText().isNotEmpty()) {
            setText({});
        } else {
            bool folders = false;
            const std::vector<t_fourcc> types = fileTypes(folders);
            juce::String path;
            if (dialogs.choose_file(types, path) && self != nullptr) setText(path);
        }
    } else if (options & 0x20) {
        // "view" does nothing.
    } else if (options & 0x40) {
        t_jdataview *dv = owner ? owner->getDataView() : nullptr;
        if (!dv) return;
        std::vector<char> description(2048, 0);
        jdataview_getcelldescription(dv, columnName(), row, description.data());
        description.back() = 0;
        juce::String text = label->getText();
        // Marks the view as modal while the text window is open. The cell and its view are looked
        // up afresh afterwards, as either may have gone in the meantime.
        jdataview_entermodalstate(dv, 1);
        const bool ok = dialogs.edit_text(owner, juce::String::fromUTF8(description.data()), text);
        if (self != nullptr && owner && owner->getDataView()) jdataview_entermodalstate(owner->getDataView(), 0);
        if (ok && self != nullptr) setText(text);
    } else if (options & 0x20000) {
        setText(TRANS("scanning..."));
    }
    // Reads the value back, so that the caption follows what the client now holds: "set" when it
    // is empty, "clear" otherwise.
    if (self != nullptr && (options & 0x10000)) setState();
}

juce::PopupMenu LabelCustomComponent::buildMenu(int &ticked) {
    juce::PopupMenu menu;
    ticked = -1;
    menuItems.clear();
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || !row_alive(this)) return menu;
    if (hasUnit()) {
        long count = 0;
        atom *units = nullptr;
        jdataview_getcellunitsyms(dv, columnName(), row, &count, &units);
        std::vector<atom> value(128);
        long argc = 128;
        jdataview_getcellvalue(dv, columnName(), row, &argc, value.data());
        // The first unit equal to the value's last atom is ticked. Symbols are unique for each
        // text, so comparing the pointers compares the names.
        for (long i = 0; units && i < count; ++i) {
            menuItems.push_back(units[i]);
            if (argc > 0 && ticked < 0 && atom_gettype(units + i) == ATOM_SYM &&
                atom_getsym(units + i) == atom_getsym(&value[static_cast<size_t>(argc - 1)]))
                ticked = static_cast<int>(i);
        }
        if (units) sysmem_freeptr(units);
    } else if (options & 0x800) {
        std::vector<atom> items(128);
        long argc = 128, tick = -1;
        char *enabled = nullptr;
        jdataview_getcellmenu(dv, columnName(), row, &argc, items.data(), &enabled, &tick);
        if (enabled) sysmem_freeptr(enabled);
        // A negative count is taken as no items, which leaves only "Other..." in the menu.
        menuItems.assign(items.begin(), items.begin() + std::max(0L, argc));
        ticked = tick >= 0 && tick < argc ? static_cast<int>(tick) : -1;
    }
    // Menu ids are the index plus 1, because the toolkit answers 0 for a menu closed without a
    // choice. choose takes the 1 off again.
    for (size_t i = 0; i < menuItems.size(); ++i)
        menu.addItem(static_cast<int>(i) + 1, atom_text(&menuItems[i]), true, static_cast<int>(i) == ticked);
    if (options & 0x800) {
        // "Other..." comes after the last item: with 3 items its id is 4. When no item is ticked
        // it is ticked itself, as index 3, and the menu opens over the cell at that line.
        const int other = static_cast<int>(menuItems.size()) + 1;
        menu.addItem(other, TRANS("Other..."), true, ticked < 0);
        if (ticked < 0) ticked = other - 1;
    }
    return menu;
}

void LabelCustomComponent::choose(int id) {
    if (id <= 0) return;
    // The id after the last item is "Other...", which opens the editor so that a value outside the
    // list can be typed.
    if ((options & 0x800) && id == static_cast<int>(menuItems.size()) + 1) {
        edit();
        return;
    }
    const size_t i = static_cast<size_t>(id - 1);
    if (i >= menuItems.size()) return;
    guards g{owner, this};
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || !row_alive(this)) return;
    symbol *name = columnName();
    void *r = row;
    long argc = kValueRoom;
    atom value[kValueRoom];
    if (jdataview_getcellvalue(dv, name, r, &argc, value) != 0 || argc <= 0) return;
    // Only the last atom is replaced: choosing kHz turns 440 Hz into 440 kHz, while a value of one
    // atom is replaced whole.
    value[argc - 1] = menuItems[i];
    owner->makeActive();
    jdataview_begincellchange(dv, name, r);
    if (!view_alive(g)) return;
    g.view->setSectionCellValues(section, rowIndex, columnId, argc, value);
    if (!view_alive(g)) return;
    if (!g.view->freeWanted) {
        g.view->makeActive();
        jdataview_endcellchange(g.view->getDataView(), name, r);
    }
    // Shows what the client made of the choice, which may differ from the item picked.
    if (g.cell != nullptr) {
        setState();
        repaint();
    }
}

void LabelCustomComponent::doMouseDown() {
    if (!isEnabled() || !(options & (0x80 | 0x800 | 0x8000)) || !owner) return;
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    notifyClicked(juce::ModifierKeys::getCurrentModifiers());
    // The click notice can delete the cell or part it from its view, so both are tested again
    // before the menu is built.
    if (self == nullptr || !owner) return;
    int ticked = -1;
    juce::PopupMenu menu = buildMenu(ticked);
    if (menu.getNumItems() == 0) return;
    const int offset = hasUnit() ? unitLabelWidth() + 12 : 0;
    const auto area = getScreenBounds();
    juce::Rectangle<int> target = area;
    // The menu is raised so that its ticked item lies over the cell. With the cell at y 200, item
    // index 2 and items 22 high, the target is at 200 - 46, or 154.
    if (ticked >= 0) {
        auto &look = getLookAndFeel();
        const int fontHeight = juce::roundToInt(look.getPopupMenuFont().getHeight());
        int w = 0, h = 0;
        // Only the height is used, so any short text serves for the measuring.
        look.getIdealPopupMenuItemSize("Foo", false, juce::roundToInt(fontHeight * 1.6), w, h);
        target = juce::Rectangle<int>(area.getX() + offset, area.getY() - (ticked * h + 2), area.getWidth(), 1);
    }
    // Set before the menu opens, so that mouseDown ignores presses until the callback clears it.
    owner->popupShowing = true;
    juce::Component::SafePointer<DataViewComponent> view(owner);
    // The menu is shown without waiting, so the callback runs later, when the view or the cell may
    // be gone; it holds both weakly and tests each before use.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(target), [view, self](int result) {
        if (view != nullptr) view->popupShowing = false;
        if (self != nullptr && result != 0) self->choose(result);
        if (view != nullptr && self != nullptr) view->cellDone(self);
    });
}

void LabelCustomComponent::mouseDown(const juce::MouseEvent &) {
    // Ignores a press within 50 ms of the time kept in created, which the label renews when a
    // click closes its editor.
    if (juce::Time::getApproximateMillisecondCounter() - created < 50) return;
    if (owner && owner->popupShowing) return;
    doMouseDown();
}

void LabelCustomComponent::notifyDrag() {
    // Reached from the label's timer when a press is held; only cells with option 0x800 open their
    // menu that way.
    if (options & 0x800) doMouseDown();
}

bool LabelCustomComponent::returnKeyPressed() {
    // While the editor is open the key is not taken here.
    if (!label || label->isBeingEdited()) return false;
    label->showCellEditor();
    return true;
}

void LabelCustomComponent::edit() {
    if (label) label->showCellEditor();
}

bool LabelCustomComponent::isEditing() const { return label && label->isBeingEdited(); }

bool LabelCustomComponent::shouldNotPaint() const {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    t_jcolumn *col = dv ? jdataview_id2column(dv, columnId) : nullptr;
    return col && jcolumn_getcustompaint(col) != nullptr;
}

void LabelCustomComponent::paint(juce::Graphics &g) {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || !label) return;
    t_jcolumn *col = jdataview_id2column(dv, columnId);
    // For a column with its own painting the client draws the whole cell. Returning here also
    // skips the separator, and shouldNotPaint keeps the label from drawing over the result.
    if (symbol *msg = col ? jcolumn_getcustompaint(col) : nullptr) {
        auto *list = owner->getList();
        owner->paintClientCell(g, section, rowIndex, columnId, getWidth(), getHeight(),
                               list && list->isRowSelectedInSection(section, rowIndex));
        (void)msg;
        return;
    }
    const text_look look = cell_text_look(dv, columnName(), row);
    const juce::Colour colour = look.colour;
    // The label draws its text in it (a colour set on the label is stored
    // by name, and read back so at each of its paints).
    if (!labelColour || *labelColour != colour) {
        // Kept where the label's look reads it. The repaint is asked for only when the colour
        // changes; asked for at each paint, it would call for paint after paint.
        labelColour = colour;
        label->repaint();
    }
    // Compared first for the same reason: setting a font makes the label repaint.
    if (label->getFont().getStyleFlags() != look.style) {
        juce::Font f = label->getFont();
        f.setStyleFlags(look.style);
        label->setFont(f);
    }
    if (hasUnit()) {
        long argc = kValueRoom;
        atom argv[kValueRoom];
        // In a cell 100 wide the label takes 60, the arrows start at 72 and the unit at 82, with
        // 18 left for it. A cell too narrow gives the unit a width of 0, not a negative one.
        const int w = unitLabelWidth();
        if (jdataview_getcellvalue(dv, columnName(), row, &argc, argv) == 0 && argc > 0) {
            g.setColour(colour.withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
            g.setFont(label->getFont());
            const int justification = col ? static_cast<int>(jcolumn_getjustification(col)) : 1;
            g.drawText(atom_text(argv + argc - 1), w + 22, 0, std::max(0, getWidth() - w - 22), getHeight(),
                       justification == 2 ? juce::Justification::centredRight
                                          : justification == 3 ? juce::Justification::centred
                                                               : juce::Justification::centredLeft,
                       true);
        }
        dataview_cell::draw_menu_arrows(g, static_cast<float>(w + 12), static_cast<float>(getHeight()));
    } else if (options & 0x800) {
        dataview_cell::draw_menu_arrows(g, 6, static_cast<float>(getHeight()));
    }
    if (jdataview_getpaintcellseparator(dv)) {
        g.setColour(juce::Colours::black.withAlpha(0.2f));
        g.fillRect(0, getHeight() - 1, getWidth(), 1);
    }
}

// True for cells whose label fills them: draw_text_cell knows nothing of buttons, arrows, units or
// a moved label, so the options that bring them need a component.
bool text_cell_paintable(long options) { return !(options & (0x4 | 0x8 | 0x80 | 0x800 | 0x8000)); }

void read_text_cell(t_jdataview *dv, symbol *column, void *row, cell_answers &answers) {
    // Collects the client's answers in one place, so that draw_text_cell can paint from them again
    // without asking for colour, style or text.
    const text_look shown = cell_text_look(dv, column, row);
    answers.colour = shown.colour;
    answers.style = shown.style;
    answers.text = cell_label_text(dv, column, row);
}

void draw_text_cell(juce::Graphics &g, DataViewComponent &view, const cell_answers &answers, int width, int height,
                    KeptTextLayout &kept) {
    t_jdataview *dv = view.getDataView();
    if (!dv) return;
    // What the cell's component and its label, which fills it, paint: the
    // separator, then the label's background, text and outline.
    if (jdataview_getpaintcellseparator(dv)) {
        g.setColour(juce::Colours::black.withAlpha(0.2f));
        g.fillRect(0, height - 1, width, 1);
    }
    // A cell's label keeps the toolkit's border, justification and squeezing.
    const juce::BorderSize<int> border{1, 5, 1, 5};
    auto &look = shared_look<BoxyLabelLookAndFeel>();
    // There is no label here that could have a colour of its own, so the look's colours are taken
    // directly.
    const juce::Colour background = look.findColour(juce::Label::backgroundColourId);
    if (!background.isTransparent()) {
        g.setColour(background);
        g.fillRect(0, 0, width, height);
    }
    juce::Font font = view.getFont();
    // The style is set only where it differs from the view's own, which leaves the font as it is
    // for plain cells.
    if (view.getFontStyle() != answers.style) font.setStyleFlags(answers.style);
    // In a cell 100 by 20 the border leaves the text 90 by 18. A scale of 0 leaves the squeezing
    // limit to the toolkit's default, as for a label that was given none.
    draw_label_text(g, answers.text, answers.colour, font, border.subtractedFrom(juce::Rectangle<int>(width, height)),
                    juce::Justification::centredLeft, 0.0f, kept);
    const juce::Colour outline = look.findColour(juce::Label::outlineColourId);
    if (outline.isTransparent()) return;
    g.setColour(outline);
    g.drawRect(0, 0, width, height);
}
