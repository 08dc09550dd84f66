// The items of a patcher toolbar: the factory that reads a toolbar
// definition, and the item component that paints a recoloured icon, runs
// its command or pops up its menu, and shows a caption.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/widgets/widget_services.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "kernel/model/object_model.h"

#include "graphics/svg_images.h"
#include "qor/qor_colors.h"
#include "qor/qor_drag.h"
#include "qor/qor_jdrawing.h"
#include "qor/qor_locate.h"
#include "qor/qor_path.h"
#include "qor/qor_popupmenu.h"
#include "qor/qor_popupmenu_jmenu.h"

namespace qor::editor::frame {

namespace {

symbol *isym(const char *s) { return gensym(s); }

// Counts how often drawIcon had to rebuild its recoloured copy, summed over the items;
// recolourings() reads it.
long g_recolourings = 0;

juce::Colour from_rgba(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// A command's own colour, its "on" (first) or "off" (second) shade.
bool command_colour(const t_jcommand *c, bool on, juce::Colour *out) {
    // When there is no colour to give, the function returns false and leaves *out alone. Callers
    // rely on this: they put the theme colour in first and let the command override it.
    if (!c || !c->color || !*c->color->name) return false;
    t_jrgba a{}, b{};
    if (jcolor_getcolor(c->color, &a, &b) != 0) return false;
    *out = from_rgba(on ? a : b);
    return true;
}

}  // namespace

long toolbar_item_id(symbol *entry, long index) {
    // An ordinary entry gets its index plus one, so ids start at 1 and createItem can go back with
    // id - 1. The values -1, -2 and -3 are JUCE's own ids for separator bar, spacer and flexible
    // spacer; -100 is the narrow Spacer of this factory. A missing entry counts as ordinary and
    // keeps its place in the numbering.
    const char *n = entry ? entry->name : "";
    if (!std::strcmp(n, "-")) return -1;
    if (!std::strcmp(n, " ")) return -2;
    if (!std::strcmp(n, "--")) return -3;
    if (!std::strcmp(n, ":")) return -100;
    return index + 1;
}

// --- Factory ------------------------------------------------------------------------------------------

PatcherToolbarItemFactory::PatcherToolbarItemFactory(PatcherToolbarComponent &t, symbol *id, int position)
    : toolbar(t) {
    definition = id && *id->name ? jtoolbar_foredge(id, position) : nullptr;
    const long n = jtoolbar_getitemcount(definition);
    // Null entries are kept, because an item's id is derived from its position here; dropping one
    // would shift the ids after it.
    for (long i = 0; i < n; ++i) items.push_back(jtoolbar_getitem(definition, i));
}

void PatcherToolbarItemFactory::getDefaultItemSet(juce::Array<int> &ids) {
    // Definition order is kept and special ids may repeat. The entries "a", "-", "b", "-", ":"
    // give 1, -1, 3, -1, -100.
    for (size_t i = 0; i < items.size(); ++i)
        ids.add(static_cast<int>(toolbar_item_id(items[i] ? items[i]->name : nullptr, static_cast<long>(i))));
}

void PatcherToolbarItemFactory::getAllToolbarItemIds(juce::Array<int> &ids) {
    // Here a special id is listed once, however often the definition uses it, and after the
    // ordinary ones. The entries "a", "-", "b", "-", ":" give 1, 3, -1, -100.
    juce::Array<int> specials;
    for (size_t i = 0; i < items.size(); ++i) {
        const int id = static_cast<int>(toolbar_item_id(items[i] ? items[i]->name : nullptr, static_cast<long>(i)));
        if (id > 0)
            ids.add(id);
        else
            specials.addIfNotAlreadyThere(id);
    }
    for (int s : {-1, -2, -3, -100})
        if (specials.contains(s)) ids.add(s);
}

juce::ToolbarItemComponent *PatcherToolbarItemFactory::createItem(int itemId) {
    // JUCE's toolbar builds the items for -1 to -3 itself, so the factory has to handle just its
    // own spacer and the ordinary ids. An id out of range or a null entry gives no item. The
    // caller takes ownership of the component.
    if (itemId == -100) return new Spacer();
    if (itemId >= 1 && static_cast<size_t>(itemId) <= items.size() && items[static_cast<size_t>(itemId) - 1])
        return new PatcherToolbarItemComponent(toolbar, itemId, items[static_cast<size_t>(itemId) - 1]);
    return nullptr;
}

bool PatcherToolbarItemFactory::Spacer::getToolbarItemSizes(int thickness, bool, int &preferred, int &minimum,
                                                             int &maximum) {
    // A quarter of the thickness, and the minimum may not exceed it: thickness 40 gives 10 with
    // minimum 4, thickness 8 gives 2 with minimum 2.
    preferred = maximum = static_cast<int>(std::lround(thickness * 0.25));
    minimum = std::min(4, preferred);
    // While the toolbar is being edited the spacer is widened to half the thickness, which makes
    // it easier to grab.
    if (getEditingMode() != normalMode) preferred = maximum = thickness / 2;
    return true;
}

void PatcherToolbarItemFactory::updateToolbar() {
    // Pulls the state of the commands from the active view into the items. It runs after clicks
    // and around menus, since those may change what is on or enabled.
    const bool active = toolbar.isWindowActive();
    object *view = toolbar.frame.getActivePatcherview();
    for (int i = 0; i < toolbar.getNumItems(); ++i) {
        auto *c = toolbar.getItemComponent(i);
        const int id = c->getItemId();
        // Spacers and separators have ids below 1 and no entry to ask about.
        if (id < 1 || static_cast<size_t>(id) > items.size() || !items[static_cast<size_t>(id) - 1]) continue;
        // These starting values stand if the status call does not write them: off and enabled.
        long state = 0, enabled = 1;
        jtoolbaritem_getstatus(items[static_cast<size_t>(id) - 1], view, &state, &enabled);
        // In an inactive window the items are disabled whatever their commands say.
        c->setEnabled(enabled != 0 && active);
        if (auto *item = dynamic_cast<PatcherToolbarItemComponent *>(c)) {
            // No notification is sent, because this mirrors a state that has already changed and
            // must not count as a click.
            item->setToggleState(state != 0, juce::dontSendNotification);
            item->updateCaption(view);
            // Commands with this flag are repainted on each update, even if neither toggle state
            // nor enablement changed.
            if (item->command && (item->command->flags & 0x4000)) item->repaint();
        }
    }
}

// --- Icons --------------------------------------------------------------------------------------------

std::unique_ptr<juce::Drawable> createDrawableForIcon(symbol *name) {
    // No name means no icon, which is not an error; the messages below are for a name that can't
    // be found or read. Callers must accept null.
    if (!name || !*name->name) return nullptr;
    // The lookups work on this buffer, since the text of a symbol is shared by everything that
    // uses that symbol.
    char file[QOR_PATH_CHARS];
    std::snprintf(file, sizeof file, "%s", name->name);
    t_path path = 0;
    t_fourcc type = 0;
    t_path interfaces = 0;
    // The interfaces folder is tried first, so its icon wins over a file of the same name
    // elsewhere; the general search runs just when that fails. Both calls report success as 0.
    const bool inInterfaces = path_sysnameinpath("interfaces", &interfaces) == 0 && interfaces &&
                              path_findfile(file, interfaces, &path, &type, nullptr, 0, 0, 1) == 0;
    if (!inInterfaces && locatefile_extended(file, &path, &type, nullptr, 0) != 0) {
        object_post(nullptr, "PatcherToolbarItemComponent::createDrawableForIcon: can't find icon for %s", name->name);
        return nullptr;
    }
    t_jsvg *svg = jsvg_create_from_file(file, path);
    juce::Drawable *d = qor::graphics::svg_drawable(svg);
    // The copy is made before the jsvg is destroyed, so that the returned drawable does not depend
    // on it.
    std::unique_ptr<juce::Drawable> copy = d ? d->createCopy() : nullptr;
    jsvg_destroy(svg);
    if (!copy) {
        char full[QOR_PATH_CHARS] = {};
        path_toabsolutesystempath(path, file, full);
        object_post(nullptr, "PatcherToolbarItemComponent::createDrawableForIcon: can't read drawable at [%s]", full);
    }
    return copy;
}

// --- Item ---------------------------------------------------------------------------------------------

PatcherToolbarItemComponent::PatcherToolbarItemComponent(PatcherToolbarComponent &t, int id, t_jtoolbaritem *entry)
    : juce::ToolbarItemComponent(id, {}, true), toolbarItem(entry), toolbar(t) {
    // An entry becomes a command, a menu or a control item, tested in that order. An entry with
    // both a command and a menu is treated as a menu item, and its command member is not set here.
    if (entry && entry->command && !entry->menu) {
        command = entry->command;
        icon = createDrawableForIcon(command->icon);
        downIcon = createDrawableForIcon(command->downicon);
        hideCaptionOnClick = (command->flags & 0x40) != 0;
        if (command->flags & 0x80) glow = std::make_unique<juce::GlowEffect>();
    } else if (entry && entry->menu) {
        icon = createDrawableForIcon(entry->menu->icon);
        downIcon = createDrawableForIcon(entry->menu->downicon);
        // With flag 4 clear, a press opens the menu at once. With it set, a short click has to be
        // told from a hold, so the click waits for the release and mouseDown starts the hold
        // timer.
        setTriggeredOnMouseDown((entry->menu->flags & 4) == 0);
        hideCaptionOnClick = true;
    } else if (entry && entry->control) {
        control = entry->control;
        if (control->classname) {
            // The order of the two atoms is a contract with toolbarcontrol_init, which reads the
            // item from the first and the definition from the second.
            atom args[2];
            atom_setobj(args, this);
            atom_setobj(args + 1, control);
            controlObject = static_cast<object *>(object_new_typed(isym("nobox"), control->classname, 2, args));
        }
        if (controlObject) {
            juce::Component *made = nullptr;
            // The control object hands its component back through the pointer passed in. It may
            // leave it null, and then the item has nothing to host.
            object_method(controlObject, isym("createcomponent"), &made);
            if (made) {
                // From here on the item owns the component, while the control object is freed
                // separately in the destructor.
                controlComponent.reset(made);
                addAndMakeVisible(made);
                made->setBounds(getLocalBounds());
            }
        }
    }
}

PatcherToolbarItemComponent::~PatcherToolbarItemComponent() {
    // The order is deliberate: the timer goes first so that no tick reaches a half destroyed item,
    // then the bubble, which points back here, then the component before the control object it
    // holds a pointer to.
    stopTimer();
    caption_.reset();
    controlComponent.reset();
    if (controlObject) object_free(controlObject);
    glow.reset();
}

long PatcherToolbarItemComponent::recolourings() { return g_recolourings; }

bool PatcherToolbarItemComponent::getToolbarItemSizes(int, bool, int &preferred, int &minimum, int &maximum) {
    // A control takes its lengths from its definition. An icon item may range from 27 to 37, and
    // the one with id 1 asks for 34 where the others ask for 29.
    if (control) {
        preferred = maximum = static_cast<int>(control->length);
        minimum = static_cast<int>(control->minlength);
    } else {
        preferred = getItemId() == 1 ? 34 : 29;
        minimum = 27;
        maximum = 37;
    }
    object *view = toolbar.frame.getActivePatcherview();
    // The view can hide a command by answering 0. Returning false then tells the toolbar to leave
    // the item out of its layout. A view without this method hides nothing.
    if (view && toolbarItem && zgetfn(view, isym("toolbarcommandvisible"))) {
        const long shown = reinterpret_cast<t_ptr_int>(
            object_method(view, isym("toolbarcommandvisible"), toolbarItem->name, reinterpret_cast<void *>(1)));
        if (!shown) return false;
    }
    return true;
}

juce::Rectangle<float> PatcherToolbarItemComponent::getContentCenterArea(int w, int h) const {
    // Zero stands for the item's own size. Callers that paint elsewhere, such as the drag picture
    // or a hosted control, pass theirs.
    if (w == 0) w = getWidth();
    if (h == 0) h = getHeight();
    return {(static_cast<float>(w) - iconSize) / 2, (static_cast<float>(h) - iconSize) / 2, iconSize, iconSize};
}

void PatcherToolbarItemComponent::paintNameInButtonArea(juce::Graphics &g, int width, int height, juce::Colour c) {
    const juce::String label = command && command->label ? juce::String::fromUTF8(command->label->name) : juce::String();
    g.setColour(c);
    g.setFont(juce::Font("Lato", 18.0f, juce::Font::bold));
    // The first two characters of the label stand in for a missing icon, so "Inspector" shows as
    // "In".
    g.drawFittedText(label.substring(0, 2), 1, 1, width - 2, height - 2, juce::Justification::centred, 1, 1.0f);
}

void PatcherToolbarItemComponent::drawIcon(juce::Graphics &g, const juce::Drawable &d, juce::Colour fg,
                                           juce::Colour bg, bool glowing, juce::Colour glowColour, int width,
                                           int height) {
    // The recoloured copy is kept between paints and rebuilt when the source drawable or either
    // colour differs. The source is compared by address, which works because the item holds its
    // icons for its whole life.
    if (recoloured_.from != &d || recoloured_.fg != fg || recoloured_.bg != bg || !recoloured_.drawable) {
        // Black becomes the foreground, white the background (through a
        // colour no icon uses, so that a white foreground stays).
        auto copy = d.createCopy();
        const juce::Colour marker(0x01fe02fd);
        copy->replaceColour(juce::Colours::black, marker);
        copy->replaceColour(juce::Colours::white, bg);
        copy->replaceColour(marker, fg);
        recoloured_ = {&d, fg, bg, std::move(copy)};
        ++g_recolourings;
    }
    const juce::Rectangle<float> area = getContentCenterArea(width, height);
    if (glowing) {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The glow is built in an off-screen image at physical resolution, so it stays sharp on
        // dense displays. At scale 2 an area 29 wide gives an image 58 wide; the lower limit of 1
        // avoids an empty image for a zero size.
        juce::Image image(juce::Image::ARGB, std::max(1, juce::roundToInt(width * scale)),
                          std::max(1, juce::roundToInt(height * scale)), true);
        {
            juce::Graphics ig(image);
            // With this scaling the icon can be drawn with the same logical area as on screen.
            ig.addTransform(juce::AffineTransform::scale(scale));
            recoloured_.drawable->drawWithin(ig, area, juce::RectanglePlacement::centred, 1.0f);
        }
        if (!glow) glow = std::make_unique<juce::GlowEffect>();
        glow->setGlowProperties(3.9f, glowColour);
        g.saveState();
        // The effect's output is in physical pixels, so the context is shrunk by the same factor:
        // at scale 2, 58 pixels land on 29 units. The saved state keeps that transform away from
        // the icon drawn afterwards.
        g.addTransform(juce::AffineTransform::scale(1.0f / scale));
        glow->applyEffect(image, g, scale, 0.2f);
        g.restoreState();
    }
    // This runs with or without a glow, and puts the crisp icon on top.
    recoloured_.drawable->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
}

void PatcherToolbarItemComponent::paintButtonArea(juce::Graphics &g, int width, int height, bool, bool) {
    const bool active = toolbar.isWindowActive();
    const bool enabled = isEnabled();
    bool on = getToggleState();
    const juce::Drawable *d = icon.get();
    // A separate down icon already shows the state by its picture. Clearing on makes the rest of
    // the paint use the off colour and skip the glow.
    if (on && downIcon) {
        d = downIcon.get();
        on = false;
    }
    const juce::Colour bg = qor::app::theme_colour(active ? "toolbar_background_active" : "toolbar_background_inactive");
    juce::Colour fg;
    // Enablement is decided first, so a disabled item shows the disabled colour even when it is
    // on, and a command's own colour does not apply to it.
    if (!enabled) {
        fg = qor::app::theme_colour(active ? "toolbar_disabled_active" : "toolbar_disabled_inactive");
    } else if (on) {
        fg = qor::app::theme_colour("toolbar_enabled_on");
        // The theme colour set just before stays if the command has no colour of its own.
        command_colour(command, true, &fg);
    } else {
        fg = qor::app::theme_colour("toolbar_enabled_off");
        command_colour(command, false, &fg);
    }
    if (!d) {
        // Just a plain command falls back to its label. A control paints through its own
        // component, and a menu item without an icon stays blank; in each case the overlay and the
        // triangle below are skipped.
        if (command && toolbarItem && !toolbarItem->menu && !toolbarItem->control)
            paintNameInButtonArea(g, width, height, fg);
        return;
    }
    // The glow takes the "on" shade, the command's own if it has one.
    juce::Colour glowColour = qor::app::theme_colour("toolbar_enabled_on");
    command_colour(command, true, &glowColour);
    const bool glowing = enabled && on && command && (command->flags & 0x80);
    drawIcon(g, *d, fg, bg, glowing, glowColour, width, height);
    // The view adds its badge or progress bar over the icon.
    if (object *view = command ? toolbar.frame.getActivePatcherview() : nullptr; view && zgetfn(view, isym("paintovericon")))
        object_method(view, isym("paintovericon"), command->message, reinterpret_cast<void *>(1), nullptr, &g,
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(width)),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(height)));
    if (command && (command->flags & 0x100)) {
        // The triangle scales with the height and points down, with its tip on the bottom edge.
        // For 29 by 32, q is 4: the tip is at (14.5, 32) and the base runs from 10.5 to 18.5 at y
        // 28.
        const float q = (static_cast<float>(height) - 16) * 0.25f;
        juce::Path p;
        const float w2 = static_cast<float>(width) / 2, h = static_cast<float>(height);
        p.addTriangle(w2, h, w2 - q, h - q, w2 + q, h - q);
        g.setColour(fg);
        g.fillPath(p);
    }
}

void PatcherToolbarItemComponent::resized() {
    // The base class lays out its content area first; the hosted control then gets the full item.
    juce::ToolbarItemComponent::resized();
    if (controlComponent) controlComponent->setBounds(getLocalBounds());
}

void PatcherToolbarItemComponent::enablementChanged() {
    // updateToolbar enables and disables the item, and this hands the state on to the control,
    // which picks its colours by it.
    if (controlComponent) controlComponent->setEnabled(isEnabled());
    repaint();
}

// The bubble is a desktop window of its own, so it would stay on screen when the item is hidden if
// it were not removed here.
void PatcherToolbarItemComponent::visibilityChanged() { hideCaption(); }

void PatcherToolbarItemComponent::clicked() {
    // While the item's menu is open, a further click must not open a second one.
    if (menuShowing || !toolbarItem) return;
    object *view = toolbar.frame.getActivePatcherview();
    object *window = nullptr;
    if (view) window = static_cast<object *>(object_method(view, isym("getwind")));
    // The item's lower left corner in screen coordinates, passed to the click as its position.
    const juce::Point<int> anchor = localPointToGlobal(juce::Point<int>(0, getHeight()));
    if (hideCaptionOnClick) hideCaption();
    // The command or menu may close the window and delete this item, so members are not touched
    // afterwards until this pointer has been checked.
    juce::Component::SafePointer<PatcherToolbarItemComponent> alive(this);
    // A plain command and a menu with flag 4 act on the click itself. Such a menu opens from the
    // hold timer instead; other menus open here.
    if (!toolbarItem->menu || (toolbarItem->menu->flags & 4))
        jtoolbaritem_processclick(toolbarItem, window, view, 0, anchor.x, anchor.y);
    else
        popupMenu();
    if (alive && toolbar.factory) toolbar.factory->updateToolbar();
}

// The menu of a menu item, below the item on a top toolbar and above it
// elsewhere. While it is open the item shows pressed (its menu's default
// command is on); a chosen entry runs with the view's window.
void PatcherToolbarItemComponent::popupMenu() {
    object *view = toolbar.frame.getActivePatcherview();
    // Without an active view there is nothing to update the menu's commands against, so it does
    // not open.
    if (!view || !toolbarItem || !toolbarItem->menu) return;
    t_jmenu *menu = toolbarItem->menu;
    object *window = static_cast<object *>(object_method(view, isym("getwind")));
    // The entries are brought up to date for this view before the popup is built from them.
    jmenu_update(menu, view);
    jmenu_invalidate(menu, view);
    t_jpopupmenu *popup = jpopupmenu_makefromjmenu_idbased(menu, nullptr, nullptr);
    if (!popup) return;
    jpopupmenu_setstandardstyle(popup, 1, 0, 11);
    // An empty name counts as no default command, and then the steps that mark it as pressed are
    // skipped.
    symbol *pressed = menu->defaultcommand && *menu->defaultcommand->name ? menu->defaultcommand : nullptr;
    juce::Component::SafePointer<PatcherToolbarItemComponent> alive(this);
    // The toolbar is reached through this item, so the lambda checks that the item still exists
    // each time, as the popup or the chosen command may have removed it.
    auto refresh = [this, &alive] {
        if (alive && toolbar.factory) toolbar.factory->updateToolbar();
    };
    // This blocks clicked and the start of a command drag until the popup has returned.
    menuShowing = true;
    // The command is marked on before the refresh, so that the item is repainted pressed while the
    // menu is up.
    if (pressed) jmenu_command_setstate(pressed, 1);
    refresh();
    const juce::Rectangle<int> r = getScreenBounds();
    const t_rect screen{static_cast<double>(r.getX()), static_cast<double>(r.getY()), static_cast<double>(r.getWidth()),
                        static_cast<double>(r.getHeight())};
    const int chosen = toolbar.position == PatcherToolbarComponent::top ? frame_calls().popup_below(popup, screen, 0)
                                                                        : frame_calls().popup_above(popup, screen, 0);
    jpopupmenu_destroy(popup);
    // The temporary state is withdrawn before the chosen entry runs, so that the command meets its
    // normal state and not the pressed one.
    if (pressed) jmenu_command_setstate(pressed, 0);
    refresh();
    if (alive) menuShowing = false;
    // An id of 0 means that the menu was dismissed. The window was fetched before the popup, so
    // this step does not need the item to be alive.
    if (chosen > 0) jmenu_process(chosen, window);
    // The view is asked to work out the default command's real state again, since the forced on
    // and off may have overwritten it. The last refresh then shows the result.
    if (pressed && zgetfn(view, isym("updatecommand"))) object_method(view, isym("updatecommand"), pressed);
    refresh();
}

void PatcherToolbarItemComponent::mouseDown(const juce::MouseEvent &e) {
    // Secondary clicks are not passed on, so they neither trigger the item nor arm the hold.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown()) return;
    // A press on a menu with flag 4 is armed here and decided later: release within 500 ms is a
    // click, which mouseUp hands to the base class, and holding longer lets timerCallback open the
    // menu.
    if (isEnabled() && toolbarItem && toolbarItem->menu && (toolbarItem->menu->flags & 4)) {
        pressArmed = true;
        pressFired = false;
        pressTime = juce::Time::getMillisecondCounterHiRes();
        // The press takes the timer: a caption still waiting to show does
        // not, and the hold opens the menu.
        captionDelay_ = 0;
        startTimer(500);
    }
    juce::ToolbarItemComponent::mouseDown(e);
}

juce::Image PatcherToolbarItemComponent::dragImage() {
    juce::Image image(juce::Image::ARGB, 24, 24, true);
    {
        juce::Graphics g(image);
        // The opaque fill gives the icon a ground to stand on outside the toolbar; the alpha is
        // lowered afterwards so that fill and icon fade together.
        g.fillAll(juce::Colour(83, 88, 95));
        paintButtonArea(g, 24, 24, false, false);
    }
    image.multiplyAllAlphas(0.9f);
    return image;
}

// A command that may be dragged (flag 0x400) leaves the toolbar as a drag of
// the command, for a patcher or another window to take.
void PatcherToolbarItemComponent::mouseDrag(const juce::MouseEvent &e) {
    // Items that can't be dragged, and any item whose menu is open, keep the base class's
    // behaviour.
    if (!isEnabled() || !command || !(command->flags & 0x400) || menuShowing) {
        juce::ToolbarItemComponent::mouseDrag(e);
        return;
    }
    if (pressArmed && getLocalBounds().contains(e.getPosition())) {
        // Still holding for the menu: a long press shows it soon.
        if (juce::Time::getMillisecondCounterHiRes() - pressTime > 400) startTimer(150);
        return;
    }
    pressArmed = false;
    // A small jitter during a click must not start a drag, so JUCE's own movement threshold
    // decides.
    if (!e.mouseWasDraggedSinceMouseDown()) return;
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // Drag events keep coming while the mouse moves, so a drag that is already running must not be
    // started again.
    if (!container || container->isDragAndDropActive()) return;
    // The timer and the caption are dropped first, so that no bubble pops up or lingers during the
    // drag.
    stopTimer();
    hideCaption();
    // The command is packed into a jdrag and travels as its text form, which is what a drop target
    // receives as the description. The true argument lets the drag leave this window for another
    // one of the program.
    t_jdrag *drag = jdrag_new();
    jdrag_addsource(drag, &command->ob);
    // No offset given: the picture's centre follows the mouse.
    container->startDragging(juce::String(jdrag_tostring(drag)), this, juce::ScaledImage(dragImage()), true, nullptr,
                             &e.source);
}

void PatcherToolbarItemComponent::mouseUp(const juce::MouseEvent &e) {
    hideCaption();
    // The hold has already opened the menu, so this release is used up: the base class does not
    // see it, and no click follows.
    if (pressArmed && pressFired) {
        pressArmed = false;
        return;
    }
    // A release outside the icon during a drag is the drop's, not a click.
    if (auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
        container && container->isDragAndDropActive() &&
        !getContentCenterArea().contains(e.getPosition().toFloat()))
        return;
    // A release before the hold time cancels the menu, and the base class then turns it into a
    // click.
    stopTimer();
    pressArmed = false;
    juce::ToolbarItemComponent::mouseUp(e);
}

void PatcherToolbarItemComponent::timerCallback() {
    // One timer serves the caption delay, the hold and the caption poll. It is stopped on each
    // tick, so every use is a single shot; the poll goes on because checkCaption starts it again.
    // The order of the tests below decides whose tick it is.
    stopTimer();
    if (captionDelay_ > 0) {
        captionDelay_ = 0;
        // The mouse may have left during the delay, and then no caption is due.
        if (isMouseOver(true)) showCaption();
        return;
    }
    // A press held this long opens the menu, once: the menu takes the
    // release, and the caption's polls that follow are not presses.
    if (pressArmed && !pressFired) {
        // Set before the menu opens, so that a tick or release arriving while it is up finds the
        // press already spent.
        pressFired = true;
        if (toolbar.frame.getActivePatcherview()) popupMenu();
        return;
    }
    if (caption_) checkCaption();
}

// --- Captions -----------------------------------------------------------------------------------------

juce::String PatcherToolbarItemComponent::getCaption() const {
    if (!toolbarItem) return {};
    const bool on = getToggleState();
    juce::String text, info;
    symbol *inserted = nullptr;
    // Takes the state's caption, or the fallback label when that caption is missing or empty.
    auto pick = [](symbol *primary, symbol *fallback) {
        return juce::String::fromUTF8(primary && *primary->name ? primary->name : fallback ? fallback->name : "");
    };
    if (command) {
        // The view may tell more than the command (progress, new messages).
        object *view = toolbar.frame.getActivePatcherview();
        char *answer = nullptr;
        if (view && zgetfn(view, isym("gettoolbarcaptioninfo")))
            object_method(view, isym("gettoolbarcaptioninfo"), command->message, &answer);
        // A text from the view replaces the caption entirely, including the insert hint. It is
        // copied into a string before it is freed, as the caller owns this buffer.
        if (answer) {
            const juce::String told = juce::String::fromUTF8(answer);
            sysmem_freeptr(answer);
            return told;
        }
        text = pick(on ? command->downcaption : command->caption, command->label);
        // The name found for the command's message is appended below as a hint.
        inserted = interface_lookupinsertobj(command->message);
    } else if (toolbarItem->menu) {
        text = pick(on ? toolbarItem->menu->downcaption : toolbarItem->menu->caption, toolbarItem->menu->label);
        if (toolbarItem->menu->defaultcommand) inserted = interface_lookupinsertobj(toolbarItem->menu->defaultcommand);
    } else if (control) {
        if (controlObject && zgetfn(controlObject, isym("getcaptioninfo"))) {
            // Unlike the view's answer above, this text is not freed here: it stays with the
            // control. A null answer falls back to the label in the definition.
            const char *answer = static_cast<const char *>(object_method(controlObject, isym("getcaptioninfo")));
            if (answer) return juce::String::fromUTF8(answer);
        }
        text = pick(control->label, nullptr);
    }
    if (text.isEmpty()) return {};
    if (info.isNotEmpty()) text << " - " << info;
    // The name goes in brackets between thin spaces: "Show Grid" with "g" reads "Show Grid  ( g
    // )".
    if (inserted && *inserted->name)
        text << "  (" << juce::String::charToString(0x2009) << juce::String::fromUTF8(inserted->name)
             << juce::String::charToString(0x2009) << ")";
    return text;
}

namespace {

// The documentation layer's topics of a command or control id, when it is
// there: whether there are any, their links (dictionaries with "title"; the
// caller frees the array), and opening one.
using topics_for_fn = void *(*)(symbol *id);
using topics_enumerate_fn = void (*)(symbol *id, long *count, atom **links);
using topics_chosen_fn = void (*)(symbol *id, long index);

const juce::Colour kCaptionMenuText(255, 165, 0);

// The caption bubble beside a toolbar item. With a menu to open it takes the
// pointer: its text turns orange and underlined under it, and a press opens
// the menu.
class ToolbarCaptionComponent : public juce::Component {
public:
    ToolbarCaptionComponent(const juce::String &t, juce::Colour text, juce::Colour back,
                            PatcherToolbarItemComponent *menuOwner)
        : text_(t), textColour_(text), background_(back), menuOwner_(menuOwner) {
        setAlwaysOnTop(true);
        // A bubble without a menu lets the mouse through to what lies under it. The second
        // argument is for child components, of which the bubble has none.
        setInterceptsMouseClicks(menuOwner != nullptr, false);
    }
    void mouseDown(const juce::MouseEvent &) override {
        if (menuOwner_) menuOwner_->showCaptionMenu();
    }
    void mouseEnter(const juce::MouseEvent &) override {
        hovered_ = true;
        repaint();
    }
    void mouseExit(const juce::MouseEvent &) override {
        hovered_ = false;
        repaint();
        // This stays the last statement: checkCaption may call hideCaption, which resets the
        // pointer that owns this bubble.
        if (menuOwner_) menuOwner_->checkCaption();  // may delete this
    }
    void paint(juce::Graphics &g) override {
        g.fillAll(background_);
        const bool menu = hovered_ && menuOwner_;
        g.setColour(menu ? kCaptionMenuText : textColour_);
        g.setFont(juce::Font(12.0f, juce::Font::bold | (menu ? juce::Font::underlined : 0)));
        // The text starts 7 pixels in, which is the left half of the 14 that caption_width adds.
        g.drawText(text_, 7, 0, getWidth() - 7, getHeight(), juce::Justification::centredLeft, true);
    }
    juce::String text_;
    juce::Colour textColour_, background_;
    PatcherToolbarItemComponent *menuOwner_;
    bool hovered_ = false;
};

// The font must match the one in paint, or the text would be cut off or sit off balance. A text 60
// wide gives a bubble 74 wide.
int caption_width(const juce::String &text) { return juce::Font(12.0f, juce::Font::bold).getStringWidth(text) + 14; }

}  // namespace

juce::String PatcherToolbarItemComponent::captionFor(object *view) const {
    // The view may name another object that supplies captions. It is asked first, with the item's
    // name and toggle state; without an owner or an answer the item's own caption is used.
    if (object *owner = view && toolbarItem ? object_attr_getobj(view, isym("captionowner")) : nullptr) {
        const char *answer = nullptr;
        object_method(owner, isym("caption"), toolbarItem->name,
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(getToggleState() ? 1 : 0)), &answer);
        if (answer) return juce::String::fromUTF8(answer);
    }
    return getCaption();
}

void PatcherToolbarItemComponent::showCaption() {
    const juce::String text = captionFor(toolbar.frame.getActivePatcherview());
    if (text.isEmpty()) return;
    juce::Colour fg = qor::app::theme_colour("qorwindow_posttext");
    // A command's caption takes the colour its icon has, so the "on" colour is left out when a
    // down icon shows that state.
    if (command) fg = qor::app::theme_colour(getToggleState() && !downIcon ? "toolbar_enabled_on" : "toolbar_enabled_off");
    // The bubble gets a pointer back to the item just when there is a menu to open; this also
    // decides whether it takes the mouse.
    auto bubble = std::make_unique<ToolbarCaptionComponent>(text, fg, qor::app::theme_colour("toolbar_background_active"),
                                                            hasCaptionMenu() ? this : nullptr);
    const int w = caption_width(text), h = 26;
    const auto item = getScreenBounds();
    juce::Rectangle<int> b;
    // The bubble goes on the side facing into the frame. On a top toolbar, an item at x 100 with
    // width 29 has its centre at 114, so a bubble 74 wide starts at 77, directly under the item.
    switch (toolbar.position) {
        case PatcherToolbarComponent::bottom: b = {item.getCentreX() - w / 2, item.getY() - h, w, h}; break;
        case PatcherToolbarComponent::top: b = {item.getCentreX() - w / 2, item.getBottom(), w, h}; break;
        case PatcherToolbarComponent::left: b = {item.getRight(), item.getCentreY() - h / 2, w, h}; break;
        default: b = {item.getX() - w, item.getCentreY() - h / 2, w, h}; break;
    }
    // Items near a corner would push the bubble past the frame, so it is moved back inside.
    b = b.constrainedWithin(toolbar.frame.getScreenBounds());
    bubble->setBounds(b);
    bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    bubble->setVisible(true);
    caption_ = std::move(bubble);
    // The poll notices when the mouse has gone. A pending press keeps the timer, because
    // restarting it here would change the hold time.
    if (!pressPending()) startTimer(kCaptionPollMs);
}

void PatcherToolbarItemComponent::hideCaption() {
    // With a bubble up, the running timer is its poll and can stop, unless a press is waiting on
    // it for the menu.
    if (caption_ && !pressPending()) stopTimer();
    // Clearing the delay cancels a caption that was still to come: a tick that arrives later no
    // longer counts as the end of the delay.
    captionDelay_ = 0;
    caption_.reset();
}

juce::String PatcherToolbarItemComponent::captionText() const {
    auto *bubble = dynamic_cast<ToolbarCaptionComponent *>(caption_.get());
    return bubble ? bubble->text_ : juce::String();
}

void PatcherToolbarItemComponent::dialValueChanged() {
    if (!toolbarItem) return;
    if (object *view = toolbar.frame.getActivePatcherview()) updateCaption(view);
}

void PatcherToolbarItemComponent::updateCaption(object *view) {
    auto *bubble = dynamic_cast<ToolbarCaptionComponent *>(caption_.get());
    // Just a bubble that is showing is updated; this does not open one. updateToolbar calls it for
    // its items, so it has to be cheap when no caption is up.
    if (!bubble || !toolbarItem) return;
    const juce::String text = captionFor(view);
    if (text == bubble->text_) return;
    // A caption that has become empty closes the bubble rather than leaving a blank one.
    if (text.isEmpty()) {
        hideCaption();
        return;
    }
    // The new width keeps the side that faces the item: the centre above
    // or below it, the edge beside it.
    const int w = caption_width(text);
    auto b = bubble->getBounds();
    switch (toolbar.position) {
        case PatcherToolbarComponent::left: b = b.withWidth(w); break;
        // Moving the left edge keeps the right one fixed: with the right edge at 500, a change
        // from 74 to 94 wide moves the left edge from 426 to 406.
        case PatcherToolbarComponent::right: b = b.withLeft(b.getRight() - w); break;
        default: b = b.withSizeKeepingCentre(w, b.getHeight()); break;
    }
    bubble->text_ = text;
    bubble->setBounds(b);
    bubble->repaint();
}

void PatcherToolbarItemComponent::checkCaption() {
    if (!caption_) return;
    // The desktop position is used because item and bubble are in different windows, so both are
    // compared in screen coordinates.
    const juce::Point<int> mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    // The bubble stays while it is pinned, while its menu is open, or while the mouse is over the
    // item or the bubble itself, so the pointer can travel from one to the other.
    if (keepCaption || captionMenuOpen_ || getScreenBounds().contains(mouse) ||
        caption_->getScreenBounds().contains(mouse)) {
        // timerCallback has stopped the timer, so the next poll has to be asked for.
        startTimer(kCaptionPollMs);
    } else {
        hideCaption();
        // mouseEnter reads this time, so that moving on to a neighbouring item shows its caption
        // without the delay.
        toolbar.lastItemExitTime = juce::Time::currentTimeMillis();
    }
}

bool PatcherToolbarItemComponent::captionHovered() const {
    auto *bubble = dynamic_cast<ToolbarCaptionComponent *>(caption_.get());
    return bubble && bubble->hovered_;
}

symbol *PatcherToolbarItemComponent::captionMenuId() const {
    // A command is known by its message; menus, controls and commands without a message go by the
    // name of the toolbar entry.
    if (command && command->message) return command->message;
    return toolbarItem ? toolbarItem->name : nullptr;
}

bool PatcherToolbarItemComponent::hasDocumentationTopics() const {
    // The documentation functions are looked up by name at run time. Where none is bound, the item
    // simply has no topics.
    auto fn = qor::kernel::bound_function<topics_for_fn>("topics_forcommand");
    symbol *id = captionMenuId();
    return fn && id && *id->name && fn(id) != nullptr;
}

juce::StringArray PatcherToolbarItemComponent::getCaptionMenuEntries() const {
    juce::StringArray entries;
    // An item without a control, or with one that does not offer this method, has no entries of
    // its own.
    if (!controlObject || !zgetfn(controlObject, isym("enumcaptionmenu"))) return entries;
    long count = 0;
    atom *list = nullptr;
    object_method(controlObject, isym("enumcaptionmenu"), &count, &list);
    for (long i = 0; i < count && list; ++i)
        entries.add(juce::String::fromUTF8(atom_getsym(list + i)->name));
    // The control allocates the list and the item frees it, once the names are in the string
    // array.
    if (list) sysmem_freeptr(list);
    return entries;
}

void PatcherToolbarItemComponent::showCaptionMenu() {
    symbol *id = captionMenuId();
    if (!caption_ || !id) return;
    const juce::StringArray entries = getCaptionMenuEntries();
    long topicCount = 0;
    atom *topics = nullptr;
    if (hasDocumentationTopics())
        if (auto fn = qor::kernel::bound_function<topics_enumerate_fn>("topics_enumerate_forcommand"))
            fn(id, &topicCount, &topics);
    if (entries.isEmpty() && topicCount <= 0) {
        // The enumeration may hand back an array even with a count of zero, so it is freed on this
        // way out too.
        if (topics) sysmem_freeptr(topics);
        return;
    }
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 11);
    const t_jrgba orange{1.0, 165.0 / 255.0, 0.0, 1.0};
    jpopupmenu_setheadercolor(menu, orange);
    if (!entries.isEmpty()) {
        jpopupmenu_addheader(menu, captionText().toRawUTF8());
        for (int i = 0; i < entries.size(); ++i) {
            // A leading dash marks an entry as disabled and is not shown: "-Input 1" appears as
            // "Input 1", greyed out.
            const bool disabled = entries[i].startsWith("-");
            // Entries of the control are numbered from 1000 and topics from 1, so the result tells
            // the two groups apart. The third entry returns 1002 and reaches captionMenuChosen as
            // 2; the second topic returns 2 and is opened with index 1.
            jpopupmenu_additem(menu, 1000 + i, (disabled ? entries[i].substring(1) : entries[i]).toRawUTF8(), nullptr,
                               0, disabled, nullptr);
        }
    }
    if (topicCount > 0) {
        jpopupmenu_addheader(menu, gensym_tr("Documentation Topics")->name);
        for (long i = 0; i < topicCount; ++i) {
            symbol *title = nullptr;
            auto *link = reinterpret_cast<t_dictionary *>(atom_getobj(topics + i));
            // A topic without a link or title is still added, with empty text, so that the ids
            // stay in step with the topic indexes.
            if (link) dictionary_getsym(link, isym("title"), &title);
            jpopupmenu_additem(menu, static_cast<int>(i + 1), title ? title->name : "", nullptr, 0, 0, nullptr);
        }
    }
    // The array is no longer needed, because a chosen topic is opened by its index and the id.
    if (topics) sysmem_freeptr(topics);
    const auto b = caption_->getScreenBounds();
    const t_rect r{static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
                   static_cast<double>(b.getHeight())};
    juce::Component::SafePointer<PatcherToolbarItemComponent> alive(this);
    // While this is set, checkCaption keeps the bubble even though the mouse has moved into the
    // popup.
    captionMenuOpen_ = true;
    const int chosen = frame_calls().popup_above(menu, r, 0);
    jpopupmenu_destroy(menu);
    // The item may have been deleted while the popup was open. The menu is already destroyed by
    // then, so nothing is left behind.
    if (!alive) return;
    captionMenuOpen_ = false;
    if (chosen >= 1000) {
        captionMenuChosen(chosen - 1000);
    } else if (chosen >= 1) {
        if (auto fn = qor::kernel::bound_function<topics_chosen_fn>("topics_itemchosen_forcommand")) fn(id, chosen - 1);
    }
}

void PatcherToolbarItemComponent::captionMenuChosen(int index) {
    if (controlObject && zgetfn(controlObject, isym("captionmenu")))
        object_method(controlObject, isym("captionmenu"), reinterpret_cast<void *>(static_cast<t_ptr_int>(index)));
}

void PatcherToolbarItemComponent::mouseEnter(const juce::MouseEvent &e) {
    juce::ToolbarItemComponent::mouseEnter(e);
    // Captions belong to enabled items in the active window, and not while the toolbar is still
    // moving its items, when their positions are not final.
    if (!toolbarItem || !isEnabled() || !toolbar.isWindowActive() || toolbar.isAnimating()) return;
    if (captionFor(toolbar.frame.getActivePatcherview()).isEmpty()) return;
    const juce::int64 now = juce::Time::currentTimeMillis();
    // Coming from another item a moment ago, the user is already reading captions, so this one
    // shows at once; otherwise the delay has to pass.
    if (now - toolbar.lastItemExitTime < kCaptionPollMs) {
        showCaption();
    } else {
        // The delay is stored as well as started, since a value above 0 is how timerCallback knows
        // that the tick is for the caption.
        captionDelay_ = kCaptionDelayMs;
        startTimer(kCaptionDelayMs);
    }
}

void PatcherToolbarItemComponent::mouseExit(const juce::MouseEvent &e) {
    juce::ToolbarItemComponent::mouseExit(e);
    if (keepCaption) return;
    // Leaving during the delay calls off the caption before it has shown.
    if (captionDelay_ > 0) stopTimer();
    // The caption stays while the mouse goes onto it (its menu).
    if (caption_ && caption_->isMouseOver(true)) return;
    hideCaption();
    toolbar.lastItemExitTime = juce::Time::currentTimeMillis();
}

}  // namespace qor::editor::frame
