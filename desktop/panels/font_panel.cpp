// The font panel window: its lists, size field and slider, the theme colours,
// and the "jucefontpanel" object that owns it and shows it through a window
// holder.
#include "desktop/panels/font_panel.h"
#include "desktop/panels/colour_panel.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "app/qor_receiver.h"
#include "platform/desktop_components.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"

using qor::kernel::as_method;

namespace qor::desktop {


namespace {

// Runs a single font panel: family, style and size lists, a size label and a slider, owned by a
// "jucefontpanel" object that is created on first use and given a window when shown. Input from
// the lists, label and slider ends in handleFontChange(), which brings the controls in line and
// then tells either the installed change handler or the bound receiver. A selection pushed in from
// outside takes the same path with notification off, so it is not echoed back. Colours come from
// one shared provider, refilled when the receiver's "colortheme" attribute changes.
constexpr int kHeading = 26;
// Written in the form handleFontChange() gives a size, so that 12 finds the row "12". The
// constructor passes the count 15 by hand; keep the two in step.
const char *const kSizes[] = {"9", "10", "11", "12", "13", "14", "18", "24", "36", "48", "64", "72", "96", "144", "288"};

// The theme's colour of the name, rounded to bytes, or the fallback.
juce::Colour theme_colour(const char *name, juce::Colour fallback) {
    t_jrgba c{};
    // A result of 0 counts as success; any other selects the fallback.
    return jcolor_getcolor(S(name), &c, nullptr) == 0 ? toolkit_colour(c) : fallback;
}

// A function-local static is built on first use, so a handler can be installed even during static
// initialisation. It starts empty, meaning no handler.
font_change_handler &change_handler() {
    static font_change_handler h;
    return h;
}
// While true, handleFontChange() offers a change to the handler before the receiver. The C
// functions for showing the panel and setting the selection switch it back to false.
bool s_desktop_road = false;

// --- Localised names ---------------------------------------------------------

// The name of the language the user reads, as fontconfig tags it ("en").
juce::String user_language() {
    // Read once and kept, so a change of the system language during the run is not noticed.
    static const juce::String lang = juce::SystemStats::getUserLanguage().toLowerCase();
    return lang;
}

// A fontconfig pattern can hold several values under one object, such as a family name in several
// languages, so each index is tried until fontconfig reports no further match. The comparison
// ignores case, and the string belongs to the pattern, so it is not freed.
bool has_value(FcPattern *p, const char *object, const juce::String &value) {
    FcChar8 *s = nullptr;
    for (int i = 0; FcPatternGetString(p, object, i, &s) == FcResultMatch; ++i)
        if (qor::platform::toolkit_string(reinterpret_cast<const char *>(s)).equalsIgnoreCase(value)) return true;
    return false;
}

// The value of `object` whose language (in `lang_object`) is the user's, or
// `given`. Only a face that carries the given family (and style) answers,
// so another face's names never come back.
juce::String localized(const juce::String &family, const juce::String &style, const char *object,
                       const char *lang_object, const juce::String &given) {
    // A font match is costly and the same names are asked for again and again, so answers are kept
    // for the run. An empty style picks table 0, a given one table 1.
    static std::map<std::pair<juce::String, juce::String>, juce::String> cache[2];
    auto &memo = cache[style.isEmpty() ? 0 : 1];
    const auto key = std::make_pair(family, style);
    if (auto found = memo.find(key); found != memo.end()) return found->second;
    juce::String result = given;
    if (FcPattern *pattern = FcPatternCreate()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toRawUTF8()));
        if (style.isNotEmpty())
            FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8 *>(style.toRawUTF8()));
        // Fontconfig expects both substitutions before FcFontMatch(): the first applies the
        // configured rules, the second fills in what is still unset.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult outcome = FcResultNoMatch;
        if (FcPattern *match = FcFontMatch(nullptr, pattern, &outcome)) {
            // FcFontMatch() returns the nearest face it has, even from another family, so the
            // match must prove that it carries the names asked for before its other names are
            // used.
            if (has_value(match, FC_FAMILY, family) && (style.isEmpty() || has_value(match, FC_STYLE, style))) {
                FcChar8 *value = nullptr, *lang = nullptr;
                for (int i = 0; FcPatternGetString(match, object, i, &value) == FcResultMatch; ++i) {
                    // Names and languages are parallel lists: value i goes with language i. When a
                    // language is missing the search ends and the given name stands.
                    if (FcPatternGetString(match, lang_object, i, &lang) != FcResultMatch) break;
                    // A prefix test, so a user language "zh" also accepts a tag with a region such
                    // as "zh-cn".
                    if (qor::platform::toolkit_string(reinterpret_cast<const char *>(lang)).startsWithIgnoreCase(
                            user_language())) {
                        const auto v = qor::platform::toolkit_string(reinterpret_cast<const char *>(value));
                        // The first name in the user's language that is this face's.
                        if (v.isNotEmpty()) result = v;
                        break;
                    }
                }
            }
            // The value and lang strings point into match, so the text has to be in result before
            // this.
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    // The fallback is remembered too, so a name without a translation costs only one search.
    memo.emplace(key, result);
    return result;
}

}  // namespace

juce::String localized_family_name(const juce::String &family) {
    return localized(family, {}, FC_FAMILY, FC_FAMILYLANG, family);
}

juce::String localized_style_name(const juce::String &family, const juce::String &style) {
    // A family's own style names are the ones its faces list; the localised
    // one is taken only from the face with exactly that style.
    return localized(family, style, FC_STYLE, FC_STYLELANG, style);
}

// --- Colours -----------------------------------------------------------------

FontPanelColorProvider &FontPanelColorProvider::getInstance() {
    if (!instance_) instance_ = new FontPanelColorProvider();
    return *instance_;
}

// Clearing the pointer lets a later getInstance() build a new provider instead of returning the
// deleted one.
FontPanelColorProvider::~FontPanelColorProvider() { instance_ = nullptr; }

// Each colour has its own fallback, so a theme that lacks one name still gives a usable panel.
// Components keep copies of these colours, so after this call the panel's own initColors() must
// run as well.
void FontPanelColorProvider::initColors() {
    background = theme_colour("toolbar_background_active", juce::Colour(0xffe8e8e8));
    headingBackground = theme_colour("refbar_stripe2", juce::Colour(0xffd0d0d0));
    text = theme_colour("qorwindow_posttext", juce::Colours::black);
    selection = theme_colour("inspector_selectedrow", juce::Colour(0xff8cb4e6));
}

// --- The list model ------------------------------------------------------------

StringArrayListBoxModel::StringArrayListBoxModel(juce::ListBox &list, juce::StringArray items, juce::Font font,
                                                 Translator translator)
    : list_(list), items_(std::move(items)), translator_(std::move(translator)), font_(std::move(font)) {}

// Replaces the data only. The caller must follow with updateContent() on the list box, or it goes
// on with the old row count.
void StringArrayListBoxModel::setItems(juce::StringArray items, Translator translator) {
    items_ = std::move(items);
    translator_ = std::move(translator);
}

// Selects by program, without reporting it: ListBox calls selectedRowsChanged() during these
// calls, and suppress makes that return early. The setter restores the earlier value, so a caller
// that had already set suppress keeps it set.
void StringArrayListBoxModel::selectItem(const juce::String &item) {
    const juce::ScopedValueSetter<bool> quiet(suppress, true);
    list_.deselectAllRows();
    // The match is case-sensitive. An item not in the list, such as size "12.5", leaves no row
    // selected.
    const int row = items_.indexOf(item, false);
    if (row >= 0) {
        list_.selectRow(row);
        list_.scrollToEnsureRowIsOnscreen(row);
    }
}

// Finds the row for typed text, searching the stored names rather than their translations. With
// Arial, Avenir and Baskerville listed and Arial selected, "a" stays on Arial because it still
// fits, "aa" counts as the letter repeated and steps to Avenir, and a third "a" wraps round to
// Arial. Text of differing letters, such as "ba", is matched as a whole. Without a match the start
// row comes back, which is row 0 when nothing is selected; an empty list gives -1.
int StringArrayListBoxModel::findNextRowClosestToString(const juce::String &text) const {
    const int n = items_.size();
    if (n == 0) return -1;
    int start = list_.getLastRowSelected();
    if (start < 0 || start >= n) start = 0;
    juce::String search = text;
    bool repeated = text.length() > 1;
    for (int i = 1; repeated && i < text.length(); ++i)
        repeated = juce::CharacterFunctions::toLowerCase(text[i]) == juce::CharacterFunctions::toLowerCase(text[0]);
    if (repeated)
        search = text.substring(0, 1);
    else if (items_[start].startsWithIgnoreCase(text))
        return start;
    // Starts after the current row and goes round once, so each other row is tested a single time;
    // a one-row list skips the loop.
    for (int i = (start + 1) % n; i != start; i = (i + 1) % n)
        if (items_[i].startsWithIgnoreCase(search)) return i;
    return start;
}

void StringArrayListBoxModel::paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) {
    // ListBox may ask to paint row numbers beyond the last item, to fill its empty area.
    if (row < 0 || row >= items_.size()) return;
    const auto &colours = FontPanelColorProvider::getInstance();
    if (selected) g.fillAll(colours.selection);
    g.setColour(colours.text);
    g.setFont(font_);
    g.drawText(shownText(row), 4, 0, std::max(0, width - 4), height, juce::Justification::centredLeft, true);
}

void StringArrayListBoxModel::selectedRowsChanged(int lastRowSelected) {
    // Skips changes made by the program and the -1 that ListBox reports when nothing is selected.
    if (suppress || lastRowSelected < 0 || lastRowSelected >= items_.size()) return;
    // A copy, so the text stays valid even if a listener replaces items_ while it runs.
    const juce::String item = items_[lastRowSelected];
    listeners_.call([this, &item](Listener &l) { l.onIemSelected(this, item); });
}

// --- Lists and slider --------------------------------------------------------------

bool FontPanelListBox::keyPressed(const juce::KeyPress &key) {
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // A pause of more than a second starts a new word. The unsigned subtraction stays right when
    // the millisecond counter wraps to 0.
    if (now - lastKey_ > 1000) prefix_.clear();
    lastKey_ = now;
    const juce::juce_wchar c = key.getTextCharacter();
    // Control characters, delete and Ctrl or Command shortcuts are not text, so they go to the
    // normal list handling. A space, code 32, does count as text.
    if (c < 32 || c == 127 || key.getModifiers().isCommandDown() || key.getModifiers().isCtrlDown())
        return juce::ListBox::keyPressed(key);
    prefix_ += juce::String::charToString(c);
    auto *model = dynamic_cast<StringArrayListBoxModel *>(getModel());
    // The whole prefix is searched, not just the new letter; a missing model or one of another
    // type gives -1 and leaves the selection alone.
    const int row = model ? model->findNextRowClosestToString(prefix_) : -1;
    if (row >= 0) {
        selectRow(row);  // alone, scrolled into view; the model tells the panel
        scrollToEnsureRowIsOnscreen(row);
    }
    return true;
}

void FontPanelListBox::updateOutline() {
    const auto &colours = FontPanelColorProvider::getInstance();
    // Without focus the outline takes the background colour and so disappears, but its thickness
    // stays, so the rows do not shift when focus moves. The argument true also counts focus held
    // by a child of the list.
    setColour(juce::ListBox::outlineColourId, hasKeyboardFocus(true) ? colours.selection : colours.background);
    repaint();
}

FontPanelSlider::FontPanelSlider() : juce::Slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox) {
    setRange(1.0, 100.0, 1.0);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
}

bool FontPanelSlider::keyPressed(const juce::KeyPress &key) {
    if (key.getKeyCode() == juce::KeyPress::downKey) {
        if (getValue() > 1) setValue(getValue() - 1, juce::sendNotificationAsync);
        return false;
    }
    if (key.getKeyCode() == juce::KeyPress::upKey) {
        // No upper test is needed, since setValue() clamps to 100. The notice is asynchronous, so
        // sliderValueChanged() runs after this key handler has returned.
        setValue(getValue() + 1, juce::sendNotificationAsync);
        return true;
    }
    return false;
}

void FontPanelSlider::paint(juce::Graphics &g) {
    // The slider is drawn first so that the focus frame lies on top of it.
    juce::Slider::paint(g);
    const auto &colours = FontPanelColorProvider::getInstance();
    g.setColour(hasKeyboardFocus(true) ? colours.selection : colours.background);
    g.drawRect(getLocalBounds(), 2);
}

// --- The panel ---------------------------------------------------------------------

FontPanelComponent::FontPanelComponent() {
    symbol *system = systemfontsym();
    const juce::String name = system && system->name[0] ? qor::platform::toolkit_string(system->name)
                                                        : juce::Font::getDefaultSansSerifFontName();
    font_ = juce::Font(name, 14.0f, juce::Font::plain);
    // Must come before the family model is built, which takes its items from allFamilies_.
    populateTypefaceNamesArrays();

    familyModel_ = std::make_unique<StringArrayListBoxModel>(familyList_, allFamilies_, font_,
                                                              [](const juce::String &f) { return localized_family_name(f); });
    styleModel_ = std::make_unique<StringArrayListBoxModel>(styleList_, juce::StringArray(), font_,
                                                             StringArrayListBoxModel::NullTranslator);
    sizeModel_ = std::make_unique<StringArrayListBoxModel>(sizeList_, juce::StringArray(kSizes, 15), font_,
                                                            StringArrayListBoxModel::NullTranslator);
    const std::pair<FontPanelListBox *, StringArrayListBoxModel *> lists[] = {
        {&familyList_, familyModel_.get()}, {&styleList_, styleModel_.get()}, {&sizeList_, sizeModel_.get()}};
    for (auto [list, model] : lists) {
        list->setModel(model);
        list->setMultipleSelectionEnabled(false);
        list->setOutlineThickness(2);
        list->setWantsKeyboardFocus(true);
        model->addListener(this);
        addAndMakeVisible(list);
    }
    familyHeading_.setText("Family", juce::dontSendNotification);
    styleHeading_.setText("Typeface", juce::dontSendNotification);
    sizeHeading_.setText("Size", juce::dontSendNotification);
    for (juce::Label *heading : {&familyHeading_, &styleHeading_, &sizeHeading_}) {
        heading->setFont(font_.boldened());
        addAndMakeVisible(heading);
    }
    auto &provider = FontPanelColorProvider::getInstance();
    sizeField_.setLookAndFeel(&provider.lookAndFeel);
    sizeField_.setFont(font_);
    sizeField_.setJustificationType(juce::Justification::centred);
    sizeField_.setEditable(true, true, false);  // a single click edits; losing focus keeps the change
    sizeField_.addListener(this);
    addAndMakeVisible(sizeField_);
    slider_.setLookAndFeel(&provider.lookAndFeel);
    slider_.addListener(this);
    addAndMakeVisible(slider_);

    // The figures are minimum, maximum and preferred width; a negative one is a share of the
    // total, so the family list wants half, 200 of the initial 400. With 150 and 100 for the
    // others that makes 450, more than there is, so the layout manager squeezes the columns, but
    // not below their minimums while there is room.
    layout_.setItemLayout(0, 100, 2000, -0.5);
    layout_.setItemLayout(1, 50, 150, 150);
    layout_.setItemLayout(2, 40, 100, 100);
    initColors();
    // Comes last because it triggers resized(), which needs the column layout set above. The size
    // equals the default that windowrect_get() reports before a panel exists.
    setSize(400, 300);
}

FontPanelComponent::~FontPanelComponent() {
    // The look-and-feel belongs to the shared provider, so the controls let go of it before they
    // are destroyed.
    sizeField_.setLookAndFeel(nullptr);
    slider_.setLookAndFeel(nullptr);
    // A ListBox holds a plain pointer to its model. Clearing it here means the order in which
    // lists and models are destroyed does not matter.
    for (juce::ListBox *list : {&familyList_, &styleList_, &sizeList_}) list->setModel(nullptr);
}

// Called from the constructor, as it tests each installed family for fixed width. Fonts installed
// later are not picked up by that call.
void FontPanelComponent::populateTypefaceNamesArrays() {
    allFamilies_ = juce::Font::findAllTypefaceNames();
    fixedWidthFamilies_.clear();
    for (const juce::String &family : allFamilies_)
        if (jfont_isfixedwidth(family.toRawUTF8())) fixedWidthFamilies_.add(family);
}

void FontPanelComponent::setSelection(const juce::String &family, const juce::String &style, bool fixedWidthOnly,
                                      double size) {
    // The filter goes first, so that handleFontChange() looks for the family in the list that will
    // be shown.
    setFixedWidthOnly(fixedWidthOnly);
    handleFontChange(family, style, false, size);
}

void FontPanelComponent::setFixedWidthOnly(bool flag) {
    if (flag == fixedWidthOnly_) return;
    fixedWidthOnly_ = flag;
    // A new list can make updateContent() drop the selected row, and ListBox would report that as
    // if the user had chosen something.
    const juce::ScopedValueSetter<bool> quiet(familyModel_->suppress, true);
    familyModel_->setItems(flag ? fixedWidthFamilies_ : allFamilies_, StringArrayListBoxModel::NullTranslator);
    familyList_.updateContent();
    // The same family has different row numbers in the two lists, so it is selected again by name.
    // If the filter removed it, no row is selected but currentFamily_ stays.
    familyModel_->selectItem(currentFamily_);
    familyList_.repaint();
}

// Compares family, style and size with the current values and updates the controls for those that
// differ. This is done without notifications, so it does not call itself through the listeners. An
// empty name or a size of 0 stands for "mixed" or unknown.
void FontPanelComponent::handleFontChange(const juce::String &family, const juce::String &style, bool notify,
                                          double size) {
    if (family != currentFamily_) {
        {
            const juce::ScopedValueSetter<bool> quiet(styleModel_->suppress, true);
            juce::StringArray styles = family.isEmpty() ? juce::StringArray() : juce::Font::findAllTypefaceStyles(family);
            styles.removeDuplicates(false);
            // The family is captured by value because the model keeps this function long after the
            // call.
            styleModel_->setItems(styles, [family](const juce::String &s) { return localized_style_name(family, s); });
            styleList_.updateContent();
            styleList_.repaint();
        }
        familyModel_->selectItem(family);
        // Needed even when the style is unchanged: the list is new, and the style test below would
        // skip an equal name. If the family lacks that style no row is selected, yet the style is
        // remembered.
        styleModel_->selectItem(style);
        currentFamily_ = family;
    }
    if (style != currentStyle_) {
        currentStyle_ = style;
        styleModel_->selectItem(style);
    }
    if (size != currentSize_ || std::isnan(size)) {
        // The slider clamps and rounds to whole steps from 1 to 100: 288 puts it at 100 and 12.5
        // at 13. With notification off, that value does not come back and replace the real size.
        slider_.setValue(size, juce::dontSendNotification);
        juce::String text;
        // Zero, negative and NaN sizes fail this test, so the field becomes empty and no size row
        // is selected.
        if (size > 0) {
            char buffer[64];
            // One decimal, with a trailing ".0" removed below: 12 shows as "12", 12.5 as "12.5"
            // and 12.34 as "12.3", while currentSize_ keeps the full 12.34.
            std::snprintf(buffer, sizeof buffer, "%.1f", size);
            text = buffer;
            if (text.endsWith(".0")) text = text.dropLastCharacters(2);
        }
        sizeField_.setText(text, juce::dontSendNotification);
        sizeModel_->selectItem(text);
        currentSize_ = size;
    }
    if (!notify) return;
    juce::String name = currentFamily_;
    // "Arial" with "Bold" becomes "Arial Bold"; Regular is left out, so the plain face goes by its
    // family name alone.
    if (currentStyle_.isNotEmpty() && !currentStyle_.equalsIgnoreCase("Regular")) name << " " << currentStyle_;
    // A true answer means the handler took the change, and the receiver's attributes are then left
    // alone. On false, the change goes on to the receiver. An unknown size is passed as 0.
    if (auto &handler = change_handler(); s_desktop_road && handler && handler(name, currentSize_ > 0 ? currentSize_ : 0))
        return;
    object *qor = qor::app::bound_receiver();
    if (!qor) return;
    // Unknown parts are not sent. With a mixed family, for example, choosing size 12 sets only the
    // size attribute and leaves the font name as it was.
    if (currentFamily_.isNotEmpty()) object_attr_setsym(qor, S("fontpanelfontname"), gensym(name.toRawUTF8()));
    if (currentSize_ > 0) object_attr_setfloat(qor, S("fontpanelfontsize"), currentSize_);
}

// Each list supplies one part of the font and the other two come from the current state, so
// choosing a size keeps family and style. The sender is recognised by its model pointer.
void FontPanelComponent::onIemSelected(StringArrayListBoxModel *model, const juce::String &item) {
    if (model == familyModel_.get())
        handleFontChange(item, currentStyle_, true, currentSize_);
    else if (model == styleModel_.get())
        handleFontChange(currentFamily_, item, true, currentSize_);
    else if (model == sizeModel_.get())
        handleFontChange(currentFamily_, currentStyle_, true, item.getDoubleValue());
}

void FontPanelComponent::sliderValueChanged(juce::Slider *) {
    // Drops a notice that brings the size already in effect, such as a late asynchronous one.
    if (slider_.getValue() != currentSize_) handleFontChange(currentFamily_, currentStyle_, true, slider_.getValue());
}

void FontPanelComponent::labelTextChanged(juce::Label *) {
    // Text that is not a number reads as 0, which handleFontChange() treats as unknown: if a size
    // was in effect, the field is emptied and no size reaches the receiver.
    handleFontChange(currentFamily_, currentStyle_, true, sizeField_.getText().getDoubleValue());
}

// Label makes a new text editor for each edit, so the colours have to be set each time it opens,
// which also picks up the current theme.
void FontPanelComponent::editorShown(juce::Label *, juce::TextEditor &editor) {
    const auto &colours = FontPanelColorProvider::getInstance();
    editor.setColour(juce::TextEditor::highlightColourId, colours.selection);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, colours.selection);
    editor.setColour(juce::TextEditor::highlightedTextColourId, colours.text);
    editor.setColour(juce::CaretComponent::caretColourId, colours.text);
    editor.setColour(juce::TextEditor::textColourId, colours.text);
    editor.setColour(juce::TextEditor::backgroundColourId, colours.headingBackground);
    editor.setJustification(juce::Justification::centred);
}

void FontPanelComponent::colourHeading(juce::Label &heading) {
    const auto &colours = FontPanelColorProvider::getInstance();
    heading.setColour(juce::Label::textColourId, colours.text);
    heading.setColour(juce::Label::backgroundColourId, colours.headingBackground);
}

void FontPanelComponent::colourList(juce::ListBox &list) {
    const auto &colours = FontPanelColorProvider::getInstance();
    list.setColour(juce::ListBox::backgroundColourId, colours.background);
    list.setColour(juce::ListBox::outlineColourId, list.hasKeyboardFocus(true) ? colours.selection : colours.background);
}

// JUCE components store the colours they are given, so they must be set again after a theme
// change, once the provider has been refilled.
void FontPanelComponent::initColors() {
    const auto &colours = FontPanelColorProvider::getInstance();
    for (juce::Label *heading : {&familyHeading_, &styleHeading_, &sizeHeading_}) colourHeading(*heading);
    colourHeading(sizeField_);
    sizeField_.setColour(juce::Label::textWhenEditingColourId, colours.text);
    for (juce::ListBox *list : {&familyList_, &styleList_, &sizeList_}) colourList(*list);
    repaint();
}

void FontPanelComponent::paint(juce::Graphics &g) { g.fillAll(FontPanelColorProvider::getInstance().background); }

void FontPanelComponent::resized() {
    // sizeColumn_ only marks out the third column. The layout manager places it like the lists,
    // and its bounds are then divided by hand among the field, slider and size list.
    juce::Component *columns[] = {&familyList_, &styleList_, &sizeColumn_};
    // The last two arguments put the columns side by side and stretch each to the full height
    // below the headings.
    layout_.layOutComponents(columns, 3, 0, kHeading, getWidth(), std::max(0, getHeight() - kHeading), false, true);
    for (auto [heading, list] : {std::pair<juce::Label *, juce::Component *>{&familyHeading_, &familyList_},
                                 {&styleHeading_, &styleList_},
                                 {&sizeHeading_, &sizeColumn_}})
        heading->setBounds(list->getX() + 4, 0, list->getWidth(), kHeading);
    const auto column = sizeColumn_.getBounds();
    const int x = column.getX(), y = column.getY(), w = column.getWidth(), h = column.getHeight();
    // In a column 100 wide and 274 high, the field takes the top 26, leaving 248. The right 40
    // hold the slider, inset by 10 on each side to 20 by 228, and the list gets the remaining 60
    // by 248. The min and max calls keep sizes from going negative in a small window.
    const int fieldHeight = std::min(h, kHeading);
    sizeField_.setBounds(x, y, w, fieldHeight);
    const int sliderWidth = std::min(w, 40);
    const int restY = y + fieldHeight, restHeight = h - fieldHeight;
    slider_.setBounds(x + w - sliderWidth + 10, restY + 10, std::max(0, sliderWidth - 20), std::max(0, restHeight - 20));
    sizeList_.setBounds(x, restY, w - sliderWidth, restHeight);
}

}  // namespace qor::desktop

// --- The "jucefontpanel" object ------------------------------------------------------

using qor::desktop::FontPanelColorProvider;
using qor::desktop::FontPanelComponent;

namespace {

// ob is the first member so that a pointer to the struct is also a pointer to its object. The
// struct owns component and window; both are null until the panel is prepared for showing, and
// panel_free() releases them.
struct jucefontpanel {
    object ob;
    FontPanelComponent *component;
    object *window;
};

qorclass *s_class = nullptr;
jucefontpanel *s_jucefontpanel_instance = nullptr;

// Used by the getters that answer several numbers. Values are written only after the atoms were
// obtained; a failed allocation is passed on as an out-of-memory error.
t_qor_err answer_doubles(long *ac, atom **av, const double *v, long n) {
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
    for (long i = 0; i < n; ++i) atom_setfloat(*av + i, v[i]);
    *ac = n;
    return QOR_ERR_NONE;
}

t_qor_err windowrect_get(jucefontpanel *x, object *, long *ac, atom **av) {
    // The answer while no component exists; it differs from the component's real bounds only until
    // the first show.
    juce::Rectangle<int> b(0, 0, 400, 300);
    bool showing = false;
    if (x->component) {
        b = x->component->getScreenBounds();
        showing = x->component->isShowing();
    }
    double r[4] = {static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
                   static_cast<double>(b.getHeight())};
    // A panel never placed opens away from the screen's corner.
    if (!showing && r[0] == 0 && r[1] == 0) r[0] = r[1] = 100;
    return answer_doubles(ac, av, r, 4);
}

t_qor_err windowrect_set(jucefontpanel *x, object *, long ac, atom *av) {
    // All four values are needed; with fewer, nothing is moved and the caller gets an error.
    if (ac < 4 || !av) {
        object_error(&x->ob, "windowrect: needs 4 values (x, y, width, height)");
        return QOR_ERR_GENERIC;
    }
    const double rx = atom_getfloat(av), ry = atom_getfloat(av + 1);
    const double rw = atom_getfloat(av + 2), rh = atom_getfloat(av + 3);
    // Rounds outward so that the whole requested area is covered. With x 10.4 and width 100.2, the
    // left edge becomes 10, the right edge 110.6 becomes 111, and the width is 101.
    t_rect r{std::floor(rx), std::floor(ry), 0, 0};
    r.width = std::ceil(rx + rw) - r.x;
    r.height = std::ceil(ry + rh) - r.y;
    // A visible panel is moved through its window. Otherwise the component takes the bounds
    // itself; with no component the values are dropped.
    if (x->window && x->component && x->component->isShowing()) {
        object_method(x->window, S("setrect"), &r);
    } else if (x->component) {
        x->component->setBounds(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                static_cast<int>(r.height));
    }
    return QOR_ERR_NONE;
}

t_qor_err bgcolor_get(jucefontpanel *, object *, long *ac, atom **av) {
    const juce::Colour c = FontPanelColorProvider::getInstance().background;
    const double v[4] = {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
    return answer_doubles(ac, av, v, 4);
}

t_qor_err title_get(jucefontpanel *, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
    atom_setsym(*av, S("Fonts"));
    *ac = 1;
    return QOR_ERR_NONE;
}

// The setter of the read-only attributes. It asks the attribute for its name, so one function can
// serve them all and still say which was refused.
t_qor_err refuse_set(jucefontpanel *x, object *attr, long, atom *) {
    auto *name = static_cast<symbol *>(object_method(attr, S("getname")));
    object_error(&x->ob, "%s: cannot be set", name ? name->name : "attribute");
    return QOR_ERR_GENERIC;
}

// Lends the component without giving up ownership. The result is null until prepare_to_show() has
// made one.
void panel_getcomponent(jucefontpanel *x, juce::Component **out) {
    if (out) *out = x->component;
}

void panel_notify(jucefontpanel *x, symbol *, symbol *message, object *sender, void *data) {
    // Only attribute changes of the bound receiver matter here. They arrive because
    // prepare_to_show() attaches the panel to it; data is the changed attribute, which is asked
    // for its name below.
    if (message != S("attr_modified") || !data || sender != qor::app::bound_receiver()) return;
    if (static_cast<symbol *>(object_method(data, S("getname"))) != S("colortheme")) return;
    // The provider goes first, since the component copies its colours from it.
    FontPanelColorProvider::getInstance().initColors();
    if (x->component) {
        x->component->initColors();
        x->component->repaint();
    }
}

// Answers 1 for the two commands it knows, "close" and "showfontpanel", and 0 for others.
long panel_updatecommand(jucefontpanel *, symbol *command, long *) {
    if (command == S("close")) return 1;
    if (command == S("showfontpanel")) {
        jmenu_command_invert(command, 1);
        return 1;
    }
    return 0;
}

void panel_hidefontpanel(jucefontpanel *) { qor::desktop::font_panel_show(0); }

void panel_free(jucefontpanel *x) {
    if (object *qor = qor::app::bound_receiver()) object_detach_byptr(x, qor);
    // Cleared before the window and component go, so that font_panel_component() and
    // font_panel_window() answer null while they are torn down.
    if (s_jucefontpanel_instance == x) s_jucefontpanel_instance = nullptr;
    // The window was created around this object and its component, so it is freed before the
    // component is deleted.
    if (x->window) object_free(x->window);
    x->window = nullptr;
    delete x->component;
    x->component = nullptr;
}

void free_at_quit(void *) { qor::desktop::font_panel_free(); }

jucefontpanel *instance() {
    // The class must be registered before object_alloc() can use s_class; repeated calls return at
    // once.
    jucefontpanel_initclass();
    if (!s_jucefontpanel_instance) {
        s_jucefontpanel_instance = static_cast<jucefontpanel *>(object_alloc(s_class));
        if (!s_jucefontpanel_instance) return nullptr;
        // Set before anyone else sees the object, because later code, panel_free() included, takes
        // non-null to mean the part exists.
        s_jucefontpanel_instance->component = nullptr;
        s_jucefontpanel_instance->window = nullptr;
        // The object can be freed and created again, but the quit task is installed only once; it
        // frees whichever instance exists then.
        static bool quit_task = false;
        if (!quit_task) quittask_install(as_method(free_at_quit), nullptr);
        quit_task = true;
    }
    return s_jucefontpanel_instance;
}

// Creates what is still lacking, in order: toolkit, component, window. Later calls stop once a
// window exists. If the window cannot be made, the component stays and x->window is null, which
// callers must test.
void prepare_to_show(jucefontpanel *x) {
    if (!qor::platform::ensure_toolkit()) return;
    if (!x->component) x->component = new FontPanelComponent();
    if (x->window) return;
    object_register(S("nobox"), symbol_unique(), x);
    jwind_initclass();
    atom a;
    // The window is given the panel object as its only argument, which ties the two together.
    atom_setobj(&a, &x->ob);
    x->window = static_cast<object *>(object_new_typed(S("nobox"), S("jwind"), 1, &a));
    if (!x->window) return;
    object_attr_setlong(x->window, S("floating"), 1);
    object_method(x->window, S("retain"));
    // Subscribes to the receiver, so that panel_notify() hears of theme changes. Without a
    // receiver at this moment the panel works but is not told of them.
    if (object *qor = qor::app::bound_receiver()) object_attach_byptr(x, qor);
}

}  // namespace

namespace qor::desktop {

void set_font_change_handler(font_change_handler handler) { change_handler() = std::move(handler); }
void set_desktop_road(bool flag) { s_desktop_road = flag; }

// Either flag first builds the component and window if they are lacking; the flag then chooses
// whether the window is told "vis" or "invis".
void font_panel_show(long flag) {
    jucefontpanel *x = instance();
    if (!x) return;
    prepare_to_show(x);
    if (x->window) object_method(x->window, flag ? S("vis") : S("invis"));
}

// Shows the host's current font in the panel. The bits of mixed mark parts that differ across the
// selection: 1 family, 2 style, 4 size. With mixed 5 the family is passed as empty and the size as
// 0, while the style is kept.
void font_panel_setselection(symbol *fontname, long fixedwidthonly, long mixed, double size) {
    jucefontpanel *x = instance();
    if (!x || !x->component) return;  // never shown: dropped
    symbol *family = nullptr, *style = nullptr;
    jfont_normalizefontname(fontname ? fontname : S(""), &family, &style);
    const juce::String f = (mixed & 1) || !family ? juce::String() : qor::platform::toolkit_string(family->name);
    const juce::String s = (mixed & 2) || !style ? juce::String() : qor::platform::toolkit_string(style->name);
    x->component->setSelection(f, s, fixedwidthonly != 0, (mixed & 4) ? 0.0 : size);
}
FontPanelComponent *font_panel_component() {
    return s_jucefontpanel_instance ? s_jucefontpanel_instance->component : nullptr;
}
object *font_panel_window() { return s_jucefontpanel_instance ? s_jucefontpanel_instance->window : nullptr; }
// Freeing runs panel_free(), which resets the instance pointer, so a second call does nothing and
// a later show starts afresh.
void font_panel_free() {
    if (s_jucefontpanel_instance) object_free(s_jucefontpanel_instance);
}

}  // namespace qor::desktop

extern "C" {

void jucefontpanel_initclass(void) {
    if (s_class) return;
    // There is no constructor function: instance() allocates the object itself and fills in its
    // fields.
    qorclass *c = class_new("jucefontpanel", nullptr, as_method(panel_free), sizeof(jucefontpanel),
                            nullptr, 0);
    class_addmethod(c, as_method(panel_getcomponent), "getcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(panel_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(panel_updatecommand), "updatecommand", ARG_DIRECT, 0);
    class_addmethod(c, as_method(panel_hidefontpanel), "hidefontpanel", 0);
    class_addattr(c, attribute_new("windowrect", S("float64"), 0, as_method(windowrect_get),
                                   as_method(windowrect_set)));
    class_addattr(c, attribute_new("bgcolor", S("float64"), 0, as_method(bgcolor_get),
                                   as_method(refuse_set)));
    class_addattr(c, attribute_new("title", S("symbol"), 0, as_method(title_get),
                                   as_method(refuse_set)));
    class_register(S("nobox"), c);
    s_class = c;
}

void jucefontpanel_show(long flag) {
    // Shown through this function, the panel sends changes to the receiver, even if a handler is
    // installed.
    qor::desktop::set_desktop_road(false);
    qor::desktop::font_panel_show(flag);
}

void jucefontpanel_hidefontpanel(void) { qor::desktop::font_panel_show(0); }

long jucefontpanel_isvisible(void) {
    // May create the object but not its component, so before the first show the answer is 0.
    jucefontpanel *x = instance();
    return x && x->component && x->component->isShowing() ? 1 : 0;
}

// The colour argument is unnamed and ignored; the panel shows only family, style and size.
void jucefontpanel_setselection(symbol *fontname, const t_jrgba *, long fixedwidthonly, long mixed, double size) {
    qor::desktop::set_desktop_road(false);
    qor::desktop::font_panel_setselection(fontname, fixedwidthonly, mixed, size);
}

}  // extern "C"
