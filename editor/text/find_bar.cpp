// The find bar: see find_bar.h.
#include "editor/text/find_bar.h"

#include <algorithm>

#include "app/widgets/look_and_feel.h"
#include "app/widgets/widget_services.h"
#include "kernel/foundation/translation.h"

namespace qor::editor {

// --- The result labels -------------------------------------------------------------------------

FindComponentLabel::FindComponentLabel(FindComponent &owner, const juce::String &name)
    : juce::Label(name), owner_(owner) {
    setFont(app::system_font(14.0f, juce::Font::plain));
    setColour(juce::Label::textColourId, app::theme_colour("qorwindow_posttext"));
}

void FindComponentLabel::changeWidthToFitText(int height) {
    setSize(std::max(1, getWidth()), height);
    setSize(getFont().getStringWidth(getText()) + height + 6, height);
}

void FindComponentLabel::mouseDown(const juce::MouseEvent &) { owner_.labelPressed(*this); }

// --- The bar -----------------------------------------------------------------------------------

FindComponent::FindComponent(bool selectAllVisible)
    : searchField_(false),
      selectAllButton_(String_tr("Select All")),
      prevButton_(String_tr("Prev")),
      nextButton_(String_tr("Next")),
      doneButton_(String_tr("Done")),
      results1Label_(*this, String_tr("TopResults")),
      results2Label_(*this, String_tr("SubpatcherResults")),
      selectAllVisible_(selectAllVisible) {
    // 1. The search field.
    const juce::Colour text = app::theme_colour("toolbar_searchbar_text");
    searchField_.setBackgroundColour(app::theme_colour("toolbar_searchbar_background"));
    searchField_.setTextColour(text);
    searchField_.setMagnifyingGlassColour(text);
    const juce::Colour hilite = app::theme_colour("toolbar_searchbar_hilite");
    searchField_.setHighlightBackgroundColour(hilite);
    searchField_.getEditor().setColour(juce::TextEditor::highlightColourId, hilite);
    searchField_.setEmptyTextColour(app::theme_colour("toolbar_searchbar_emptytext"));
    searchField_.setHasClearButton(true);
    searchField_.setHasMagnifyingGlass(false);
    searchField_.getEditor().addListener(this);
    searchField_.addClearableTextEditorListener(this);
    searchField_.getEditor().setIndents(5, 1);
    // 2. The text buttons.
    for (UnderlinedButton *b : {&selectAllButton_, &prevButton_, &nextButton_}) {
        b->setColour(juce::HyperlinkButton::textColourId, text);
        b->addListener(this);
    }
    // 3. Done.
    doneButton_.setWantsKeyboardFocus(false);
    doneButton_.setMouseClickGrabsKeyboardFocus(false);
    doneButton_.setBroughtToFrontOnMouseClick(false);
    doneButton_.addListener(this);
    // 4. The result labels.
    results2Label_.setFont(results2Label_.getFont().withStyle(juce::Font::underlined));
    // 5. The children.
    addAndMakeVisible(results1Label_);
    addAndMakeVisible(results2Label_);
    addAndMakeVisible(searchField_);
    if (selectAllVisible_) addAndMakeVisible(selectAllButton_);
    addAndMakeVisible(prevButton_);
    addAndMakeVisible(nextButton_);
    addAndMakeVisible(doneButton_);
    // 6. The size.
    setSize(0, 26);
}

FindComponent::~FindComponent() {
    stopGuardingFocus();
    setFindMaster(nullptr);
    searchField_.getEditor().removeListener(this);
}

void FindComponent::setFindMaster(object *master) {
    if (findMaster_) object_free(findMaster_);
    findMaster_ = master ? weakptr_new(master) : nullptr;
}

object *FindComponent::getFindMaster() const {
    return findMaster_ ? static_cast<object *>(weakptr_get(findMaster_)) : nullptr;
}

void FindComponent::setSelectAllVisible(bool visible) {
    if (visible && !selectAllVisible_)
        addAndMakeVisible(selectAllButton_);
    else if (!visible && selectAllVisible_)
        removeChildComponent(&selectAllButton_);
    selectAllVisible_ = visible;
}

void FindComponent::activateFind(bool activate) {
    if (!activate) return;
    searchField_.getEditor().selectAll();
    searchField_.getEditor().grabKeyboardFocus();
    // Run from a menu, the window may take the keyboard back a moment later
    // for whatever had it when the menu opened; the field then reclaims it.
    activatedAt_ = juce::Time::getCurrentTime();
    lastPressAtActivation_ = lastPress();
    if (!guardingFocus_) {
        juce::Desktop::getInstance().addFocusChangeListener(this);
        guardingFocus_ = true;
    }
}

// The latest press of any pointer, in the pointers' own clock (event times,
// not comparable with the current time): a change tells of a new press.
juce::Time FindComponent::lastPress() {
    juce::Time latest;
    for (const juce::MouseInputSource &source : juce::Desktop::getInstance().getMouseSources())
        latest = std::max(latest, source.getLastMouseDownTime());
    return latest;
}

void FindComponent::stopGuardingFocus() {
    if (!guardingFocus_) return;
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    guardingFocus_ = false;
}

void FindComponent::globalFocusChanged(juce::Component *now) {
    juce::TextEditor &field = searchField_.getEditor();
    if (now == &field) return;
    // Only a window handing the keyboard back (it may do so more than once),
    // not the user: within a second of the activation, no press since, and
    // the focus gone to what the window last had.
    juce::ComponentPeer *peer = getPeer();
    const bool handedBack = now && isShowing() && peer && peer->getLastFocusedSubcomponent() == now &&
                            juce::Time::getCurrentTime() - activatedAt_ <= juce::RelativeTime::seconds(1.0) &&
                            lastPress() == lastPressAtActivation_;
    if (handedBack)
        field.grabKeyboardFocus();
    else
        stopGuardingFocus();
}

// A bar told of a loss has given the keyboard away on purpose (a press, a
// key, a call): a window handing it back tells the bar nothing.
void FindComponent::focusOfChildComponentChanged(FocusChangeType) {
    if (!hasKeyboardFocus(true)) stopGuardingFocus();
}

juce::String FindComponent::getFindText() { return searchField_.getEditor().getText(); }

void FindComponent::setFindText(const juce::String &text) { searchField_.setText(text, false); }

void FindComponent::setFindResult1Text(const juce::String &text) {
    results1Label_.setText(text, juce::dontSendNotification);
    resized();
}

void FindComponent::setFindResult2Text(const juce::String &text) {
    results2Label_.setText(text, juce::dontSendNotification);
    resized();
}

void FindComponent::setFindEnablement(bool enabled) {
    selectAllButton_.setEnabled(enabled);
    nextButton_.setEnabled(enabled);
    prevButton_.setEnabled(enabled);
}

void FindComponent::resized() {
    const int w = getWidth(), h = getHeight();
    const juce::Font font = app::system_font(14.0f, juce::Font::bold);
    for (UnderlinedButton *b : {&selectAllButton_, &prevButton_, &nextButton_}) {
        b->setFont(font, false, juce::Justification::centredLeft);
        b->setSize(6, h - 6);
        b->changeWidthToFitText();
    }
    doneButton_.setSize(13, 13);
    // The hidden Select All keeps its room.
    const int room = w - (selectAllButton_.getWidth() + nextButton_.getWidth() + prevButton_.getWidth() +
                          doneButton_.getWidth());
    const int fieldWidth = room > 792 ? 250 : std::max(100, (room - 40) / 3);
    searchField_.setSize(fieldWidth, h - 6);
    results1Label_.changeWidthToFitText(h - 6);
    results2Label_.changeWidthToFitText(h - 6);

    doneButton_.setTopLeftPosition(w - 5 - doneButton_.getWidth(),
                                   static_cast<int>(h / 2.0 - doneButton_.getHeight() / 2.0));
    searchField_.setTopLeftPosition(5, 3);
    selectAllButton_.setTopLeftPosition(fieldWidth + 10, 3);
    prevButton_.setTopLeftPosition(fieldWidth + selectAllButton_.getWidth() + 15, 3);
    nextButton_.setTopLeftPosition(fieldWidth + selectAllButton_.getWidth() + prevButton_.getWidth() + 20, 3);
    // In a narrow bar the labels give way rather than cover the buttons:
    // the second (a link, usually the longer) narrows first, then the first.
    // A narrowed label shortens its text to end where its room for the text
    // ends, clear of the label (or the Done button) on its right.
    const int labelsLeft = nextButton_.getRight() + 5;
    int overflow = labelsLeft - (w - 5 - results2Label_.getWidth() - results1Label_.getWidth());
    for (FindComponentLabel *label : {&results2Label_, &results1Label_}) {
        const int less = std::clamp(overflow, 0, label->getWidth());
        label->setSize(label->getWidth() - less, h - 6);
        label->setBorderSize(juce::BorderSize<int>(1, 5, 1, less > 0 ? std::max(5, h - 5) : 5));
        overflow -= less;
    }
    results2Label_.setTopLeftPosition(w - 5 - results2Label_.getWidth(), 2);
    results1Label_.setTopLeftPosition(results2Label_.getX() - results1Label_.getWidth(), 2);
}

void FindComponent::paint(juce::Graphics &g) {
    if (auto *look = dynamic_cast<app::QorLookAndFeel *>(&getLookAndFeel()))
        look->paintBarBackground(g, getWidth(), getHeight(), false, true);
}

// --- What the master hears -----------------------------------------------------------------

void FindComponent::tellMaster(const char *message) {
    // Looked up at each call: a master freed since it was set is not called.
    if (object *master = getFindMaster()) object_method(master, gensym(message));
}

void FindComponent::textEditorTextChanged(juce::TextEditor &) { tellMaster("findtextchanged"); }

void FindComponent::textEditorReturnKeyPressed(juce::TextEditor &) { tellMaster("findreturnkeypressed"); }

void FindComponent::textEditorEscapeKeyPressed(juce::TextEditor &) { tellMaster("finddoneclicked"); }

void FindComponent::buttonClicked(juce::Button *button) {
    if (button == &doneButton_)
        tellMaster("finddoneclicked");
    else if (button == &nextButton_)
        tellMaster("findnextclicked");
    else if (button == &prevButton_)
        tellMaster("findprevclicked");
    else if (button == &selectAllButton_)
        tellMaster("findselectallclicked");
}

void FindComponent::labelPressed(FindComponentLabel &label) {
    object *master = getFindMaster();
    if (!master) return;
    symbol *selector = gensym(&label == &results1Label_ ? "findresults1clicked" : "findresults2clicked");
    method fn = zgetfn(master, selector);
    if (!fn) return;
    // The label's bottom-left corner on the screen, for a menu under it.
    const juce::Rectangle<int> screen = label.getScreenBounds();
    using direct = void (*)(object *, double, double);
    reinterpret_cast<direct>(reinterpret_cast<void (*)()>(fn))(master, static_cast<double>(screen.getX()),
                                                                static_cast<double>(screen.getY() + screen.getHeight()));
}

}  // namespace qor::editor

