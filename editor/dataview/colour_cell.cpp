/*
 * Shows a colour or a fill as a rounded swatch in a data view cell and lets the user edit it with
 * a popup picker or by drag and drop. Painting first reads the value from the client through
 * setState; edits go back through jdataview_setcellvalue between a begin and an end of change,
 * with changeOpen recording that one is open. The picker is a hidden well object plus a popup
 * built on it, and both report to a small proxy object that forwards to the cell. The proxy's
 * pointer to the cell is cleared when the cell dies. Client calls may delete the cell, so editing
 * methods watch themselves through a SafePointer.
 */
#include "editor/dataview/colour_cell.h"

#include <cstdio>
#include <string>
#include <utility>

#include "editor/colours/colour_fill.h"
#include "editor/dataview/cell_support.h"
#include "qor/qor_colors.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_drag.h"
#include "qor/qor_dynamiccolors.h"
#include "qor/qor_styles.h"
#include "qor/qor_time.h"

namespace {

using dataview_cell::cell_colour;
using qor::editor::colours::fill_of;

// Stays null if registration fails; cells then have no proxy, and popUpColourSelector returns at
// once.
qorclass *g_cc_proxy_class = nullptr;

juce::Colour cc_theme(const char *name) {
    t_jrgba c{0, 0, 0, 1};
    jcolor_getcolor(gensym(name), &c, nullptr);
    return cell_colour(c);
}

// The first three atoms are read unchecked, so the caller must have at least three. With three the
// colour is opaque; with five the fourth is the alpha and the fifth is ignored.
juce::Colour cc_colour_of_atoms(const atom *av, long ac) {
    const double a = ac >= 4 ? atom_getfloat(av + 3) : 1.0;
    return juce::Colour::fromFloatRGBA(static_cast<float>(atom_getfloat(av)), static_cast<float>(atom_getfloat(av + 1)),
                                       static_cast<float>(atom_getfloat(av + 2)), static_cast<float>(a));
}

// A juce::Colour holds eight bits a channel, so a value that passed through one comes back as a
// multiple of 1/255: 0.5 returns close to, but not exactly, 0.5.
t_jrgba cc_rgba_of(juce::Colour c) {
    return {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
}

// The class is checked by name before the cast; symbols are unique, so comparing pointers is
// enough. The dictionary is borrowed from the atom and must not be freed by the caller.
t_dictionary *cc_dictionary_in(long ac, const atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_OBJ) return nullptr;
    object *o = atom_getobj(const_cast<atom *>(av));
    return o && object_classname(o) == gensym("dictionary") ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

void cc_proxy_notify(t_colorcomponentproxy *x, symbol *, symbol *msg, void *sender, void *data) {
    ColorCustomComponent *cell = x->component;
    // This comes before the test for a null cell, because popupgone has to be recorded even when
    // the cell has already let go of the proxy. Clearing popup and well here keeps the cell from
    // freeing an object that has freed itself.
    if (msg == gensym("free")) {
        if (sender && object_classname(sender) == gensym("colorpopup")) {
            if (cell && cell->popup == sender) cell->popup = nullptr;
            if (cell && cell->owner && cell->owner->colourCell == cell) cell->owner->colourCell = nullptr;
            x->popupgone = 1;
        } else if (cell && cell->well == sender) {
            cell->well = nullptr;
        }
        return;
    }
    if (!cell) return;
    if (msg == gensym("colorchange")) {
        // The flag says whether the well has already opened a change around this one; if not, the
        // cell opens and closes its own.
        cell->handleGradientColorChange(static_cast<t_fillspec *>(data), x->intransaction != 0);
    } else if (msg == gensym("colorchange_dynamic")) {
        cell->handleDynamicColorChangeNotification(static_cast<symbol *>(data));
    } else if (msg == gensym("popuphiding")) {
        cell->endColorChange();
        // popUpColourSelector compares this time with the next click, so that the click which
        // dismissed the popup does not open it again.
        x->closetime = static_cast<long>(systime_ms());
        if (cell->owner) cell->owner->removeClickScreen();
    } else if (msg == gensym("colorwell_begintransaction")) {
        x->intransaction = 1;
        // changeOpen keeps begin and end paired: a second begin opens nothing new, and an end with
        // nothing open is ignored.
        if (!cell->changeOpen) cell->beginChange();
    } else if (msg == gensym("colorwell_endtransaction")) {
        if (cell->changeOpen) cell->endChange();
        x->intransaction = 0;
    }
}

// A click outside the popup while it is open: the popup, the well and the
// screen go. The popup may have freed itself already; nothing then.
void cc_proxy_clickinscreen(t_colorcomponentproxy *x) {
    if (x->popupgone) return;
    if (ColorCustomComponent *cell = x->component) cell->closePopup();
}

// Null when the view has no patcher to hold the box; the picker then does not open.
object *cc_default_make_well(DataViewComponent *view, const char *text) {
    object *pv = view ? view->patcherview() : nullptr;
    object *patcher = pv ? patcherview_get_patcher(pv) : nullptr;
    return patcher ? newobject_sprintf(patcher, "%s", text) : nullptr;
}

// The well is a box of the view's patcher: it leaves the patcher, whose
// views let go of its component, before it is freed (a view freed later
// would otherwise reach the freed box).
// The cell lets go of its well before the well goes.
void cc_free_well(object *&well) {
    // The caller's pointer is emptied before the free, so when the proxy hears of it, cell->well
    // no longer matches the sender.
    object *w = std::exchange(well, nullptr);
    if (!w) return;
    // Only an object whose class carries the box flag may be cast to t_jbox; a well of another
    // class is freed directly.
    object *patcher = (object_class(w)->flags & CLASS_FLAG_BOX) ? jbox_get_patcher(reinterpret_cast<t_jbox *>(w)) : nullptr;
    if (patcher)
        jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(w));
    else
        object_free(w);
}

}  // namespace

// One set of services shared by the cells. A make_well set here replaces cc_default_make_well,
// which is used while it is null.
colour_cell_services &colour_cell_outside() {
    static colour_cell_services s;
    return s;
}

void colorcomponentproxy_initclass() {
    if (g_cc_proxy_class) return;
    // Another copy of the cells may have registered it first: use that one.
    if (qorclass *there = class_findbyname(gensym("nobox"), gensym("colorcomponentproxy"), nullptr)) {
        g_cc_proxy_class = there;
        return;
    }
    qorclass *c = class_new("colorcomponentproxy", nullptr, nullptr, sizeof(t_colorcomponentproxy), nullptr, 0);
    if (!c) return;
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(cc_proxy_notify)), "notify", ARG_DIRECT, 0);
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(cc_proxy_clickinscreen)), "clickinscreen",
                    0);
    // The global is set only on success, so after a failure the next cell constructed tries again.
    if (class_register(gensym("nobox"), c) == 0) g_cc_proxy_class = c;
}

// --- The cell ---------------------------------------------------------------------------------

ColorCustomComponent::ColorCustomComponent(DataViewComponent *o, long opts, symbol *x)
    : DataTableComponent(o, opts, x), dynamicName(gensym("")) {
    colorcomponentproxy_initclass();
    if (g_cc_proxy_class) {
        proxy = static_cast<t_colorcomponentproxy *>(object_alloc(g_cc_proxy_class));
        if (proxy) {
            proxy->component = this;
            // Zero means that no popup has closed yet, which lets the first click through without
            // the delay check.
            proxy->closetime = 0;
            proxy->intransaction = 0;
            proxy->popupgone = 0;
        }
    }
}

ColorCustomComponent::~ColorCustomComponent() {
    // The proxy hears the popup and the well go, and must not reach us then.
    if (proxy) proxy->component = nullptr;
    // The popup goes before the well it was built on, and the member is cleared before the free.
    // The proxy is freed last of all, because the popup, the well and the owner's click screen
    // refer to it until then.
    if (popup) {
        object *p = popup;
        popup = nullptr;
        object_free(p);
    }
    if (owner && owner->colourCell == this) owner->colourCell = nullptr;
    cc_free_well(well);
    if (owner && pickerOpen) owner->removeClickScreen();
    if (proxy) object_free(&proxy->ob);
}

// Reads exactly twelve atoms, so callers check the count first: 0 to 3 the static colour, 4 the
// dynamic name, 5 whether it is on, 6 to 9 the colour it currently resolves to, 10 the readable
// name, 11 the fill flag.
void ColorCustomComponent::handleDynamicColorValue(const atom *av) {
    // Must be worked out before valueKind and dynamicOn are overwritten. The fill flag is taken
    // over only when the dynamic colour goes from off to on; while it stays on, later reads leave
    // dynamicFill alone, and a negative flag changes nothing.
    const bool wasOn = valueKind == 2 && dynamicOn;
    valueKind = 2;
    colour = cc_colour_of_atoms(av, 4);
    dynamicName = atom_gettype(av + 4) == ATOM_SYM ? atom_getsym(const_cast<atom *>(av + 4)) : gensym("");
    dynamicOn = atom_getlong(const_cast<atom *>(av + 5)) == 1;
    if (dynamicOn && !wasOn) {
        const t_atom_long flag = atom_getlong(const_cast<atom *>(av + 11));
        if (flag >= 0) dynamicFill = flag != 0;
    } else if (!dynamicOn && wasOn) {
        dynamicFill = false;
    }
    dynamicValue = cc_colour_of_atoms(av + 6, 4);
    humanName = atom_gettype(av + 10) == ATOM_SYM ? atom_getsym(const_cast<atom *>(av + 10)) : nullptr;
}

// The number of atoms decides the form: 3 or 4 are a plain colour (valueKind 0), 5 a colour of
// valueKind 1, 12 a dynamic colour (valueKind 2), and 1 or 2 starting with a dictionary a fill. An
// open picker is then brought up to the same value.
void ColorCustomComponent::setState() {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv) return;
    long ac = 16;
    atom av[16];
    if (jdataview_getcellvalue(dv, columnName(), row, &ac, av) != 0) return;
    if (ac >= 3 && ac <= 5) {
        valueKind = ac == 5 ? 1 : 0;
        dynamicOn = false;
        fillMode = false;
        colour = cc_colour_of_atoms(av, ac);
    } else if (ac == 12) {
        fillMode = false;
        handleDynamicColorValue(av);
    } else if (t_dictionary *d = (ac == 1 || ac == 2) ? cc_dictionary_in(ac, av) : nullptr) {
        fillMode = true;
        valueKind = ac == 2 ? 1 : 0;
        fillspec_fromdictionary(d, &fill);
        colour = cell_colour(fill.color);
        long dc = 0;
        atom *dyn = nullptr;
        // A full dynamic entry overrides the colour and valueKind just set from the fill, while
        // fillMode stays true. The atoms are not freed here.
        if (dictionary_getatoms(d, gensym("dynamiccolor"), &dc, &dyn) == 0 && dc == 12 && dyn) handleDynamicColorValue(dyn);
    } else {
        return;  // a value of no colour form leaves the cell as it was
    }
    if (!well) return;
    if (fillMode) {
        // The flag is 0 only for a dynamic colour that is on; that state is then set by attribute,
        // after the fill.
        const long flag = valueKind == 2 ? (dynamicOn ? 0 : 1) : 1;
        object_method(well, gensym("set"), &fill, reinterpret_cast<void *>(static_cast<t_atom_long>(flag)), nullptr);
        if (valueKind == 2 && dynamicOn) object_attr_setchar(well, gensym("dynamiccolor_on"), 1);
    } else if (valueKind == 2 && dynamicOn) {
        atom six[6];
        const t_jrgba c = cc_rgba_of(colour);
        atom_setfloat(six, c.red);
        atom_setfloat(six + 1, c.green);
        atom_setfloat(six + 2, c.blue);
        atom_setfloat(six + 3, c.alpha);
        atom_setsym(six + 4, dynamicName);
        atom_setlong(six + 5, 1);
        object_method_typed(well, gensym("dynamiccolor"), 6, six, nullptr);
        if (popup) object_method(popup, gensym("update_dynamic"));
    } else {
        t_jrgba c = cc_rgba_of(colour);
        // Passing the address of red as an array of four relies on t_jrgba being four consecutive
        // doubles in the order red, green, blue, alpha.
        object_attr_setdouble_array(well, gensym("color"), 4, &c.red);
    }
}

// A 300 by 24 cell gives a swatch 180 wide and 18 high at (4, 3). A cell narrower than 8 or lower
// than 6 gives a size of 0, not a negative one.
juce::Rectangle<float> ColorCustomComponent::swatchRect(int width, int height) {
    const float w = static_cast<float>(std::min(width - 8, 180));
    return {4.0f, 3.0f, std::max(0.0f, w), std::max(0.0f, static_cast<float>(height - 6))};
}

juce::Colour ColorCustomComponent::shownColour() const {
    return valueKind == 2 && dynamicOn ? dynamicValue : colour;
}

void ColorCustomComponent::paint(juce::Graphics &g) {
    // setState asks the client for the value, and the cell may be gone when it returns.
    juce::Component::SafePointer<juce::Component> self(this);
    setState();
    if (!self) return;
    const auto r = swatchRect(getWidth(), getHeight());
    const float radius = r.getHeight() * 0.5f;
    const juce::Colour c = shownColour();
    if (fillMode) {
        g.setFillType(fill_of(fill, r));
    } else if (!c.isOpaque()) {
        // Split along a diagonal: the colour over black and over white.
        const auto centre = r.getCentre();
        // Height goes into dx and width into dy, which sets the gradient at right angles to the
        // diagonal from bottom left to top right. Its ends lie very close together, so the change
        // is nearly a hard edge: for 180 by 18 the offsets are 0.18 and 1.8 either side of the
        // centre.
        const float dx = 0.01f * r.getHeight(), dy = 0.01f * r.getWidth();
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.overlaidWith(c), centre.x - dx, centre.y - dy,
                                               juce::Colours::white.overlaidWith(c), centre.x + dx, centre.y + dy,
                                               false));
    } else {
        g.setColour(juce::Colours::white.overlaidWith(c));
    }
    g.fillRoundedRectangle(r, radius);
    juce::Colour outline;
    float thickness = 1;
    // A drag over the cell takes precedence over an open picker.
    if (dropHover) {
        outline = cc_theme("patcher_box_selection");
        thickness = 2;
    } else if (pickerOpen) {
        outline = cc_theme("text_editingcolor");
        thickness = 2;
    } else {
        outline = cc_theme("qorwindow_posttext");
    }
    if (!isEnabled()) outline = outline.withMultipliedAlpha(0.5f);
    g.setColour(outline);
    g.drawRoundedRectangle(r, radius, thickness);
    if (valueKind == 2 && dynamicOn && owner) {
        symbol *name = humanName && *humanName->name ? humanName : dynamicName;
        juce::Font font = owner->getFont();
        font = font.withHeight(font.getHeight() * 0.93f).boldened();
        // Brightness decides the text colour: below 0.6 the name is drawn nearly white, otherwise
        // nearly black.
        juce::Colour text = c.getPerceivedBrightness() < 0.6f ? juce::Colours::white.darker(0.15f)
                                                              : juce::Colours::black.brighter(0.25f);
        g.setColour(text.withAlpha(isEnabled() ? 1.0f : 0.5f));
        g.setFont(font);
        g.drawText(juce::String::fromUTF8(name ? name->name : ""),
                   juce::Rectangle<float>(10, 3, r.getWidth() - 12, r.getHeight()),
                   juce::Justification::centredLeft, true);
    }
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    DataTableComponent::paint(g);
}

// Without a data view nothing is opened and changeOpen stays as it was, so callers that test it do
// not close a change that never began.
void ColorCustomComponent::beginChange() {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv) return;
    owner->makeActive();
    jdataview_begincellchange(dv, columnName(), row);
    changeOpen = true;
}

void ColorCustomComponent::endChange() {
    // Cleared before the early returns and before the client is called, so no member is touched
    // after the last call, which may delete the cell.
    changeOpen = false;
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv || owner->freeWanted) return;
    symbol *name = columnName();
    if (!name) return;
    owner->makeActive();
    jdataview_endcellchange(dv, name, row);
}

// Sends four atoms for valueKind 0 or 1 and six for valueKind 2. Opaque red with the dynamic
// colour off goes out as 1 0 0 1, the name, 0; for the other kinds name and on are dropped.
void ColorCustomComponent::handleColorChange(const t_jrgba &c, bool on, symbol *name) {
    colour = cell_colour(c);
    if (fillMode) return;  // a fill is committed whole, as its dictionary
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv) return;
    atom av[6];
    atom_setfloat(av, c.red);
    atom_setfloat(av + 1, c.green);
    atom_setfloat(av + 2, c.blue);
    atom_setfloat(av + 3, c.alpha);
    long ac = 4;
    if (valueKind == 2) {
        atom_setsym(av + 4, name ? name : gensym(""));
        atom_setlong(av + 5, on ? 1 : 0);
        ac = 6;
    }
    jdataview_setcellvalue(dv, columnName(), row, ac, av);
}

void ColorCustomComponent::handleGradientColorChange(const t_fillspec *f, bool inTransaction) {
    if (!f) return;
    juce::Component::SafePointer<ColorCustomComponent> self(this);
    if (!inTransaction && !changeOpen) beginChange();
    if (!self) return;
    // Picking a static colour turns the dynamic one off, but its name is kept and still sent.
    dynamicOn = false;
    handleColorChange(f->color, false, dynamicName);
    if (!self) return;
    if (fillMode) {
        fill = *f;
        if (t_jdataview *dv = owner ? owner->getDataView() : nullptr) {
            // The dictionary is lent to the client for the call and freed straight after, before
            // self is tested, so it is released even if the cell has gone.
            t_dictionary *d = dictionary_new();
            fillspec_setdictionary(&fill, d);
            atom a;
            atom_setobj(&a, d);
            jdataview_setcellvalue(dv, columnName(), row, 1, &a);
            object_free(d);
        }
        if (!self) return;
        repaint();
    }
    if (!inTransaction && changeOpen) endChange();
}

// A name that is already on is not an edit: nothing is sent, and the cell only reads its value
// again and repaints.
void ColorCustomComponent::handleDynamicColorChangeNotification(symbol *name) {
    if (!name || !*name->name) return;
    juce::Component::SafePointer<ColorCustomComponent> self(this);
    if (!(valueKind == 2 && dynamicOn && dynamicName == name)) {
        beginChange();
        if (!self) return;
        // These are set before handleColorChange, which picks the six-atom form by valueKind. The
        // static colour is sent unchanged; the resolved one goes into dynamicValue for display.
        valueKind = 2;
        dynamicOn = true;
        dynamicName = name;
        humanName = dynamiccolor_colorname_to_humanname(name);
        dynamicValue = cell_colour(dynamiccolor_rgba_from_colorname(name));
        handleColorChange(cc_rgba_of(colour), true, name);
        if (!self) return;
        endChange();
        if (!self) return;
    }
    setState();
    if (self) repaint();
}

void ColorCustomComponent::endColorChange() {
    // The popup may hide in the middle of a transaction, which would otherwise leave the change
    // open.
    if (changeOpen) endChange();
    pickerOpen = false;
    repaint();
}

void ColorCustomComponent::popUpColourSelector() {
    if (!owner || !proxy) return;
    const long now = static_cast<long>(systime_ms());
    // With the popup closed at 10000 ms, a click at 10300 is ignored and one at 10500 opens it
    // again.
    if (proxy->closetime && now - proxy->closetime < 500) return;
    // Hiding the popup does not free its well, so one from the last opening may still be here.
    cc_free_well(well);
    symbol *attr = extra && *extra->name ? extra : gensym("color");
    char text[512];
    std::snprintf(text, sizeof text,
                  "@qorclass colorwell @patching_rect -100 -100 10 10 @colorattrname %s @bgcolor 0 0 0 1 "
                  "@preview default @captiontext \"\" @draggable 0 @dragrole color @isfillattr %ld @hidden 1",
                  attr->name, static_cast<long>(fillMode));
    auto make = colour_cell_outside().make_well ? colour_cell_outside().make_well : cc_default_make_well;
    well = make(owner, text);
    if (!well) return;
    if (valueKind == 1 || valueKind == 2) {
        object_method(well, gensym("enabledynamiccolor"), dynamicName,
                      reinterpret_cast<void *>(static_cast<t_atom_long>(dynamicOn)));
        if (dynamicFill) object_attr_setchar(well, gensym("dynamiccolor_fillgradient"), 1);
    }
    // The proxy is attached to the well before the popup exists, so it hears the well's changes
    // from the start.
    object_attach_byptr_register(proxy, well, gensym("nobox"));
    owner->addClickScreen(&proxy->ob);
    if (fillMode) {
        object_method(well, gensym("set"), &fill, reinterpret_cast<void *>(1), nullptr);
        if (valueKind == 2 && dynamicOn) object_attr_setchar(well, gensym("dynamiccolor_on"), 1);
    } else {
        t_jrgba c = cc_rgba_of(colour);
        object_attr_setdouble_array(well, gensym("color"), 4, &c.red);
    }
    t_atom_long flags = 0;
    // The bits add up: a fill with valueKind 1 or 2 gives 8 + 16 = 24, and 56 with dynamicFill as
    // well.
    if (fillMode) flags |= 8;
    if (dynamicFill) flags |= 32;
    if (valueKind == 1 || valueKind == 2) flags |= 16;
    popup = static_cast<object *>(object_new(gensym("nobox"), gensym("colorpopup"), well, static_cast<t_atom_long>(0), flags));
    if (popup) {
        object_attach_byptr_register(proxy, popup, gensym("nobox"));
        const auto area = getScreenBounds();
        t_rect r{static_cast<double>(area.getX()), static_cast<double>(area.getY()),
                 static_cast<double>(area.getWidth()), static_cast<double>(area.getHeight())};
        object *pv = owner->patcherview();
        object_method(popup, gensym("show"), pv, pv, &r);
    }
    // The last popup's end set this to 1, and cc_proxy_clickinscreen ignores clicks while it is
    // set.
    proxy->popupgone = 0;
    owner->colourCell = this;
    pickerOpen = true;
    changeOpen = false;
    repaint();
}

void ColorCustomComponent::closePopup() {
    // Marked first, so that a click reaching the proxy during the teardown does not start a second
    // one.
    if (proxy) proxy->popupgone = 1;
    if (popup) {
        object *p = popup;
        popup = nullptr;
        object_free(p);
    }
    if (owner && owner->colourCell == this) owner->colourCell = nullptr;
    cc_free_well(well);
    if (owner) owner->removeClickScreen();
    pickerOpen = false;
    repaint();
}

bool ColorCustomComponent::returnKeyPressed() {
    if (popup) closePopup();
    else popUpColourSelector();
    return true;
}

void ColorCustomComponent::ownerClosing(bool) {
    if (popup || well) closePopup();
}

void ColorCustomComponent::mouseDown(const juce::MouseEvent &) {
    moved = false;
    // While the view shows a menu, a press goes to the menu's handling.
    if (owner && owner->popupShowing) juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
}

void ColorCustomComponent::mouseDrag(const juce::MouseEvent &e) {
    // Once set, this lasts until the next press, so dragging away and back to the starting point
    // does not count as a click in mouseUp.
    if (e.getDistanceFromDragStart() > 0) moved = true;
    if (!moved || fillMode || dragging) return;
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (!container) return;
    juce::Image image = createColorBox();
    image.multiplyAllAlphas(0.9f);
    const t_jrgba c = cc_rgba_of(shownColour());
    // The drag travels as text, which isInterestedInDragSource and itemDropped parse back into a
    // drag object.
    const char *text = jdrag_color_tostring(extra, static_cast<char>(valueKind == 2), dynamicName,
                                            static_cast<char>(dynamicOn), c.red, c.green, c.blue, c.alpha);
    if (!text) return;
    dragging = true;
    const juce::Point<int> offset = e.getMouseDownPosition();
    container->startDragging(juce::String::fromUTF8(text), this, juce::ScaledImage(image, 1.0), true, &offset);
}

void ColorCustomComponent::mouseUp(const juce::MouseEvent &) {
    if (!isEnabled()) return;
    dragging = false;
    if (moved) return;
    if (owner && owner->popupShowing) return;
    juce::Component::SafePointer<ColorCustomComponent> self(this);
    notifyClicked(juce::ModifierKeys::getCurrentModifiers());
    // The click notification may have deleted the cell, so the picker opens only if it is still
    // there.
    if (self) popUpColourSelector();
}

juce::Image ColorCustomComponent::createColorBox() {
    // At least one pixel, because an image cannot have a size of zero.
    const int side = std::max(1, getHeight());
    juce::Image image(juce::Image::ARGB, side, side, true);
    juce::Graphics g(image);
    g.fillAll(shownColour());
    g.setColour(juce::Colours::black);
    g.drawRect(0, 0, side, side, 1);
    return image;
}

bool ColorCustomComponent::isInterestedInDragSource(const SourceDetails &details) {
    t_jdrag *drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    if (!drag) return false;
    jdrag_clearactions(drag);
    return jdrag_matchdragrole(drag, gensym("attribute"), 1) || jdrag_matchdragrole(drag, gensym("color"), 1);
}

void ColorCustomComponent::itemDragEnter(const SourceDetails &) {
    dropHover = true;
    repaint();
}

void ColorCustomComponent::itemDragExit(const SourceDetails &) {
    dropHover = false;
    repaint();
}

void ColorCustomComponent::itemDropped(const SourceDetails &details) {
    juce::Component::SafePointer<ColorCustomComponent> self(this);
    t_jdrag *drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    // Only a drag with the color role and without the attribute role is applied here. For other
    // drags dragged stays null, and the drop merely clears the highlight.
    object *dragged = drag && jdrag_matchdragrole(drag, gensym("color"), 1) && !jdrag_matchdragrole(drag, gensym("attribute"), 1)
                          ? jdrag_getobject(drag, 0)
                          : nullptr;
    long ac = 0;
    atom *av = nullptr;
    if (dragged && object_attr_getvalueof(dragged, gensym("color"), &ac, &av) == 0 && ac >= 3 && av) {
        const t_jrgba c{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                        ac >= 4 ? atom_getfloat(av + 3) : 1.0};
        bool on = false;
        // An object without dynamic_mode keeps the cell's current name, sent with the dynamic
        // colour off.
        symbol *name = dynamicName;
        if (object_attr_getlong(dragged, gensym("dynamic_mode"))) {
            name = object_attr_getsym(dragged, gensym("dynamic_name"));
            if (!name) name = gensym("");
            humanName = dynamiccolor_colorname_to_humanname(name);
            on = object_attr_getlong(dragged, gensym("dynamic_on")) != 0;
            dynamicValue = cell_colour(dynamiccolor_rgba_from_colorname(name));
            dynamicName = name;
            dynamicOn = on;
        }
        if (!changeOpen) beginChange();
        if (self) handleColorChange(c, on, name);
        if (self && owner && !owner->freeWanted) endChange();
        // endChange is skipped when the owner is about to be freed, so the flag is cleared here
        // too.
        if (self) changeOpen = false;
    }
    // The atoms were allocated for this call, so they are freed before the return for a deleted
    // cell.
    if (av) sysmem_freeptr(av);
    if (!self) return;
    dropHover = false;
    repaint();
}
