/*
 * Offers completions for the text being typed in a box's editor, in a temporary desktop window
 * that leaves the keyboard to the editor. A key press or a reported text change starts a pass in
 * tryToComplete, which asks the provider object what kind of token is at the caret, gathers names
 * or argument and attribute records, and ends by filling or closing the list. A chosen row goes
 * the other way: its flat index becomes a section and a row, and a name or attribute is written
 * into the editor. Changes the popup makes itself are counted, so that their reports are not
 * answered as typing. The section states, the remembered size and the winners are shared by all
 * popups.
 */
#include "editor/boxes/completion_popup.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "editor/boxes/box_component.h"
#include "editor/boxes/completion_ranking.h"
#include "editor/boxes/textfield_component.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/boxes/completion_text.h"
#include "qor/qor_eventcontext.h"

namespace qor::editor {

namespace {

symbol *S(const char *s) { return gensym(s); }

// Pixel sizes. An unsized window takes its height from the rows: seven rows give 20 * 7 + 20 =
// 160. The bottom border is the strip below the content where the done button sits.
constexpr int kRowHeight = 20;
constexpr int kBottomBorder = 20;
constexpr int kDescriptionHeight = 60;

// Open state of the four sections, for every popup.
bool g_sectionOpen[4] = {true, true, true, true};

// The provider's calls are events of kind 2, code 773.
struct provider_call {
    // The event lasts as long as the object, which is why each call stands in its own braces: the
    // event has ended before the answer is used or the editor is touched.
    explicit provider_call(object *provider) { eventcontext_begin(2, 773, 0, provider); }
    ~provider_call() { eventcontext_end(); }
};

// The fallback is the value handed to the lookup, so it stands if the lookup leaves it alone.
// Components are clamped to 0..1 before scaling, and the cast drops the fraction: 0.5 becomes 127.
juce::Colour theme(const char *name, juce::Colour fallback) {
    t_jrgba c{fallback.getFloatRed(), fallback.getFloatGreen(), fallback.getFloatBlue(), fallback.getFloatAlpha()};
    jcolor_getcolor(S(name), &c, nullptr);
    auto byte = [](double v) { return static_cast<juce::uint8>(std::clamp(v, 0.0, 1.0) * 255); };
    return juce::Colour(byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
}

std::string utf8(const juce::String &s) { return s.toStdString(); }

// Character index of a byte offset into a UTF-8 text.
int chars_at(const std::string &text, long bytes) {
    // Offsets outside the text are pulled to its ends. In "éa", which is 3 bytes, offset 2 gives
    // character 1.
    bytes = std::clamp<long>(bytes, 0, static_cast<long>(text.size()));
    return juce::String::fromUTF8(text.data(), static_cast<int>(bytes)).length();
}

// The inverse of chars_at, for handing the editor's caret to the provider, which counts in bytes.
// Character 1 of "éa" is byte 2; a negative index counts as 0.
long bytes_at(const juce::String &text, int chars) {
    return static_cast<long>(text.substring(0, std::max(0, chars)).getNumBytesAsUTF8());
}

// An empty prefix matches any name, so a bare "@" lists all the named attributes.
bool begins_nocase(const char *name, const juce::String &prefix) {
    return juce::String(juce::CharPointer_UTF8(name)).startsWithIgnoreCase(prefix);
}

// Both ways replace the whole text. For a plain editor the second argument asks for listeners to
// be told, and this popup is one of them; callers that must not have the change answered as typing
// set ownChangeCounter_ first.
void replace_editor_text(juce::TextEditor *e, const juce::String &text) {
    if (auto *t = dynamic_cast<TextfieldTextEditor *>(e))
        t->replaceAllText(text);
    else
        e->setText(text, true);
}

}  // namespace

// The list with, under it while arguments or attributes show, the
// description of the row chosen.
class AutoCompletionContentComp final : public juce::Component {
public:
    // The list box is only parented here, not owned. The popup drops this component before the
    // list wherever it drops both, so list_ never points to a box already gone.
    AutoCompletionContentComp(AutoCompletionComponent *popup, juce::ListBox *list) : popup_(popup), list_(list) {
        setWantsKeyboardFocus(false);
        setMouseClickGrabsKeyboardFocus(false);
        addAndMakeVisible(list_);
        description_.setJustificationType(juce::Justification::topLeft);
        description_.setBorderSize({5, 5, 5, 5});
        description_.setColour(juce::Label::backgroundColourId, theme("refbar_stripe2", juce::Colours::white));
        description_.setColour(juce::Label::textColourId, theme("toolbar_enabled_off", juce::Colours::black));
        description_.setFont(juce::Font(11.0f));
        // Added hidden, to match show_ starting as false; setShowDescription makes it visible.
        addChildComponent(description_);
    }
    void setShowDescription(bool on) {
        if (show_ == on) return;
        show_ = on;
        description_.setVisible(on);
        // Showing or hiding the label does not change this component's own size, so the layout has
        // to be redone by hand.
        resized();
    }
    bool getShowDescription() const { return show_; }
    void resized() override {
        if (!show_) {
            list_->setBounds(getLocalBounds());
            return;
        }
        // At a height of 140 the list takes 0 to 80 and the label starts at 81, 59 high. The pixel
        // row left at 80 shows the fill from paint() as a dividing line.
        list_->setBounds(0, 0, getWidth(), std::max(0, getHeight() - kDescriptionHeight));
        description_.setBounds(0, getHeight() - (kDescriptionHeight - 1), getWidth(), kDescriptionHeight - 1);
    }
    void paint(juce::Graphics &g) override {
        // The list box has a transparent background and is not opaque, so the ground behind its
        // rows has to be painted here.
        popup_->paintBackground(g, 0, 0, getWidth(), show_ ? std::max(0, getHeight() - kDescriptionHeight) : getHeight());
        if (show_) {
            g.setColour(theme("toolbar_background_active", juce::Colours::lightgrey));
            g.fillRect(0, getHeight() - kDescriptionHeight, getWidth(), kDescriptionHeight);
        }
    }
    juce::Label description_;

private:
    AutoCompletionComponent *popup_;
    juce::ListBox *list_;
    bool show_ = false;
};

// The content's size without the bottom border. Zero in either direction means that no size has
// been remembered yet.
juce::Point<int> AutoCompletionComponent::s_rememberedSize;

std::set<symbol *> &AutoCompletionComponent::winners() {
    static std::set<symbol *> set;
    return set;
}

void AutoCompletionComponent::readWinners() {
    static bool read = false;
    if (read) return;
    // Set before the attempt, so a missing or unreadable file is not looked for again by each new
    // popup; the set then stays empty.
    read = true;
    t_path folder = 0;
    if (path_sysnameinpath("interfaces", &folder) != 0) return;
    t_dictionary *d = nullptr;
    if (dictionary_read("winners.json", folder, &d) != 0 || !d) return;
    long n = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys(d, &n, &keys) == 0) {
        // Each key holds an inner dictionary whose "winners" entry lists symbols. An entry of
        // another shape is skipped and the rest are still read; the set absorbs a name listed
        // twice.
        for (long i = 0; i < n; ++i) {
            object *inner = nullptr;
            if (dictionary_getdictionary(d, keys[i], &inner) != 0 || !inner) continue;
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_getatoms(reinterpret_cast<t_dictionary *>(inner), S("winners"), &ac, &av) != 0) continue;
            for (long k = 0; k < ac; ++k)
                if (atom_gettype(av + k) == ATOM_SYM) winners().insert(atom_getsym(av + k));
        }
        dictionary_freekeys(d, n, keys);
    }
    object_free(d);
}

// The window is not put on the desktop here; placeWindow does that when there is first something
// to list. Watching the editor's position lets a move of it close the list.
AutoCompletionComponent::AutoCompletionComponent(BoxComponent *box, juce::TextEditor *editor, object *provider,
                                                 int verticalGap)
    : juce::ResizableWindow(juce::String(), juce::Colours::white, false),
      juce::ComponentMovementWatcher(editor),
      box_(box),
      editor_(editor),
      provider_(provider),
      verticalGap_(verticalGap),
      doneButton_("Done") {
    // An opaque window has to cover all its pixels, which is why paint() forces the theme colour's
    // alpha to 1.
    setOpaque(true);
    setResizable(true, true);
    setResizeLimits(250, 150, 5000, 5000);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    readWinners();
    // Read once per popup, so a changed preference takes effect with the next popup made.
    spaceAccepts_ = preferences_getlong("autocompletionspace") != 0;
    if (editor) editor->addListener(this);
    doneButton_.setWantsKeyboardFocus(false);
    doneButton_.setMouseClickGrabsKeyboardFocus(false);
    doneButton_.addListener(this);
    // Called on the base class to put the button on the window itself, beside the content
    // component; ResizableWindow's own children are meant to be set as its content.
    juce::Component::addAndMakeVisible(doneButton_);
    doneButton_.setBounds(7, getHeight() - 15, 12, 12);
}

// The listeners go first, so that neither the editor nor the button can call back into a popup
// half taken down. The content is detached from the window before it is destroyed, and the list
// goes after the content that points to it.
AutoCompletionComponent::~AutoCompletionComponent() {
    if (editor_) editor_->removeListener(this);
    doneButton_.removeListener(this);
    clearContentComponent();
    content_.reset();
    list_.reset();
    freeRecords();
}

void AutoCompletionComponent::paint(juce::Graphics &g) {
    g.fillAll(theme("toolbar_background_active", juce::Colour(0xffe8e8e8)).withAlpha(1.0f));
}

// The window must take no key presses: typing goes on in the editor while the list is open.
int AutoCompletionComponent::getDesktopWindowStyleFlags() const {
    return juce::ResizableWindow::getDesktopWindowStyleFlags() | juce::ComponentPeer::windowIsTemporary |
           juce::ComponentPeer::windowIgnoresKeyPresses;
}

void AutoCompletionComponent::resized() {
    juce::ResizableWindow::resized();
    doneButton_.setBounds(7, getHeight() - 15, 12, 12);
    doneButton_.toFront(false);
    // Only a size given from outside, such as by dragging an edge, is remembered; sizingItself_
    // marks the popup's own resizing. The content's size is stored, and updateSize adds the border
    // back.
    if (!sizingItself_ && isOnDesktop() && list_) {
        if (auto *c = getContentComponent()) s_rememberedSize = {c->getWidth(), c->getHeight()};
    }
}

// The match indexes point into attrs_, so they are cleared together with it. The counts go to 0
// with the pointers, so loops over freed records run no times.
void AutoCompletionComponent::freeRecords() {
    if (attrs_) sysmem_freeptr(attrs_);
    if (args_) sysmem_freeptr(args_);
    attrs_ = nullptr;
    args_ = nullptr;
    attrCount_ = argCount_ = 0;
    matchedAttrIndex_.clear();
    matchedAttrs_ = 0;
}

// --- Completion passes ---------------------------------------------------------------------------

void AutoCompletionComponent::tryToComplete(bool autoFillAsked) {
    // Only the pass that follows a text change may reuse the key press's answer. The flag is
    // cleared at once, so one answer serves one pass at most.
    const bool reuseKeyPass = autoFillAsked && keyPassAnswered_;
    keyPassAnswered_ = false;
    if (!editor_) return;
    // Replacing the editor's text or calling the provider can run code that deletes this popup or
    // its editor. After each such call both are tested before a member is used.
    juce::WeakReference<AutoCompletionComponent> self(this);
    juce::String text = editor_->getText();
    if (text.isEmpty()) {
        closeList();
        return;
    }
    const int previousMode = mode_;
    // Leading blanks are taken out of the editor itself, with the caret or selection shifted to
    // match: "  cy" with the caret at 4 becomes "cy" with the caret at 2. While deleting, the text
    // is left as it is.
    if (!deleting_ && juce::CharacterFunctions::isWhitespace(text[0])) {
        const juce::String trimmed = text.trimStart();
        const int removed = text.length() - trimmed.length();
        const int caret = editor_->getCaretPosition();
        const juce::Range<int> sel = editor_->getHighlightedRegion();
        replace_editor_text(editor_, trimmed);
        if (!self || !editor_) return;
        if (!sel.isEmpty()) {
            const int start = std::max(0, sel.getStart() - removed);
            editor_->setHighlightedRegion({start, std::max(start, sel.getEnd() - removed)});
        } else {
            editor_->setCaretPosition(std::max(0, caret - removed));
        }
        text = trimmed;
        if (text.isEmpty()) {
            closeList();
            return;
        }
    }
    const std::string t = utf8(text);
    long start = 0;
    long mode = 0;
    {
        provider_call call(provider_);
        // The provider gets the whole text and the caret in bytes. It returns the mode as the
        // pointer-sized result and writes the token's first byte into start.
        mode = reinterpret_cast<long>(object_method(provider_, S("tokenmode"), const_cast<char *>(t.c_str()),
                                                    reinterpret_cast<void *>(bytes_at(text, editor_->getCaretPosition())),
                                                    &start));
    }
    if (!self || !editor_) return;
    // The mode is used to choose sections, so an answer outside 0..2 is clamped. A start beyond
    // the text is clamped as well and leaves an empty token, which closes the list.
    mode_ = std::clamp<int>(static_cast<int>(mode), 0, 2);
    std::string token = t.substr(std::min<std::size_t>(static_cast<std::size_t>(std::max(0L, start)), t.size()));
    if (mode_ != previousMode) {
        // When the name filled in did not begin with what was typed, as with one found by its
        // description, the text after the caret belongs to the name too. The caret goes to the end
        // and the whole text becomes the token.
        if (previousMode == NameMode && nameNotPrefix_) {
            editor_->moveCaretToEnd();
            token = utf8(editor_->getText());
        }
        if (list_) list_->listBox.deselectAllRows();
        setDescriptionText({});
    }
    setDescriptionShown(mode_ != NameMode);
    filterText_ = juce::String(juce::CharPointer_UTF8(token.c_str()));
    if (token.empty()) {
        closeList();
        return;
    }
    // Arguments and attributes never fill in by themselves, so autoFillAsked ends here; the
    // previous mode is passed on to tell whether the sections must be opened anew.
    if (mode_ == AttributeMode || mode_ == ArgumentMode) {
        argumentCompletion(previousMode, reuseKeyPass);
        return;
    }
    nameCompletion(reuseKeyPass);
    if (!self || !autoFillAsked) return;
    const int row = autoFill();
    if (!self) return;
    if (row >= 0)
        selectFlatRow(row);
    else
        nameNotPrefix_ = false;
}

// Fills names and kinds in parallel: kinds[i] belongs to names[i], also after ranking. The
// provider's arrays and its history table are released here, once the symbols have been copied
// out.
void AutoCompletionComponent::query(const std::string &word, long type, std::vector<symbol *> &names,
                                    std::vector<symbol *> &kinds) {
    long count = 0, rank = 0;
    symbol **n = nullptr, **k = nullptr;
    t_hashtab *history = nullptr;
    {
        provider_call call(provider_);
        object_method(provider_, S("autocompletion_query"), const_cast<char *>(word.c_str()),
                      reinterpret_cast<void *>(type), &count, &n, &k, &history, &rank);
    }
    names.clear();
    kinds.clear();
    if (n && k && count > 0) {
        // A nonzero rank means that the answer is still unordered and completion_rank puts it in
        // order, which may also shorten it; otherwise the provider's own order stands.
        if (rank) {
            long lost = 0;
            names = completion_rank(std::vector<symbol *>(n, n + count), word.c_str(), history, winners(), &lost);
            if (lost) object_post(nullptr, "we lost %ld entries along the way\n", lost);
            // The ranked names' kinds; a table of them only when they differ
            // (the names of one kind, as nearly always, need none).
            if (std::all_of(k, k + count, [&](symbol *kind) { return kind == k[0]; })) {
                kinds.assign(names.size(), k[0]);
            } else {
                std::unordered_map<symbol *, symbol *> kindOf;
                kindOf.reserve(static_cast<std::size_t>(count));
                // A name that comes twice with different kinds keeps the later kind for both.
                for (long i = 0; i < count; ++i) kindOf[n[i]] = k[i];
                for (symbol *s : names) kinds.push_back(kindOf[s]);
            }
        } else {
            names.assign(n, n + count);
            kinds.assign(k, k + count);
        }
    }
    if (n) sysmem_freeptr(n);
    if (k) sysmem_freeptr(k);
    if (history) object_free(history);
}

bool AutoCompletionComponent::answeredByKeyPass(bool reuseKeyPass) {
    // Compared before anything is recorded, so a key pass cannot match itself. Both the mode and
    // the text must agree, since the same text may be completed differently in another mode.
    const bool answered = reuseKeyPass && keyPassMode_ == mode_ && keyPassText_ == filterText_;
    if (inKeyPass_) {
        keyPassAnswered_ = true;
        keyPassText_ = filterText_;
        keyPassMode_ = mode_;
    }
    return answered;
}

void AutoCompletionComponent::nameCompletion(bool reuseKeyPass) {
    const std::string text = utf8(filterText_);
    // Only the first word is looked up: "cycle~ 440" asks for "cycle~". Without a space, find
    // gives npos and the whole text is taken.
    const std::string word = text.substr(0, text.find(' '));
    // A typed key is answered twice: as it is pressed, then as the editor
    // reports the text it changed. The second pass takes the first one's
    // names when the text is still the one they answered; any other pass
    // asks again.
    if (!answeredByKeyPass(reuseKeyPass)) {
        query(word, 0, textNames_, textKinds_);
        // Characters are counted here, not bytes: "éa" is 3 bytes but 2 characters, and so asks
        // with type 1. From three characters on the type is 2.
        query(word, juce::String(juce::CharPointer_UTF8(word.c_str())).length() < 3 ? 1 : 2, descNames_, descKinds_);
    }
    fillList(filterText_, !textNames_.empty() || !descNames_.empty());
}

// Completes the typed word with the first name and returns the row to select, or -1 when there is
// none. With "cyc" typed and "cycle~" first, the caret was at 3 and three characters are added, so
// 3 to 6 is highlighted and the next key typed replaces "le~".
int AutoCompletionComponent::autoFill() {
    if (mode_ != NameMode || !list_ || textNames_.empty() || !editor_) return -1;
    symbol *first = textNames_.front();
    const std::string text = utf8(filterText_);
    const std::string word = text.substr(0, text.find(' '));
    // The word is already as long as the name, so there is nothing to add, but the first row is
    // still to be selected.
    if (std::strlen(first->name) <= word.size()) return 0;
    const int oldCaret = editor_->getCaretPosition();
    const int oldLength = editor_->getTotalNumChars();
    juce::WeakReference<AutoCompletionComponent> self(this);
    const long changed = fillInName(first, false, false);
    if (!self || !editor_) return -1;
    // A negative result means that the text did not change. No highlight is set then, and
    // autoFilled_ keeps its value.
    if (changed >= 0) {
        const int added = editor_->getTotalNumChars() - oldLength;
        editor_->setHighlightedRegion({oldCaret, oldCaret + std::max(0, added)});
        autoFilled_ = true;
    }
    return 0;
}

// Has the provider write the name into the text and puts the result in the editor. Returns where
// the earlier selection began if the text changed, and -1 if it did not or if the call could not
// be made.
long AutoCompletionComponent::fillInName(symbol *name, bool selectNewEnd, bool wholeName) {
    if (!editor_ || !name) return -1;
    const juce::Range<int> remembered = editor_->getHighlightedRegion();
    const std::string filter = utf8(filterText_);
    const juce::String word = juce::String(juce::CharPointer_UTF8(filter.substr(0, filter.find(' ')).c_str()));
    const juce::String n(juce::CharPointer_UTF8(name->name));
    // Remembered for tryToComplete: "noise~" chosen while "rand" is typed does not begin with the
    // typed word, so the flag is set; "random" would leave it clear.
    nameNotPrefix_ = !wholeName && !n.substring(0, word.length()).equalsIgnoreCase(word);
    const juce::String current = editor_->getText();
    const std::string cur = utf8(current);
    char *newText = nullptr;
    long selStart = 0, selEnd = 0;
    {
        provider_call call(provider_);
        object_method(provider_, S("replacenametext"), name->name, const_cast<char *>(cur.c_str()),
                      reinterpret_cast<void *>(bytes_at(current, editor_->getCaretPosition())), &newText, &selStart,
                      &selEnd);
    }
    if (!newText) return -1;
    const std::string made = newText;
    sysmem_freeptr(newText);
    long result = -1;
    juce::WeakReference<AutoCompletionComponent> self(this);
    // The counter is raised only for a real change. Left raised without one, it would swallow the
    // report of the next key typed.
    if (made != cur) {
        ownChangeCounter_ = 1;
        // With no expected text, the next report counts as the popup's own whatever it holds, and
        // resets the counter.
        expectedText_ = {};
        result = remembered.getStart();
        replace_editor_text(editor_, juce::String(juce::CharPointer_UTF8(made.c_str())));
        if (!self || !editor_) return -1;
    }
    // The provider's selection is in bytes of the new text, so it is converted against that text,
    // and its end is kept from falling before its start.
    const int s = chars_at(made, selStart), e = std::max(s, chars_at(made, selEnd));
    if (selectNewEnd)
        editor_->setHighlightedRegion({s, e});
    else
        editor_->setHighlightedRegion({remembered.getStart(), std::max(remembered.getStart(), e)});
    return result;
}

// --- Arguments and attributes ---------------------------------------------------------------------

void AutoCompletionComponent::getNameInfo(const std::string &className) {
    // The records are kept while the class stays the same, so typing further arguments does not
    // ask again. closeList clears the name, and the next pass then fetches them anew.
    if (className == informationName_) return;
    freeRecords();
    symbol *cls = S(className.c_str());
    {
        provider_call call(provider_);
        object_method(provider_, S("getargumentinfo"), cls, &argCount_, &args_);
        object_method(provider_, S("getattributeinfo"), cls, &attrCount_, &attrs_);
    }
    // A count without an array is treated as none, so that later loops cannot index a null
    // pointer.
    if (!args_) argCount_ = 0;
    if (!attrs_) attrCount_ = 0;
    informationName_ = className;
    hasInformation_ = argCount_ != 0 || attrCount_ != 0;
}

void AutoCompletionComponent::argumentCompletion(int previousMode, bool reuseKeyPass) {
    // As for names: when the pass made as the key was pressed answered this
    // word in this mode, its records, matches and list stand, and the text
    // pass only gives again the description it cleared. (Each pass of an
    // argument typed after a class without records asked the provider for
    // them anew, the closed list having forgotten whose they were.)
    const bool answered = answeredByKeyPass(reuseKeyPass);
    if (!answered) {
        const std::string text = utf8(filterText_);
        getNameInfo(text.substr(0, text.find(' ')));
        attributePrefix_ = {};
        if (mode_ == AttributeMode) {
            // The last "@" counts: "cycle~ @phase 0.5 @fr" gives the prefix "fr", while "cycle~
            // @phase 0.5" gives "phase", the value being cut off at the space.
            const std::size_t at = text.rfind('@');
            std::string p = at == std::string::npos ? std::string() : text.substr(at + 1);
            p = p.substr(0, p.find(' '));
            attributePrefix_ = juce::String(juce::CharPointer_UTF8(p.c_str()));
        }
        // Holds indexes into attrs_, not copies, and must be rebuilt whenever the records or the
        // prefix change. In argument mode the prefix is empty, so all the named attributes are
        // listed.
        matchedAttrIndex_.clear();
        for (long i = 0; i < attrCount_; ++i)
            if (attrs_[i].name && begins_nocase(attrs_[i].name->name, attributePrefix_))
                matchedAttrIndex_.push_back(static_cast<int>(i));
        matchedAttrs_ = static_cast<int>(matchedAttrIndex_.size());
    }
    // With a single attribute left there is no doubt which one is meant, so its description shows
    // without a row being selected.
    if (mode_ == AttributeMode && matchedAttrs_ == 1) {
        const t_completion_attribute &a = attrs_[matchedAttrIndex_[0]];
        setDescriptionText(a.description ? juce::String(juce::CharPointer_UTF8(a.description)) : juce::String());
    }
    if (answered) return;
    // Set only when the mode changes: a section the user opens or closes while typing on in the
    // same mode stays that way.
    if (mode_ != previousMode) {
        g_sectionOpen[Arguments] = mode_ == ArgumentMode;
        g_sectionOpen[Attributes] = mode_ == AttributeMode;
    }
    fillList(filterText_, hasInformation_);
    // The list is tested again because fillList closes it when the class has no records.
    if (list_ && mode_ != NameMode) list_->scrollToSectionHeader(getSectionAtIndex(0));
}

void AutoCompletionComponent::acceptArgumentOrAttribute(int section, int index) {
    if (section == Attributes) {
        if (index < 0 || index >= matchedAttrs_) return;
        const t_completion_attribute &a = attrs_[matchedAttrIndex_[static_cast<std::size_t>(index)]];
        const juce::String insert = "@" + juce::String(juce::CharPointer_UTF8(a.name->name));
        // Copied before the editor changes, since a later pass may free the records that a refers
        // to.
        const juce::String description = a.description ? juce::String(juce::CharPointer_UTF8(a.description)) : "";
        juce::WeakReference<AutoCompletionComponent> self(this);
        if (mode_ == NameMode)
            fillInName(S(insert.toRawUTF8()), false, false);
        else
            insertAttribute(insert);
        if (self) setDescriptionText(description);
        return;
    }
    // Choosing an argument only shows its description; an argument is a value to type, so the text
    // stays as it is.
    if (section == Arguments && index >= 0 && index < argCount_) {
        const t_completion_argument &a = args_[index];
        setDescriptionText(a.description ? juce::String(juce::CharPointer_UTF8(a.description)) : juce::String());
    }
}

void AutoCompletionComponent::insertAttribute(const juce::String &insert) {
    if (!editor_) return;
    long caret = 0;
    const std::string made = qor::patcher::completion_insertattribute(utf8(editor_->getText()), utf8(insert), &caret);
    const juce::String newText(juce::CharPointer_UTF8(made.c_str()));
    // One change of the editor's text reports back.
    ownChangeCounter_ = 1;
    // Unlike a filled-in name, an attribute states the text it expects, and only a report with
    // exactly this text lowers the counter.
    expectedText_ = newText;
    juce::WeakReference<AutoCompletionComponent> self(this);
    // True only while the text is being replaced, which is when notifyAttributeCount may correct
    // the number of reports to expect.
    attributeInsert_ = true;
    replace_editor_text(editor_, newText);
    if (!self) return;
    attributeInsert_ = false;
    if (editor_) editor_->setCaretPosition(chars_at(made, caret));
}

// Ignored outside an attribute's insertion, so a count that comes late cannot make the popup
// ignore typing.
void AutoCompletionComponent::notifyAttributeCount(int count) {
    if (attributeInsert_) ownChangeCounter_ = count;
}

// --- The list and the window ----------------------------------------------------------------------

namespace {
// The opaque section handles the list passes back.
char g_sectionTags[4];
}  // namespace

// Each section's handle is the address of its own tag: distinct, never null and the same for all
// popups. Null is left to mean "no section".
void *AutoCompletionComponent::sectionHandle(int section) {
    return section >= 0 && section < 4 ? &g_sectionTags[section] : nullptr;
}

// A null or foreign handle gives -1, which the section methods taking a number treat as a section
// with no rows and not open.
int AutoCompletionComponent::sectionNumber(void *handle) {
    const char *h = static_cast<const char *>(handle);
    return h >= g_sectionTags && h < g_sectionTags + 4 ? static_cast<int>(h - g_sectionTags) : -1;
}

int AutoCompletionComponent::getNumSections() const {
    if (mode_ != NameMode) return 2;
    // A "message" provider has names only, so the descriptions section is left out for it.
    return object_classname(provider_) == S("message") ? 1 : 2;
}

int AutoCompletionComponent::sectionAt(int index) const {
    if (mode_ != NameMode) return index == 0 ? Arguments : Attributes;
    return index == 0 ? TextCompletion : DescriptionsTags;
}

// Names show without headers, so the first name can itself be flat row 0, the row that autoFill
// asks to have selected.
bool AutoCompletionComponent::isSectionHeaderVisible(int) const { return mode_ != NameMode; }

bool AutoCompletionComponent::isSectionOpen(int section) const {
    return section >= 0 && section < 4 && g_sectionOpen[section];
}

int AutoCompletionComponent::getNumRowsForSection(int section) const {
    switch (section) {
    case TextCompletion:
        return static_cast<int>(textNames_.size());
    case DescriptionsTags:
        return static_cast<int>(descNames_.size());
    case Arguments:
        return static_cast<int>(argCount_);
    case Attributes:
        return matchedAttrs_;
    default:
        return 0;
    }
}

juce::String AutoCompletionComponent::getSectionHeaderName(int section) const {
    switch (section) {
    case TextCompletion:
        return juce::String::fromUTF8(str_tr("Text Completion"));
    case DescriptionsTags:
        return juce::String::fromUTF8(str_tr("Descriptions and Tags"));
    default:
        break;
    }
    juce::String h;
    if (hasInformation_) h << juce::String(juce::CharPointer_UTF8(informationName_.c_str())) << " ";
    // The header counts all of the class's attributes while the section lists only the matching
    // ones: it may say "(12)" above three rows.
    const long count = section == Arguments ? argCount_ : attrCount_;
    h << juce::String::fromUTF8(str_tr(section == Arguments ? "Arguments" : "Attributes"));
    if (count != 0) h << " (" << juce::String(static_cast<juce::int64>(count)) << ")";
    return h;
}

// Turns a row of the list box into section and row: {-1, -1} stands for no such row, and a row of
// -1 with a valid section is that section's header. acceptSelectedRow ignores both.
AutoCompletionComponent::FlatRow AutoCompletionComponent::rowAt(int index) const {
    const auto at = qor::editor::lists::locate_row(const_cast<AutoCompletionComponent *>(this), index);
    if (!at.section) return {-1, -1};
    return {sectionNumber(at.section), at.header ? -1 : at.row};
}

std::vector<AutoCompletionComponent::FlatRow> AutoCompletionComponent::flatRows() const {
    auto *self = const_cast<AutoCompletionComponent *>(this);
    const int n = qor::editor::lists::sectioned_row_count(*self);
    std::vector<FlatRow> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) rows.push_back(rowAt(i));
    return rows;
}

// Goes through the list model's own method, so a name asked for here also has its look put in the
// cache.
void AutoCompletionComponent::getSectionItem(int section, int row, juce::String &text, juce::String &detail) const {
    juce::Image icon;
    const_cast<AutoCompletionComponent *>(this)->getSectionItem(sectionHandle(section), row, icon, nullptr, text,
                                                                detail);
}

// --- The list's model -----------------------------------------------------------------------------

int AutoCompletionComponent::getNumSections() { return std::as_const(*this).getNumSections(); }

void *AutoCompletionComponent::getSectionAtIndex(int index) { return sectionHandle(sectionAt(index)); }

bool AutoCompletionComponent::isSectionOpen(void *section) { return std::as_const(*this).isSectionOpen(sectionNumber(section)); }

// The state is shared, so opening or closing a section here holds for the other popups too.
void AutoCompletionComponent::sectionSetOpen(void *section, bool open) {
    const int s = sectionNumber(section);
    if (s >= 0) g_sectionOpen[s] = open;
}

bool AutoCompletionComponent::isSectionHeaderVisible(void *section) {
    return std::as_const(*this).isSectionHeaderVisible(sectionNumber(section));
}

int AutoCompletionComponent::getNumRowsForSection(void *section) {
    return std::as_const(*this).getNumRowsForSection(sectionNumber(section));
}

juce::String AutoCompletionComponent::getSectionHeaderName(void *section) {
    return std::as_const(*this).getSectionHeaderName(sectionNumber(section));
}

// Puts filterText_ back as the editor's whole text. It counts as the popup's own change, so no new
// pass is started.
void AutoCompletionComponent::topWasSelected() {
    if (!editor_) return;
    ownChangeCounter_ = 1;
    expectedText_ = {};
    replace_editor_text(editor_, filterText_);
}

void AutoCompletionComponent::getSectionItem(void *handle, int row, juce::Image &icon, juce::Image *, juce::String &text,
                                             juce::String &detail) {
    icon = {};
    text = {};
    detail = {};
    const int section = sectionNumber(handle);
    auto u = [](const char *s) { return juce::String(juce::CharPointer_UTF8(s ? s : "")); };
    if (section == TextCompletion || section == DescriptionsTags) {
        const auto &names = section == TextCompletion ? textNames_ : descNames_;
        const auto &kinds = section == TextCompletion ? textKinds_ : descKinds_;
        if (row < 0 || row >= static_cast<int>(names.size())) return;
        symbol *name = names[static_cast<std::size_t>(row)];
        text = u(name->name);
        symbol *kind = kinds[static_cast<std::size_t>(row)];
        // The list asks for a row's look each time it paints it, so the provider's answer is kept
        // per name and kind; the same name under another kind has its own entry.
        auto found = looks_.find({name, kind});
        if (found == looks_.end()) {
            const char *digest = nullptr;
            t_jsurface *surface = nullptr;
            {
                provider_call call(provider_);
                object_method(provider_, S("getnametextandicon"), name, kind, &digest, &surface);
            }
            RowLook look;
            if (digest && *digest) look.detail = "- " + u(digest);
            if (surface) {
                // The copy gives the icon its own pixels, since the surface is destroyed on the
                // next line.
                look.icon = jgraphics_image_from_surface(surface).createCopy();
                jgraphics_surface_destroy(surface);
            }
            found = looks_.emplace(std::make_pair(name, kind), look).first;
        }
        icon = found->second.icon;
        detail = found->second.detail;
        return;
    }
    if (section == Arguments) {
        if (row < 0 || row >= argCount_) return;
        const t_completion_argument &a = args_[row];
        text = u(a.name ? a.name->name : "");
        // An optional argument reads "(float)", one that must be given "(float, required)".
        // Without a type the detail stays empty.
        if (a.type && *a.type)
            detail = a.optional ? "(" + u(a.type) + ")" : "(" + u(a.type) + ", " + u(str_tr("required")) + ")";
        return;
    }
    if (section != Attributes || row < 0 || row >= matchedAttrs_) return;
    const t_completion_attribute &a = attrs_[matchedAttrIndex_[static_cast<std::size_t>(row)]];
    text = "@" + u(a.name ? a.name->name : "");
    if (a.type && *a.type) {
        // Sizes from 2 up are written as a plural: type "float", size 4 and default "0. 0. 0. 1."
        // read "(4 floats: 0. 0. 0. 1.)".
        juce::String type = a.size >= 2 ? juce::String(a.size) + " " + u(a.type) + "s" : u(a.type);
        if (a.default_value && *a.default_value) type << ": " << u(a.default_value);
        juce::String tail;
        // "TEXT_HERE" is a placeholder for a digest not written yet, so it is not shown.
        if (a.digest && *a.digest && std::strcmp(a.digest, "TEXT_HERE") != 0) tail = " - " + u(a.digest);
        detail = "(" + type + ")" + tail;
    }
}

juce::Colour AutoCompletionComponent::getSectionItemTextColour(void *, int, bool) {
    return theme("toolbar_enabled_off", juce::Colours::black);
}

juce::Colour AutoCompletionComponent::getSectionItemBackgroundColour(void *section, int row, bool selected) {
    // Rows are filled over the list's background, which a translucent theme
    // colour would let through: the fill is made opaque over it.
    const juce::Colour ground = theme("inspector_background", juce::Colours::white).withAlpha(1.0f);
    if (selected) return ground.overlaidWith(theme("inspector_selectedrow", juce::Colour(0xffb0c8f0)));
    // The stripes follow the row's place in the whole list, headers included, so they do not start
    // over with each section.
    int index = 0;
    if (list_) list_->sectionAndRowToRow(section, row, index);
    return ground.overlaidWith(index % 2 == 0 ? theme("refbar_stripe2", juce::Colour(0xfff4f4f4))
                                              : theme("inspector_background", juce::Colours::white));
}

bool AutoCompletionComponent::paintSectionHeader(void *section, juce::Graphics &g, int width, int height, bool) {
    g.fillAll(theme("inspector_header_background", juce::Colour(0xffdddddd)).withAlpha(1.0f));
    g.setColour(theme("inspector_headerline", juce::Colours::grey));
    g.fillRect(0, 0, width, 1);
    const juce::Colour ink = theme("qorwindow_posttext", juce::Colours::black);
    const bool open = isSectionOpen(section);
    juce::Path triangle;
    const float cy = static_cast<float>(height) / 2.0f;
    // An open section's triangle points down, a closed one's points right.
    if (open)
        triangle.addTriangle(7.0f, cy - 3.0f, 15.0f, cy - 3.0f, 11.0f, cy + 3.0f);
    else
        triangle.addTriangle(8.0f, cy - 4.0f, 14.0f, cy, 8.0f, cy + 4.0f);
    g.setColour(ink);
    g.fillPath(triangle);
    g.setFont(getSectionHeaderFont(section));
    const juce::String name = getSectionHeaderName(section);
    g.drawText(name, 23, 0, width - 23, height, juce::Justification::centredLeft, true);
    if (open && sectionShowsMoreOrLess(section)) {
        const juce::String more = getSectionHeaderShowMoreText(section);
        const juce::Font font = g.getCurrentFont();
        const int w = font.getStringWidth(more);
        // The text on the right is drawn only if it stays clear of the name. With a width of 300,
        // a name 150 wide and a text 40 wide, 178 is less than 255 and it is drawn.
        if (23 + font.getStringWidth(name) + 5 < width - 5 - w)
            g.drawText(more, width - 5 - w, 0, w, height, juce::Justification::centredLeft, false);
    }
    return true;
}

void AutoCompletionComponent::paintBackground(juce::Graphics &g, int x, int y, int width, int height) {
    g.setColour(theme("inspector_background", juce::Colours::white).withAlpha(1.0f));
    g.fillRect(x, y, width, height);
}

// Selects the row and then accepts it, the same path as the arrow keys take, so a click leaves the
// list open.
void AutoCompletionComponent::sectionItemClicked(void *section, int row, const juce::MouseEvent &) {
    int index = 0;
    if (!list_) return;
    list_->sectionAndRowToRow(section, row, index);
    selectFlatRow(index);
    acceptSelectedRow();
}

// Takes the name and closes the list. The caret then goes behind the highlighted part, so that the
// next key adds to the name instead of replacing it.
void AutoCompletionComponent::sectionItemDoubleClicked(void *handle, int row, const juce::MouseEvent &) {
    if (mode_ != NameMode) return;
    const int section = sectionNumber(handle);
    const auto &names = section == TextCompletion ? textNames_ : descNames_;
    if (row < 0 || row >= static_cast<int>(names.size())) return;
    juce::WeakReference<AutoCompletionComponent> self(this);
    fillInName(names[static_cast<std::size_t>(row)], false, false);
    if (!self) return;
    closeList();
    if (editor_ && !editor_->getHighlightedRegion().isEmpty() && autoFilled_)
        editor_->setCaretPosition(editor_->getHighlightedRegion().getEnd());
}

void AutoCompletionComponent::selectFlatRow(int index) {
    if (!list_) return;
    // The box has to know the current number of rows first, or a row just added could not be
    // selected.
    list_->listBox.updateContent();
    list_->listBox.selectRow(index, false, true);
    list_->listBox.scrollToEnsureRowIsOnscreen(index);
}

void AutoCompletionComponent::acceptSelectedRow() {
    if (!list_ || !editor_) return;
    const int index = list_->listBox.getSelectedRow();
    if (index < 0) return;
    const FlatRow r = rowAt(index);
    if (r.section < 0 || r.row < 0) return;
    // The event context is cleared while the choice is carried out and put back after it. There
    // must be no return in between; the last line uses only a local, so it holds even if the popup
    // was deleted.
    t_eventcontext *saved = eventcontext_set(nullptr);
    if (mode_ != NameMode) {
        acceptArgumentOrAttribute(r.section, r.row);
    } else {
        const auto &names = r.section == TextCompletion ? textNames_ : descNames_;
        if (r.row < static_cast<int>(names.size())) {
            // Name and kind are taken before fillInName, after which the popup and its vectors may
            // no longer exist.
            symbol *name = names[static_cast<std::size_t>(r.row)];
            symbol *kind = kindOf(r.section, name);
            autoFilled_ = true;
            juce::WeakReference<AutoCompletionComponent> self(this);
            fillInName(name, false, false);
            if (self) setDescriptionText(providerDescription(name, kind));
        }
    }
    eventcontext_set(saved);
}

// Gives the kind of the first entry with this name, and "object" if the section does not have it.
symbol *AutoCompletionComponent::kindOf(int section, symbol *name) const {
    const auto &names = section == TextCompletion ? textNames_ : descNames_;
    const auto &kinds = section == TextCompletion ? textKinds_ : descKinds_;
    for (std::size_t i = 0; i < names.size() && i < kinds.size(); ++i)
        if (names[i] == name) return kinds[i];
    return S("object");
}

juce::String AutoCompletionComponent::providerDescription(symbol *name, symbol *kind) {
    const char *text = nullptr;
    {
        provider_call call(provider_);
        object_method(provider_, S("getdescription"), name, kind, &text);
    }
    return juce::String(juce::CharPointer_UTF8(text ? text : ""));
}

void AutoCompletionComponent::setDescriptionShown(bool shown) {
    if (content_) content_->setShowDescription(shown);
    // Kept apart from the content, which exists only while the list is open; fillList hands the
    // state to each content it makes.
    descriptionShown_ = shown;
}

bool AutoCompletionComponent::getDescriptionShown() const { return descriptionShown_; }

void AutoCompletionComponent::setDescriptionText(const juce::String &text) {
    // While the description is hidden, as it is for names, a new text is dropped and not kept for
    // later.
    if (!descriptionShown_) return;
    descriptionText_ = text;
    if (content_) {
        content_->description_.setText(text, juce::dontSendNotification);
        content_->repaint();
    }
}

juce::String AutoCompletionComponent::getDescriptionText() const { return descriptionText_; }

// Shows the current results, or closes the list if show is false. The list and its content are
// made on first need and live until closeList.
void AutoCompletionComponent::fillList(const juce::String &text, bool show) {
    if (!show) {
        closeList();
        return;
    }
    if (!list_) {
        list_ = std::make_unique<HierarchicalListBox>(juce::String(), this);
        juce::ListBox &box = list_->listBox;
        box.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        box.setOpaque(false);
        box.setWantsKeyboardFocus(false);
        box.setMouseClickGrabsKeyboardFocus(false);
        box.getViewport()->setScrollBarsShown(true, false);
        content_ = std::make_unique<AutoCompletionContentComp>(this, &box);
        content_->setShowDescription(descriptionShown_);
        // Setting the content can lead to resized(), which must not take the size it finds for one
        // the user chose.
        sizingItself_ = true;
        // content_ keeps the ownership, so clearContentComponent only detaches it and the popup
        // destroys it itself.
        setContentNonOwned(content_.get(), false);
        sizingItself_ = false;
    }
    if (!isOnDesktop()) placeWindow();
    filterText_ = text;
    list_->listBox.updateContent();
    // What the rows and headers show; the list is painted again only when
    // it changed (an argument typed leaves the list as it was).
    const bool same = shown_.made && shown_.mode == mode_ && shown_.text == textNames_ && shown_.desc == descNames_ &&
                      shown_.information == informationName_ && shown_.hasInformation == hasInformation_ &&
                      shown_.args == argCount_ && shown_.attrs == attrCount_ && shown_.matched == matchedAttrIndex_ &&
                      std::equal(std::begin(g_sectionOpen), std::end(g_sectionOpen), std::begin(shown_.open));
    if (!same) {
        shown_ = {true, mode_, textNames_, descNames_, informationName_, hasInformation_, argCount_, attrCount_,
                  matchedAttrIndex_, {}};
        // The section states are a plain array and cannot be given in the initializer above, so
        // they are copied separately.
        std::copy(std::begin(g_sectionOpen), std::end(g_sectionOpen), std::begin(shown_.open));
        list_->listBox.repaint();
    }
    if (mode_ != NameMode) list_->scrollToSectionHeader(getSectionAtIndex(0));
    updateSize();
}

void AutoCompletionComponent::updateSize() {
    sizingItself_ = true;
    if (s_rememberedSize.x > 0 && s_rememberedSize.y > 0) {
        setSize(s_rememberedSize.x, s_rememberedSize.y + kBottomBorder);
    } else {
        // Fewer than eight rows get the height of seven and more than ten the height of ten: 3
        // rows make the window 160 high, 9 rows 200 and 25 rows 220.
        int r = std::min(list_ ? list_->getNumRows() : 0, 10);
        if (r < 8) r = 7;
        setSize(350, kRowHeight * r + kBottomBorder);
    }
    sizingItself_ = false;
}

void AutoCompletionComponent::placeWindow() {
    if (!editor_) return;
    const juce::Point<int> at = editor_->getScreenPosition() + juce::Point<int>(0, editor_->getHeight() + verticalGap_);
    // The height that notifyTextChanged compares with, to see whether the window still sits just
    // below the editor.
    lastEditorHeight_ = editor_->getHeight();
    sizingItself_ = true;
    setTopLeftPosition(at);
    updateSize();
    addToDesktop(getDesktopWindowStyleFlags());
    setAlwaysOnTop(true);
    setVisible(true);
    sizingItself_ = false;
}

juce::BorderSize<int> AutoCompletionComponent::getContentComponentBorder() { return {0, 0, kBottomBorder, 0}; }

// Also forgets whose records are loaded and what was last painted, so the next list asks the
// provider again and repaints. The content is detached, then destroyed, and only then the list it
// points to.
void AutoCompletionComponent::closeList() {
    shown_ = {};
    hasInformation_ = false;
    informationName_.clear();
    clearContentComponent();
    content_.reset();
    list_.reset();
    if (isOnDesktop()) removeFromDesktop();
    setVisible(false);
}

void AutoCompletionComponent::notifyTextChanged() {
    if (!editor_ || !isOnDesktop()) return;
    // An editor that grows or shrinks with its text would cover the window or leave a gap, so the
    // window is moved to its new lower edge.
    if (editor_->getHeight() != lastEditorHeight_) {
        setTopLeftPosition(editor_->getScreenPosition() +
                           juce::Point<int>(0, editor_->getHeight() + verticalGap_));
        lastEditorHeight_ = editor_->getHeight();
    }
}

// With the preference on, the caret goes behind the filled-in part, so the space follows the full
// name; with it off, the highlight stays and the space replaces it. Returns false either way, so
// the key is not reported as used up.
bool AutoCompletionComponent::handleSpaceBar() {
    if (spaceAccepts_ && editor_ && !editor_->getHighlightedRegion().isEmpty() && autoFilled_)
        editor_->setCaretPosition(editor_->getHighlightedRegion().getEnd());
    autoFilled_ = false;
    return false;
}

void AutoCompletionComponent::notifyKeyPressed(const juce::KeyPress &key) {
    // An answer from an earlier key must not serve the text change that this key brings.
    keyPassAnswered_ = false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey) {
        closeList();
    } else if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) {
        // Stays set until the change is reported, where it keeps the shortened text from being
        // filled in again.
        deleting_ = true;
    } else if (code == juce::KeyPress::upKey) {
        // On the first row the key does nothing. With no row selected, the index is -1 and the key
        // goes to the list.
        if (list_ && list_->listBox.getSelectedRow() != 0) {
            list_->selectPrevious();
            acceptSelectedRow();
        }
    } else if (code == juce::KeyPress::downKey) {
        if (list_) {
            if (key.getModifiers().isShiftDown())
                list_->selectPrevious();
            else
                list_->selectNext();
            const int row = list_->listBox.getSelectedRow();
            if (row >= 0) list_->listBox.scrollToEnsureRowIsOnscreen(row);
            acceptSelectedRow();
        }
    } else if (code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey) {
        // Accepts the filled-in part by moving the caret behind it; without a highlight the caret
        // stays where it is.
        if (editor_ && !editor_->getHighlightedRegion().isEmpty() && autoFilled_)
            editor_->setCaretPosition(editor_->getHighlightedRegion().getEnd());
    } else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) {
    } else if (key.getTextCharacter() != 0 && !key.getModifiers().isCommandDown()) {
        juce::WeakReference<AutoCompletionComponent> self(this);
        // Marks the pass so that answeredByKeyPass records its text and mode for the pass that
        // follows the change. Nothing is filled in here, only listed.
        inKeyPass_ = true;
        tryToComplete(false);
        if (self) inKeyPass_ = false;
    }
}

void AutoCompletionComponent::textEditorTextChanged(juce::TextEditor &) {
    if (!editor_) return;
    juce::WeakReference<AutoCompletionComponent> self(this);
    if (ownChangeCounter_ > 0) {
        // An expected text lowers the counter only when the editor holds exactly that text; other
        // reports are passed over and the counter stays. Without one, a single report clears it.
        if (expectedText_.isNotEmpty() && expectedText_ == editor_->getText())
            --ownChangeCounter_;
        else if (expectedText_.isEmpty())
            ownChangeCounter_ = 0;
    } else {
        // The text was changed by the user, so the row and the description chosen for the old text
        // no longer apply.
        if (list_) list_->listBox.deselectAllRows();
        setDescriptionText({});
        const juce::Range<int> sel = editor_->getHighlightedRegion();
        if (autoFilled_ && deleting_ && !sel.isEmpty()) {
            const int caret = editor_->getCaretPosition();
            // With the caret at 3 the highlight becomes characters 2 to 3; at 0 it is empty.
            editor_->setHighlightedRegion({std::max(0, caret - 1), caret});
        }
        // A deletion lists what the shorter text completes to without
        // filling anything in.
        tryToComplete(!deleting_);
        if (!self) return;
        deleting_ = false;
    }
    // autoFilled_ holds only as long as there is a highlight; once it is gone, Tab, Return and the
    // space bar have nothing left to accept.
    if (editor_ && autoFilled_ && editor_->getHighlightedRegion().isEmpty()) autoFilled_ = false;
}

void AutoCompletionComponent::componentMovedOrResized(bool wasMoved, bool) {
    // The window does not follow a moved editor, it closes. A change of height alone keeps it open
    // and is dealt with in notifyTextChanged.
    if (wasMoved && list_) closeList();
}

}  // namespace qor::editor
