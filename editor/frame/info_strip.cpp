/*
 * Shows two transient parts of a patcher frame, a strip of title and text and an overlay for
 * naming a save, both placed by looking up toolbar items in the frame. The strip takes its content
 * through activate, which measures it, attaches the strip to its parent and lays it out; clear and
 * the mouse handlers then decide when the timer callback empties or hides it. The overlay is given
 * an owner object first and then opened; return, escape or loss of focus closes the field, and a
 * timer leads to the fade. Both parts follow the size of their parent as component listeners, and
 * both keep a safe pointer where they may be deleted during a wait.
 */
#include "editor/frame/info_strip.h"

#include <algorithm>
#include <cstdint>

#include "app/widgets/widget_services.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "kernel/model/object_model.h"
#include "qor/qor_popupmenu.h"
#include "qor/qor_preferences.h"

namespace qor::editor::frame {

namespace {

// Shortens the many symbol lookups below.
symbol *isym(const char *s) { return gensym(s); }

// A theme colour, or transparent when the theme has none of that name.
juce::Colour colour_or_clear(const char *name) {
    return jcolor_lookup(isym(name)) ? qor::app::theme_colour(name) : juce::Colours::transparentBlack;
}

float brightness(juce::Colour c) { return c.getPerceivedBrightness(); }

// The documentation layer's extra assistance of an inlet (outlet 0) or
// outlet (1) of a class, when it is there.
using more_assistance_fn = void (*)(symbol *kind, symbol *classname, long outlet, long index, char **text);
// The object menu of a class and what a choice in it does.
using object_menu_fn = void (*)(symbol *ns, symbol *classname, symbol *refname, long flag, t_jpopupmenu **menu,
                                void **list);
using object_menu_result_fn = void (*)(t_jpopupmenu *menu, symbol *classname, symbol *helpname, symbol *refname,
                                       long chosen, void *list);

// Returns an empty string when the documentation function is not bound, when the class name is
// empty or when no text comes back. The text is allocated for the caller, so it is copied into a
// string before it is freed here.
juce::String more_assistance(const juce::String &className, long outlet, long index) {
    auto fn = qor::kernel::bound_function<more_assistance_fn>("topics_getmoreassistance");
    if (!fn || className.isEmpty()) return {};
    char *text = nullptr;
    fn(isym("box"), gensym(className.toRawUTF8()), outlet, index, &text);
    juce::String result = text ? juce::String::fromUTF8(text) : juce::String();
    if (text) sysmem_freeptr(text);
    return result;
}

// Kinds other than the two inlets and the outlet get the plain toolbar colour.
juce::Colour kind_colour(long type) {
    switch (type) {
        case 5: return qor::app::theme_colour("patcher_hot_inlet");
        case 6: return qor::app::theme_colour("patcher_cool_inlet");
        case 7: return qor::app::theme_colour("patcher_outlet");
        default: return qor::app::theme_colour("toolbar_enabled_off");
    }
}

// Sends a message only if the owner has a method for it, so an owner may leave out the ones it has
// no use for. A null owner is accepted and nothing is sent.
void call_owner(object *owner, const char *message, void *arg = nullptr) {
    if (owner && zgetfn(owner, isym(message))) object_method(owner, isym(message), arg);
}

}  // namespace

// --- The info strip -----------------------------------------------------------------------------------

PatcherFrameInfoComponent::PatcherFrameInfoComponent(PatcherFrameComponent &frame) : frame_(frame) {
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

// The parent is held as a plain pointer and is used here, so it has to be alive still or have been
// replaced through setParent.
PatcherFrameInfoComponent::~PatcherFrameInfoComponent() {
    stopTimer();
    if (parent_) parent_->removeComponentListener(this);
}

int PatcherFrameInfoComponent::hideDelayMs(long type) { return type == 2 || type == 8 ? 3000 : 1500; }

// The clue bar is made when shown and deleted when hidden: while it exists
// (sliding in or shown) the strip belongs to it.
bool PatcherFrameInfoComponent::clueBarShown() const { return frame_.clueBar != nullptr; }

// A title with ": " in it carries its own text: "metro: bang starts it" gives the title "metro"
// and the text "bang starts it", and the text argument is not used. The kind and index have to be
// set beforehand, because the lookup of further assistance reads them.
void PatcherFrameInfoComponent::assign(const juce::String &title, const juce::String &text) {
    if (title.contains(": ")) {
        title_ = title.upToFirstOccurrenceOf(": ", false, false);
        text_ = title.fromFirstOccurrenceOf(": ", false, false);
    } else {
        title_ = title;
        text_ = text;
    }
    moreAssistance_ = false;
    if (type_ == 5 || type_ == 6 || type_ == 7)
        moreAssistance_ = more_assistance(title_, type_ == 7 ? 1 : 0, index_).isNotEmpty();
    // The widths feed layout and the hit test of the title. With both strings empty they keep
    // their last values.
    if (title_.isNotEmpty() || text_.isNotEmpty()) {
        const juce::Font bold = qor::app::system_font(14.0f, juce::Font::bold);
        const juce::Font plain = qor::app::system_font(14.0f, juce::Font::plain);
        // Measures the title with its colon, gaps and caret all in bold, which comes near to what
        // paint draws in mixed fonts but need not equal it.
        titleWidth_ = static_cast<int>(bold.getStringWidthFloat(title_ + ":   " + juce::String::fromUTF8("\u2303")));
        textWidth_ = static_cast<int>(plain.getStringWidthFloat(text_));
        if (moreAssistance_)
            textWidth_ += static_cast<int>(plain.getStringWidthFloat(juce::String::fromUTF8("\u2026") + " (More)"));
    }
}

void PatcherFrameInfoComponent::activate(long type, long index, const juce::String &title, const juce::String &text) {
    stopTimer();
    // With the preference at 0 the strip shows nothing in the toolbar; an existing clue bar
    // overrides that.
    if (preferences_getlong("toolbarcluemode") == 0 && !clueBarShown()) return;
    type_ = type;
    index_ = index;
    assign(title, text);
    // The strip needs attaching again after timerCallback has hidden it, since hiding also stops
    // it listening to the parent.
    if (!isVisible() || getParentComponent() != parent_) {
        setAlpha(1.0f);
        if (parent_) {
            parent_->addAndMakeVisible(this);
            // Removing before adding leaves the strip registered once, whether or not setParent
            // had registered it already.
            parent_->removeComponentListener(this);
            parent_->addComponentListener(this);
        }
        setVisible(true);
    }
    layout();
    repaint();
}

// In the clue bar the strip fills its parent. In the toolbar it ends at the transport item and
// starts no further left than 15 pixels past the edit item; if either item is missing the old
// bounds stay.
void PatcherFrameInfoComponent::layout() {
    if (!parent_) return;
    if (!toolbarMode_) {
        setBounds(parent_->getLocalBounds());
        return;
    }
    juce::Component *transport = frame_.getToolbarItemForCommand(isym("transport"));
    juce::Component *edit = frame_.getToolbarItemForCommand(isym("edit"));
    if (!transport || !edit) return;
    // The items may sit in nested components, so their bounds are converted to the parent's
    // coordinates before they are compared.
    const juce::Rectangle<int> t = parent_->getLocalArea(transport->getParentComponent(), transport->getBounds());
    const juce::Rectangle<int> e = parent_->getLocalArea(edit->getParentComponent(), edit->getBounds());
    const int left = e.getRight() + 15;
    // With widths of 80 and 300 the strip wants 413 pixels. If edit ends at 200 and transport
    // starts at 800, it spans 387 to 800; if transport starts at 500, it is held at 215 and
    // shrinks to 285.
    const int preferred = titleWidth_ + textWidth_ + 33;
    // Right-aligned against the transport item when there is room, else
    // from the left edge, shrunk to end at the transport item.
    const int x = std::max(left, t.getX() - preferred);
    setBounds(x, t.getY(), std::max(0, t.getX() - x), t.getHeight());
}

void PatcherFrameInfoComponent::clear(long type, bool atOnce) {
    // While the object menu is open a clear is ignored, so the strip stays in place beneath its
    // menu.
    if (menuShowing_) return;
    if (atOnce) {
        // An immediate clear runs the same code as the timer, which also cancels a hide that was
        // pending.
        timerCallback();
        return;
    }
    startTimer(hideDelayMs(type));
}

// Ends a showing in one of two ways. The clue bar keeps the strip visible but empty; elsewhere the
// strip is hidden and stops following its parent until activate attaches it again.
void PatcherFrameInfoComponent::timerCallback() {
    stopTimer();
    if (clueBarShown()) {
        title_.clear();
        text_.clear();
        repaint();
        return;
    }
    setVisible(false);
    if (parent_) parent_->removeComponentListener(this);
}

void PatcherFrameInfoComponent::setParent(juce::Component *parent, bool toolbarMode) {
    // The mode is stored before the parent is compared, because it can change while the parent
    // stays the same. For that reason layout also runs in either case.
    toolbarMode_ = toolbarMode;
    if (parent != parent_) {
        if (parent_) {
            parent_->removeComponentListener(this);
            // The strip leaves the old parent, as listener and as child, before parent_ is
            // overwritten, since afterwards the old pointer is lost.
            parent_->removeChildComponent(this);
        }
        parent_ = parent;
        if (parent_) {
            parent_->addAndMakeVisible(this);
            parent_->addComponentListener(this);
            // In the frame the strip shows only while it has something to say.
            if (toolbarMode_ && title_.isEmpty() && text_.isEmpty()) setVisible(false);
        }
    }
    layout();
}

void PatcherFrameInfoComponent::updateOverTitle(const juce::MouseEvent &e) {
    // The title's zone is its measured width plus the 15 pixel left margin used by paint: a width
    // of 80 makes x from 0 to 94 count as the title. The press handler uses the same limit.
    // Repainting only on a change keeps mouse moves cheap.
    const bool over = e.x < titleWidth_ + 15;
    if (over != overTitle_) {
        overTitle_ = over;
        repaint();
    }
}

void PatcherFrameInfoComponent::mouseEnter(const juce::MouseEvent &e) {
    // In mode 2, without a clue bar, the strip gives way as soon as the mouse reaches it, unless
    // its menu is open.
    if (preferences_getlong("toolbarcluemode") == 2 && !clueBarShown()) {
        if (!menuShowing_) timerCallback();
        return;
    }
    overTitle_ = e.x < titleWidth_ + 15;
    repaint();
    // A pending hide is dropped, so the strip stays for as long as the mouse rests on it;
    // mouseExit starts the wait again.
    stopTimer();
}

void PatcherFrameInfoComponent::mouseMove(const juce::MouseEvent &e) { updateOverTitle(e); }

void PatcherFrameInfoComponent::mouseExit(const juce::MouseEvent &) {
    overTitle_ = false;
    repaint();
    if (!menuShowing_) startTimer(1500);
}

void PatcherFrameInfoComponent::mouseDown(const juce::MouseEvent &e) {
    if (e.x < titleWidth_ + 15 && title_.isNotEmpty()) showMenu();
}

// Keeps the strip lit and unhidden while the menu is open, then ends the showing at once.
void PatcherFrameInfoComponent::showMenu() {
    menuShowing_ = true;
    stopTimer();
    repaint();
    object *view = frame_.getActivePatcherview();
    object *patcher = view ? object_attr_getobj(view, isym("patcher")) : nullptr;
    symbol *ns = patcher ? object_attr_getsym(patcher, isym("classnamespace")) : nullptr;
    // The strip can be deleted while the menu is up, so no member may be touched after objectPopup
    // until this pointer has been tested.
    juce::Component::SafePointer<juce::Component> alive(this);
    // Without a view, a patcher or a non-empty namespace the class is looked up in "box".
    objectPopup(ns && *ns->name ? ns : isym("box"), title_);
    if (!alive) return;
    startTimer(1500);
    menuShowing_ = false;
    timerCallback();
}

// Builds the menu, runs it and passes the choice on. The builder and the result handler are both
// looked up by name when needed; without the builder no menu appears, and without the handler the
// choice has no effect.
void PatcherFrameInfoComponent::objectPopup(symbol *ns, const juce::String &className) {
    auto make = qor::kernel::bound_function<object_menu_fn>("tabmenu_makeobjectmenu");
    if (!make || className.isEmpty()) return;
    // The class name refers to the strip's own title, so it is turned into a symbol before the
    // menu runs and the title can change.
    symbol *cls = gensym(className.toRawUTF8());
    symbol *refname = cls, *helpname = cls;
    // A patcher view being annotated names the pages of the object it shows.
    if (object *view = frame_.getActivePatcherview()) {
        object *annotating = nullptr;
        // A lookup result of 0 means found. The stored value is also checked to be an object
        // before its attributes are read, and an empty attribute leaves the class name in use for
        // that page.
        if (object_obex_lookup(view, isym("##annotating##"), &annotating) == 0 && annotating &&
            qor::kernel::is_object(annotating)) {
            if (symbol *r = object_attr_getsym(annotating, isym("reference")); r && *r->name) refname = r;
            if (symbol *h = object_attr_getsym(annotating, isym("helpfile")); h && *h->name) helpname = h;
        }
    }
    t_jpopupmenu *menu = nullptr;
    void *list = nullptr;
    make(ns, cls, refname, 1, &menu, &list);
    if (!menu) return;
    const juce::Rectangle<int> r = getScreenBounds();
    // After this call the function works on local values alone, which lets it finish even if the
    // strip was deleted meanwhile. The result handler is called for a dismissed menu too, with an
    // id of 0 or less.
    const int chosen = frame_calls().popup_above(
        menu, t_rect{double(r.getX()), double(r.getY()), double(r.getWidth()), double(r.getHeight())}, 0);
    if (auto result = qor::kernel::bound_function<object_menu_result_fn>("tabmenu_result"))
        result(menu, cls, helpname, refname, chosen, list);
    // The menu and its list are released last because the result handler is given both.
    jpopupmenu_destroy(menu);
    if (list) object_free(static_cast<object *>(list));
}

void PatcherFrameInfoComponent::paint(juce::Graphics &g) {
    const juce::Colour background = colour_or_clear("toolbar_overlay_background");
    g.setColour(background);
    // In the clue bar the whole area is filled; in the toolbar a corner radius of half the height
    // makes round ends, 12 pixels for a strip 24 high.
    if (clueBarShown() || !toolbarMode_)
        g.fillAll();
    else
        g.fillRoundedRectangle(getLocalBounds().toFloat(), getHeight() * 0.5f);
    if (title_.isEmpty() && text_.isEmpty()) return;

    // The title stays lit while its menu is open, even when the mouse has moved onto the menu.
    const bool lit = overTitle_ || menuShowing_;
    const juce::Colour accent = qor::app::theme_colour(lit ? "patcher_circle_fill" : "toolbar_enabled_off");
    juce::Colour textColour = qor::app::theme_colour("toolbar_enabled_off");
    if ((type_ == 5 || type_ == 6 || type_ == 7) && !lit) {
        textColour = kind_colour(type_);
        // Keeps the inlet and outlet colours readable. A text brightness of 0.5 on a background of
        // 0.3 differs by 0.2, under the limit of 0.4, and is made brighter; 0.7 on 0.9 is made
        // darker because it lies above 0.6.
        if (std::abs(brightness(textColour) - brightness(background)) < 0.4f)
            textColour = brightness(textColour) > 0.6f ? textColour.darker(0.75f) : textColour.brighter(0.75f);
    }

    const juce::Font bold = qor::app::system_font(14.0f, juce::Font::bold);
    const juce::Font plain = qor::app::system_font(14.0f, juce::Font::plain);
    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);
    s.setWordWrap(juce::AttributedString::byWord);
    if (title_.isNotEmpty()) {
        s.append(juce::String::fromUTF8("\u2303"), qor::app::system_font(12.0f, juce::Font::plain), accent);
        s.append("  ", plain, accent);
        s.append(title_ + ": ", bold, accent);
    }
    if (text_.isNotEmpty()) {
        s.append(text_, plain, textColour);
        if (moreAssistance_) {
            s.append(" (", plain, textColour);
            s.append(juce::String::fromUTF8(str_tr("More")) + juce::String::fromUTF8("\u2026"),
                     qor::app::system_font(14.0f, juce::Font::underlined), textColour);
            s.append(")", plain, textColour);
        }
    }
    // The margins take 30 pixels, and the lower limit of 1 keeps the wrapping width positive in a
    // very narrow strip.
    const float wrap = static_cast<float>(std::max(1, getWidth() - 30));
    juce::TextLayout lines;
    lines.createLayout(s, wrap);
    // One or two lines are centred vertically in the strip. Longer text is laid out again from the
    // top and clipped to two lines.
    if (lines.getNumLines() < 3) {
        lines.draw(g, juce::Rectangle<float>(15.0f, 0.0f, static_cast<float>(getWidth() - 15),
                                             static_cast<float>(getHeight())));
        return;
    }
    s.append(juce::String::fromUTF8("\u2026"), plain, textColour);
    s.setJustification(juce::Justification::topLeft);
    lines.createLayout(s, wrap);
    const float twoLines = plain.getHeight() * 2.0f;
    // The saved state puts the clip region back when paint returns. With a font height of 14 the
    // clip is 28 pixels high, starting at 2.
    juce::Graphics::ScopedSaveState keep(g);
    g.reduceClipRegion(juce::Rectangle<int>(15, 2, getWidth() - 15, static_cast<int>(std::ceil(twoLines))));
    lines.draw(g, juce::Rectangle<float>(15.0f, 2.0f, wrap, twoLines));
}

// --- The save-by-name overlay ----------------------------------------------------------------------

SaveByNameComponent::SaveByNameComponent(PatcherFrameComponent &frame) : frame_(frame) {
    // The field and the link are both added hidden; activate shows the one that suits the phase.
    field_ = std::make_unique<ClearableTextEditor>();
    field_->setHasClearButton(true);
    field_->setHasMagnifyingGlass(false);
    field_->getEditor().addListener(this);
    addChildComponent(*field_);
    link_ = std::make_unique<SaveByNameLinkButton>();
    link_->setButtonText(juce::String::fromUTF8(str_tr("View in Browser")));
    link_->setFont(qor::app::system_font(14.0f, juce::Font::bold), false, juce::Justification::centredLeft);
    link_->setColour(juce::HyperlinkButton::textColourId, qor::app::theme_colour("favicolor"));
    link_->addListener(this);
    addChildComponent(*link_);
    // The overlay hears the mouse over its children as over itself.
    addMouseListener(this, true);
}

// The owner pointer is cleared before the owner hears "cleanup", so a call back into the overlay
// finds no owner. If a fade already sent that message, the pointer is null and it is not sent
// twice.
SaveByNameComponent::~SaveByNameComponent() {
    stopTimer();
    listenToFrame(false);
    if (object *owner = owner_) {
        owner_ = nullptr;
        call_owner(owner, "cleanup");
    }
    field_->getEditor().removeListener(this);
    link_->removeListener(this);
}

void SaveByNameComponent::listenToFrame(bool on) {
    // The flag makes repeated calls harmless, so activate and the destructor need not know the
    // current state.
    if (on == listening_) return;
    listening_ = on;
    if (on)
        frame_.addComponentListener(this);
    else
        frame_.removeComponentListener(this);
}

void SaveByNameComponent::setOwner(object *owner) {
    owner_ = owner;
    // The count stays at 1 for an owner that does not report one. A count above 1 is what makes
    // activate offer the link.
    count_ = 1;
    if (owner_ && zgetfn(owner_, isym("getcount"))) object_method(owner_, isym("getcount"), &count_);
}

// Opening resets the overlay and takes the text from the owner, so setOwner has to come first.
// Closing shows the outcome and starts the wait before the fade; the caller sets returnPressed_ or
// cancelled_ beforehand, as both the wait and the message depend on them.
void SaveByNameComponent::activate(bool open) {
    if (open) {
        stopTimer();
        fading_ = false;
        setAlpha(1.0f);
        if (getParentComponent() != &frame_) frame_.addAndMakeVisible(this);
        setVisible(true);
        toFront(false);
        field_->setBackgroundColour(qor::app::theme_colour("toolbar_searchbar_background"));
        field_->setTextColour(qor::app::theme_colour("toolbar_searchbar_text"));
        field_->setHighlightBackgroundColour(qor::app::theme_colour("toolbar_searchbar_hilite"));
        const char *text = nullptr;
        if (owner_ && zgetfn(owner_, isym("gettext"))) object_method(owner_, isym("gettext"), &text);
        field_->setText(juce::String::fromUTF8(text ? text : ""), false);
        layout();
        field_->setVisible(true);
        link_->setVisible(false);
        // Called directly because layout reaches resized only when the size changes, and at that
        // point the field was still hidden and would have been skipped.
        resized();
        field_->getEditor().selectAll();
        field_->getEditor().grabKeyboardFocus();
        finished_ = returnPressed_ = cancelled_ = expired_ = false;
        listenToFrame(true);
        return;
    }
    listenToFrame(false);
    // Hiding a focused field can bring on textEditorFocusLost. The flag set by the caller makes
    // that handler return without closing a second time.
    field_->setVisible(false);
    // A cancel is shown for one second, other outcomes for three.
    startTimer(cancelled_ ? 1000 : 3000);
    finished_ = true;
    if (count_ > 1 && !cancelled_) {
        link_->setVisible(true);
        resized();
    }
    repaint();
    if (owner_ && zgetfn(owner_, isym("disappeartime")))
        object_method(owner_, isym("disappeartime"),
                      reinterpret_cast<void *>(static_cast<intptr_t>(juce::Time::currentTimeMillis())));
}

// The owner names the toolbar command whose button the overlay opens beside. Without a command or
// a button the bounds stay as they are.
void SaveByNameComponent::layout() {
    symbol *cmd = nullptr;
    if (owner_ && zgetfn(owner_, isym("getcmd"))) object_method(owner_, isym("getcmd"), &cmd);
    juce::Component *item = cmd ? frame_.getToolbarItemForCommand(cmd) : nullptr;
    if (!item) return;
    const juce::Rectangle<int> r = frame_.getLocalArea(item->getParentComponent(), item->getBounds());
    const int w = 310, h = item->getHeight();
    int x = r.getRight();
    // Pushes the overlay back inside the right edge: in a frame 1000 wide, a button ending at 800
    // would put the end at 1110, so x becomes 690.
    if (x + w > frame_.getWidth()) x = frame_.getWidth() - w;
    setBounds(x, frame_.getHeight() - h, w, h);
}

void SaveByNameComponent::resized() {
    textX_ = 18;
    const int w = getWidth(), third = w / 3;
    // The left third is kept for the text. At a width of 310 the field starts at 103 and is 189
    // wide, leaving 18 pixels on the right.
    const juce::Rectangle<int> place(third, 6, w - third - 18, getHeight() - 12);
    if (field_->isVisible()) field_->setBounds(place);
    if (link_->isVisible()) link_->setBounds(place.withX(third + 50));
}

// The owner supplies the description while the field is open and the success message after a save.
// The text for a cancel is the overlay's own, marked by a null message name.
juce::String SaveByNameComponent::textForPhase() const {
    const char *message = !finished_ ? "savebynamedescriptionstring" : cancelled_ ? nullptr : "savebynamesuccessstring";
    if (!message) return juce::String::fromUTF8(str_tr("Save cancelled"));
    const char *text = owner_ && zgetfn(owner_, isym(message))
                           ? static_cast<const char *>(object_method(owner_, isym(message)))
                           : nullptr;
    return juce::String::fromUTF8(text ? text : "");
}

void SaveByNameComponent::paint(juce::Graphics &g) {
    g.fillAll(qor::app::theme_colour("toolbar_overlay_background"));
    g.setColour(qor::app::theme_colour("qorwindow_posttext"));
    g.setFont(qor::app::system_font(14.0f, juce::Font::plain));
    g.drawText(textForPhase(), textX_, 0, 100, getHeight(), juce::Justification::centredLeft, true);
}

void SaveByNameComponent::textEditorReturnKeyPressed(juce::TextEditor &e) {
    // The local copy keeps the characters alive for the length of the owner's call.
    const juce::String text = e.getText();
    call_owner(owner_, "savebynamereturnkey", const_cast<char *>(text.toRawUTF8()));
    // Set before closing, so that the focus loss caused by hiding the field is not taken for a
    // cancel.
    returnPressed_ = true;
    activate(false);
}

// Escape takes the path of a lost focus and so cancels.
void SaveByNameComponent::textEditorEscapeKeyPressed(juce::TextEditor &e) { textEditorFocusLost(e); }

void SaveByNameComponent::textEditorFocusLost(juce::TextEditor &e) {
    const juce::String text = e.getText();
    // The owner hears of each focus loss, also one that follows a return or an earlier cancel; the
    // flags below only stop a second close.
    call_owner(owner_, "savebynamefocuslost", const_cast<char *>(text.toRawUTF8()));
    if (returnPressed_ || cancelled_) return;
    cancelled_ = true;
    activate(false);
}

void SaveByNameComponent::timerCallback() {
    stopTimer();
    // Under the mouse the overlay stays, and expired_ records that the wait is over so that
    // mouseExit can start the fade.
    if (mouseOver_ || isMouseOver(true)) {
        expired_ = true;
        return;
    }
    fadeOut();
}

void SaveByNameComponent::mouseEnter(const juce::MouseEvent &) { mouseOver_ = true; }

// Events from the children arrive here in the child's coordinates, hence the conversion before the
// test.
void SaveByNameComponent::mouseExit(const juce::MouseEvent &e) {
    // Moving onto one of the overlay's own children is not leaving it.
    if (getLocalBounds().contains(e.getEventRelativeTo(this).getPosition())) return;
    mouseOver_ = false;
    if (expired_) fadeOut();
}

void SaveByNameComponent::buttonClicked(juce::Button *b) {
    if (b != link_.get()) return;
    // The owner is told first, because the fade ends by dropping it.
    call_owner(owner_, "editclicked");
    stopTimer();
    fadeOut();
}

void SaveByNameComponent::fadeOut() {
    // The timer, the mouse and the link can each ask for a fade; the first one wins until the
    // overlay is opened again.
    if (fading_) return;
    fading_ = true;
    juce::Desktop::getInstance().getAnimator().fadeOut(this, fadeMs);
    // The overlay may be deleted during the 400 milliseconds. The callback then does nothing, and
    // the destructor has sent the "cleanup" already.
    juce::Component::SafePointer<SaveByNameComponent> alive(this);
    juce::Timer::callAfterDelay(fadeMs, [alive] {
        if (!alive) return;
        if (object *owner = alive->owner_) {
            alive->owner_ = nullptr;
            call_owner(owner, "cleanup");
        }
    });
}

}  // namespace qor::editor::frame
