/*
 * Filters the stored rows of a console, measures them and draws them as a list of variable-height
 * rows. A filter change runs performFilter over the store through updateData, which fills two
 * parallel vectors, the visible rows and their line counts. The list box then asks the component
 * for row and line counts and calls it back to paint. Measures are cached per row and do not
 * depend on the list's width, so a resize only works out the line counts again. The reserved
 * widths in calculateRowLines must agree with the offsets in paintListBoxItem, or the text wraps
 * into more lines than its row has room for.
 */
#include "editor/console/list_view.h"

#include <pcre.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/console/qorwindow.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor_app.h"

namespace qor::editor::console {

namespace {

// Three characters but five bytes, so fixed-width measuring adds 3 to a name's length in code
// points.
const char *const kBullet = " \xe2\x80\xa2 ";  // space, U+2022, space

juce::String utf8(const char *s) { return s ? juce::String::fromUTF8(s) : juce::String(); }

juce::Colour to_colour(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// Widening through intptr_t keeps the sign, so a negative row or screen coordinate survives the
// trip as a pointer-sized argument.
void *index_arg(int row) { return reinterpret_cast<void *>(static_cast<intptr_t>(row)); }

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole and the result does not depend
// on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(const char *s) {
    std::string out = s ? s : "";
    for (char &c : out) c = ascii_lower(c);
    return out;
}

// Whether the text holds the needle (already lower case), ignoring the case
// of ASCII letters.
bool contains_folded(const char *text, const std::string &needle) {
    // Null text matches nothing, not even an empty needle. The inner loop stops at the terminator,
    // so a needle longer than the rest of the text never reads past the end. For "Error" and "ro",
    // the first r fails on its second letter and the next r matches.
    if (!text) return false;
    if (needle.empty()) return true;
    const size_t n = needle.size();
    const char first = needle[0];
    for (const char *p = text; *p; ++p) {
        if (ascii_lower(*p) != first) continue;
        size_t i = 1;
        while (i < n && p[i] && ascii_lower(p[i]) == needle[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

// Whether a line ends at p: a line feed, or a carriage return that no line
// feed follows (a carriage return and line feed end one line). The text is
// laid out with these breaks.
bool ends_line(const char *p) { return *p == '\n' || (*p == '\r' && p[1] != '\n'); }

int line_breaks(const char *text) {
    // "a\r\nb\rc" gives 2: the first carriage return is skipped because a line feed follows it,
    // then the line feed and the lone carriage return count.
    int n = 0;
    for (const char *p = text; p && *p; ++p)
        if (ends_line(p)) ++n;
    return n;
}

// Characters (code points) of the text's longest line.
int longest_line_characters(const char *text) {
    int longest = 0, current = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; ++p) {
        // The carriage return of a pair is neither a character nor a line end here; the line feed
        // after it ends the line.
        if (*p == '\r' && p[1] == '\n') continue;
        if (ends_line(reinterpret_cast<const char *>(p))) {
            longest = std::max(longest, current);
            current = 0;
        } else if ((*p & 0xc0) != 0x80) {
            // Only bytes that start a code point get here; UTF-8 continuation bytes (10xxxxxx) are
            // passed over.
            ++current;
        }
    }
    // The last line has no break after it, so it is compared here. "ab\ncdef" gives 4.
    return std::max(longest, current);
}

int code_points(const char *text) {
    int n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; ++p)
        if ((*p & 0xc0) != 0x80) ++n;
    return n;
}

// A narrow, a wide and a capital letter of equal width are taken as proof of a fixed-width font. A
// font that reports no width for "i" is not accepted, since row widths would then come out as
// zero.
bool is_fixed_width(const juce::Font &f) {
    const float i = f.getStringWidthFloat("i"), m = f.getStringWidthFloat("m"), w = f.getStringWidthFloat("W");
    return i > 0 && std::abs(i - m) < 0.01f && std::abs(m - w) < 0.01f;
}

bool has_name(const symbol *s) { return s && s->name && s->name[0]; }

// Compares addresses only, which lets the object lists hold class symbols and devices as well.
template <class T>
bool holds(const std::vector<object *> &list, T *x) {
    return std::find(list.begin(), list.end(), reinterpret_cast<object *>(x)) != list.end();
}

}  // namespace

// The minutes are cut, not rounded: 0.75 gives "< 1 min", 1.5 gives "1 min", 4.9 gives "4 mins",
// and just over 5 gives ">5 mins". A negative age falls in the first case.
juce::String row_age_text(double a) {
    if (a < 0.5) return "< 30 s";
    if (a < 1) return "< 1 min";
    if (a < 2) return "1 min";
    if (a <= 5) return juce::String(static_cast<int>(a)) + " mins";
    return ">5 mins";
}

// --- The model ---------------------------------------------------------------------------------

QorWindowEventViewerModel::QorWindowEventViewerModel(t_qorwindow *c, object *o, const juce::Font &f)
    : console(c), owner(o) {
    rowMeasures.reserve(101);
    nameWidths.reserve(101);
    // Sets the bold font, character width and time stamp width that measure and calculateRowLines
    // read, so it must run before a row is added.
    setFont(f);
}

QorWindowEventViewerModel::~QorWindowEventViewerModel() { releaseRegularExpression(); }

// Also refreshes the count that painting checks against. After updateData that count stays at its
// old value until the list asks again.
int QorWindowEventViewerModel::getNumRows() {
    cachedRowCount = static_cast<int>(visible.size());
    return cachedRowCount;
}

// Row -1, which the component passes when the mouse is over no row, comes out as null here, as
// does an index left over from a longer list.
t_postrow *QorWindowEventViewerModel::rowAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < visible.size() ? visible[static_cast<size_t>(index)] : nullptr;
}

void QorWindowEventViewerModel::getDataForRow(int index, juce::String &device, juce::String &postname,
                                              juce::String &text) {
    // Cleared first, so an index out of range hands back three empty strings instead of the
    // caller's old ones.
    device = postname = text = juce::String();
    const t_postrow *row = rowAt(index);
    if (!row) return;
    if (row->devicename) device = utf8(row->devicename->name);
    if (row->postname) postname = utf8(row->postname->name);
    text = utf8(row->text);
}

t_atom_long QorWindowEventViewerModel::getBadgeForRow(int index) {
    const t_postrow *row = rowAt(index);
    return row ? row->badge : 0;
}

int QorWindowEventViewerModel::getLinesForRow(int index) {
    return index >= 0 && static_cast<size_t>(index) < lineCounts.size() ? lineCounts[static_cast<size_t>(index)] : 0;
}

juce::Colour QorWindowEventViewerModel::ownerColour(const char *message, int row) {
    // Opaque black stands if there is no owner or its method leaves the colour alone. The row may
    // lie past the last one, because the stripes below the rows are coloured through here too.
    t_jrgba c{0, 0, 0, 1};
    if (owner) object_method(owner, S(message), index_arg(row), &c);
    return to_colour(c);
}

juce::Colour QorWindowEventViewerModel::getBackgroundRowColor(int row) { return ownerColour("background", row); }

juce::Colour QorWindowEventViewerModel::getTextRowColor(int row) { return ownerColour("textcolor", row); }

juce::Colour QorWindowEventViewerModel::getSelectedBackgroundRowColor(int row) {
    t_jrgba c{0, 0, 0, 1};
    if (owner) object_attr_getjrgba(owner, S("selectionbg"), &c);
    juce::Colour colour = to_colour(c);
    // Odd rows are slightly brighter, so stripes still show within a selection; without focus the
    // whole colour drops to half opacity.
    if (row % 2) colour = colour.brighter(0.05f);
    if (owner && object_attr_getlong(owner, S("focused")) == 0) colour = colour.withAlpha(0.5f);
    return colour;
}

juce::Colour QorWindowEventViewerModel::getBackgroundColor() {
    t_jrgba c{1, 1, 1, 1};
    if (owner) object_attr_getjrgba(owner, S("bgcolor"), &c);
    return to_colour(c);
}

juce::Colour QorWindowEventViewerModel::getObjectTextColor(int row, bool hovered) {
    t_jrgba name{0, 0, 0, 1}, hilite{0, 0, 0, 1};
    if (owner) object_method(owner, S("name_textcolor"), index_arg(row), &name, &hilite);
    const t_postrow *r = rowAt(row);
    // The highlight colour is given only while the row's object is alive; otherwise the name keeps
    // its plain colour under the mouse.
    if (hovered && r && postrow_alive(r)) return to_colour(hilite);
    return to_colour(name);
}

void QorWindowEventViewerModel::selectionChanged() {
    if (owner) object_method(owner, S("selectionchanged"));
}

void QorWindowEventViewerModel::rowClicked(int row, const juce::MouseEvent &e) {
    // Only clicks that ask for a context menu go on to the owner. The row handed over may be null,
    // and the position is in screen coordinates.
    if (!owner || !e.mods.isPopupMenu()) return;
    const juce::Point<int> at = e.getScreenPosition();
    object_method(owner, S("contextmenu"), rowAt(row), index_arg(at.x), index_arg(at.y));
}

void QorWindowEventViewerModel::rowDoubleClicked(int row) {
    if (owner) object_method(owner, S("rowdoubleclicked"), index_arg(row));
}

void QorWindowEventViewerModel::mouseIsOverRow(int row) {
    if (!owner) return;
    t_postrow *r = rowAt(row);
    // With no row, or a row whose object is gone, the message is still sent with null, so the
    // owner learns that the mouse has left the previous object.
    object *referent = r && postrow_alive(r) ? r->referent : nullptr;
    object_method(owner, S("tinge"), referent);
}

void QorWindowEventViewerModel::openFiles(const juce::StringArray &paths) {
    for (const juce::String &p : paths) {
        char name[QOR_FILENAME_CHARS] = "";
        t_path folder = 0;
        // A path that cannot be converted is skipped and the remaining ones are still opened.
        if (path_frompathname(p.toRawUTF8(), &folder, name) != 0) continue;
        dropload(name, folder);
    }
}

juce::String QorWindowEventViewerModel::getTimeStampForRow(int index) {
    const t_postrow *row = rowAt(index);
    if (!row) return {};
    double now = 0;
    clock_getftime(&now);
    // Both times are in milliseconds: a row posted 90000 ms ago is 1.5 minutes old and reads "1
    // min".
    return row_age_text((now - row->time) / 60000.0);
}

// --- Filtering ---------------------------------------------------------------------------------

void QorWindowEventViewerModel::releaseRegularExpression() {
    // Both pointers are reset afterwards, so this can be called again at any time; every new
    // filter text and the destructor do so.
    if (regexExtra) pcre_free_study(static_cast<pcre_extra *>(regexExtra));
    if (regex) pcre_free(regex);
    regex = nullptr;
    regexExtra = nullptr;
}

void QorWindowEventViewerModel::checkForRegularExpression() {
    releaseRegularExpression();
    const juce::String &f = textFilter;
    // At least one byte must stand between the slashes: "/a/" gives the pattern "a", while "/" and
    // "//" remain plain text.
    if (f.getNumBytesAsUTF8() <= 2 || !f.startsWith("/") || !f.endsWith("/")) return;
    const std::string full = f.toStdString();
    const std::string pattern = full.substr(1, full.size() - 2);
    // A pattern that does not compile gives no expression: the filter falls
    // back to substrings. The pattern is compiled once and matched directly
    // (as the "qorpcre" class compiles it: UTF-8, with its match limits), so
    // a filter change over the whole store makes no objects per row.
    const char *message = nullptr;
    int at = 0;
    // No caseless option is given, so expressions respect case while the substring search ignores
    // it for ASCII letters.
    pcre *re = pcre_compile(pattern.c_str(), PCRE_UTF8, &message, &at, nullptr);
    if (!re) return;
    // PCRE_STUDY_EXTRA_NEEDED asks for a block even when studying finds nothing useful, because
    // the limits below are stored in it.
    pcre_extra *extra = pcre_study(re, PCRE_STUDY_EXTRA_NEEDED, &message);
    if (extra) {
        // PCRE ignores the two limits unless their flags are set. They bound the backtracking of a
        // costly pattern; a match that hits one returns a negative code and counts as no match.
        extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
        extra->match_limit = 1000000;
        extra->match_limit_recursion = 10000;
    }
    regex = re;
    regexExtra = extra;
}

void QorWindowEventViewerModel::setTextFilter(const char *text) {
    const juce::String t = utf8(text);
    // Null and empty text are equal here, so clearing a filter that is already clear costs
    // nothing.
    if (t == textFilter) return;
    textFilter = t;
    // The lower-case copy and the expression must both be in place before updateData, which reads
    // them for each row.
    lowerFilter = lowered(text);
    checkForRegularExpression();
    updateData();
}

bool QorWindowEventViewerModel::setTypeFilter(int type) {
    if (type == typeFilter) return false;
    typeFilter = type;
    updateData();
    return true;
}

// Every filter that is set must pass. Text and type come first because they need only the row
// itself; the tests after them need the object that posted it.
bool QorWindowEventViewerModel::performFilter(const t_postrow *row) const {
    if (!row) return false;
    if (textFilter.isNotEmpty()) {
        auto matches = [&](const char *s) {
            if (!s) return false;
            if (!regex) return contains_folded(s, lowerFilter);
            int ovector[3];
            // The vector has room only for the whole match. A pattern with groups then returns 0
            // on success, so 0 counts as a match and only negative codes do not.
            return pcre_exec(regex, static_cast<pcre_extra *>(regexExtra), s, static_cast<int>(std::strlen(s)), 0,
                             0, ovector, 3) >= 0;
        };
        const bool named = has_name(row->postname);
        // A match in either the post name or the text is enough.
        if (!(named && matches(row->postname->name)) && !matches(row->text)) return false;
    }
    if (typeFilter != -1 && row->type != typeFilter) return false;
    // Rows whose object is gone can still be shown as long as no patcher, class, object or device
    // filter is set.
    if (patcherList.empty() && classList.empty() && objectList.empty() && deviceList.empty() && !currentPatcher)
        return true;
    // The referent is used from here on, so a row without a live object must be turned away first.
    if (!postrow_alive(row)) return false;
    object *referent = row->referent;
    if (currentPatcher || !patcherList.empty()) {
        object *p = object_patcher(referent);
        // The current patcher adds to the list instead of narrowing it: a row passes if its
        // patcher is the current one or is listed.
        if (currentPatcher) {
            if (p != currentPatcher && !holds(patcherList, p)) return false;
        } else if (!holds(patcherList, p)) {
            return false;
        }
    }
    if (!classList.empty()) {
        symbol *cls = row->classname ? row->classname : object_classname(referent);
        if (!holds(classList, cls)) return false;
    }
    if (!objectList.empty() && !holds(objectList, referent)) {
        // A helper's rows (a print object's) belong to the object it posts for.
        static symbol *const postreference = gensym("postreference");
        // The method is looked up before it is called, so objects without it are simply not in the
        // list.
        object *about = zgetfn(referent, postreference) ? static_cast<object *>(object_method(referent, postreference))
                                                        : nullptr;
        if (!about || !holds(objectList, about)) return false;
    }
    if (!deviceList.empty() && !holds(deviceList, row->device)) return false;
    return true;
}

void QorWindowEventViewerModel::updateData() {
    // The visible list is rebuilt from nothing, but the measures are kept, so only rows not
    // measured before cost a text measurement.
    visible.clear();
    lineCounts.clear();
    if (!console || !console->rows) return;
    for (t_postrow *row : *console->rows)
        if (performFilter(row)) add(row);
    seenCount = console->rows->size();
}

void QorWindowEventViewerModel::add(t_postrow *row) {
    visible.push_back(row);
    // Measures are keyed by the row's address. Rows leaving the store must be dropped with
    // forgetRowsNotIn, or a new row at a reused address would take over the old widths.
    auto found = rowMeasures.find(row);
    const PRCache m = found != rowMeasures.end() ? found->second : (rowMeasures[row] = measure(row));
    lineCounts.push_back(calculateRowLines(row, m));
}

void QorWindowEventViewerModel::forgetRowsNotIn(const t_qorwindow *c) {
    if (!c || !c->rows) {
        rowMeasures.clear();
        return;
    }
    // Only measures are dropped here; the visible list keeps its row pointers until updateData
    // rebuilds it.
    std::unordered_map<const t_postrow *, PRCache> kept;
    kept.reserve(rowMeasures.size());
    for (const t_postrow *row : *c->rows) {
        auto found = rowMeasures.find(row);
        if (found != rowMeasures.end()) kept.emplace(row, found->second);
    }
    rowMeasures.swap(kept);
}

// --- Measuring ---------------------------------------------------------------------------------

PRCache QorWindowEventViewerModel::measure(const t_postrow *row) {
    ++measureCount;
    PRCache m;
    const char *text = row->text ? row->text : "";
    const bool named = has_name(row->postname);
    const bool device = row->devicename && has_name(row->devicename);
    const juce::String badge = row->badge ? juce::String(row->badge) : juce::String();
    if (fixedWidth) {
        const float w = characterWidth;
        float title = 0;
        // With 7-pixel characters the name "print" takes (5 + 3) * 7 = 56 pixels, bullet included.
        if (named) title += static_cast<float>(code_points(row->postname->name) + 3) * w;
        if (device) title += static_cast<float>(code_points(row->devicename->name) + 3) * w;
        if (row->badge)
            title += std::max(0.7f * 1.5f * font.getHeight(), static_cast<float>(badge.length()) * w + 4.0f) + 5.0f;
        m.titleWidth = title;
        m.textWidth = static_cast<int32_t>(std::ceil(w * static_cast<float>(longest_line_characters(text))));
        return m;
    }
    // Names repeat across many rows, so their widths are cached by symbol, with all unnamed rows
    // sharing the empty symbol. The cache entry is stored before the device and badge are added,
    // because those differ from row to row.
    symbol *key = named ? row->postname : S("");
    float title;
    auto known = nameWidths.find(key);
    if (known != nameWidths.end()) {
        title = known->second;
    } else {
        title = named ? boldFont.getStringWidthFloat(utf8(row->postname->name)) +
                            boldFont.getStringWidthFloat(utf8(kBullet))
                      : 0.0f;
        nameWidths[key] = title;
    }
    if (device)
        title += boldFont.getStringWidthFloat(utf8(row->devicename->name)) + boldFont.getStringWidthFloat(utf8(kBullet));
    // The oval is at least 0.7 of a line wide and grows with its digits. The 5 added matches
    // painting, where x moves from 10 to w + 15.
    if (row->badge)
        title += std::max(boldFont.getStringWidthFloat(badge) + 4.0f, 0.7f * 1.5f * boldFont.getHeight()) + 5.0f;
    m.titleWidth = title;
    if (line_breaks(text) > 0) {
        juce::GlyphArrangement ga;
        // The very large width keeps lines from wrapping, so the bounding box is as wide as the
        // longest line.
        ga.addJustifiedText(font, utf8(text), 0, 0, 32767.0f, juce::Justification::left);
        m.textWidth = static_cast<int32_t>(std::ceil(ga.getBoundingBox(0, -1, true).getWidth()));
    } else {
        m.textWidth = static_cast<int32_t>(std::ceil(font.getStringWidthFloat(utf8(text))));
    }
    return m;
}

int QorWindowEventViewerModel::calculateRowLines(const t_postrow *row, const PRCache &m) const {
    // The 15 is the left margin of 10 plus 5 at the right, and the 12 is the gap painting adds
    // after the time stamp.
    const float reserved = showTimes ? timeStampWidth + 12.0f + 15.0f : 15.0f;
    const char *text = row && row->text ? row->text : "";
    // If the longest line fits, no layout is needed. At width 500 without times, a title of 56 and
    // a text of 300 fit in 485; a text of 450 does not and is wrapped at 429.
    if (static_cast<float>(destinationWidth) - reserved > m.titleWidth + static_cast<float>(m.textWidth))
        return 1 + line_breaks(text);
    juce::GlyphArrangement ga;
    // A title wider than the list would leave a negative width, so the layout gets at least one
    // pixel.
    const float width = std::max(1.0f, static_cast<float>(destinationWidth) - (reserved + m.titleWidth));
    ga.addJustifiedText(font, utf8(text), 0, 0, width, juce::Justification::left);
    const float h = font.getHeight();
    // The extra pixel keeps rounding from losing a line: a height of 41.9 with a 14-pixel font
    // gives 42.9 / 14, cut to 3.
    const int lines = h > 0 ? static_cast<int>((ga.getBoundingBox(0, -1, true).getHeight() + 1.0f) / h) : 1;
    // A row always takes a line, even an empty one.
    return std::max(1, lines);
}

void QorWindowEventViewerModel::recomputeAllLines() {
    lineCounts.resize(visible.size());
    for (size_t i = 0; i < visible.size(); ++i) {
        auto found = rowMeasures.find(visible[i]);
        // A row without a measure counts as having zero widths; looking it up this way adds
        // nothing to the cache.
        lineCounts[i] = calculateRowLines(visible[i], found != rowMeasures.end() ? found->second : PRCache{});
    }
}

void QorWindowEventViewerModel::recalculateLastRow() {
    if (visible.empty()) return;
    t_postrow *row = visible.back();
    // Measures again even if a measure is cached, for a last row whose contents changed after it
    // was added; add would reuse the old widths.
    const PRCache m = rowMeasures[row] = measure(row);
    lineCounts.back() = calculateRowLines(row, m);
}

void QorWindowEventViewerModel::setFont(const juce::Font &f) {
    font = f;
    boldFont = f.boldened();
    fixedWidth = is_fixed_width(f);
    characterWidth = fixedWidth ? f.getStringWidthFloat("m") : 0.0f;
    rowMeasures.clear();
    // Names measured in the old font would keep their old widths.
    nameWidths.clear();
    timeStampWidth = f.getStringWidthFloat(">5 mins");
    // The rows must be measured before the recount, which would otherwise find no widths. Rows
    // hidden by the filter are measured when add next meets them.
    for (t_postrow *row : visible) rowMeasures[row] = measure(row);
    recomputeAllLines();
}

void QorWindowEventViewerModel::setDestinationWidth(int width) {
    if (width == destinationWidth) return;
    destinationWidth = width;
    recomputeAllLines();
}

void QorWindowEventViewerModel::setShowTimes(bool show) {
    if (show == showTimes) return;
    showTimes = show;
    recomputeAllLines();
}

// --- The component -----------------------------------------------------------------------------

EventViewerComponent::EventViewerComponent(QorWindowEventViewerModel *m) : model(m) {
    model->setDestinationWidth(500);
    list = std::make_unique<juce::IrregularListBox>("eventviewer", this);
    // The same one and a half font heights as H in painting; the two must stay equal for text and
    // rows to line up.
    list->setLineHeight(static_cast<int>(1.5f * model->getFont().getHeight()));
    list->setMultipleSelectionEnabled(true);
    list->setColour(juce::ListBox::backgroundColourId, model->getBackgroundColor());
    addAndMakeVisible(*list);
    // The model is filled before the list reads its row and line counts.
    model->updateData();
    list->updateContent();
    list->repaintRow(model->getNumRows() - 1);
    startTimer(15000);
}

EventViewerComponent::~EventViewerComponent() { stopTimer(); }

void EventViewerComponent::resized() {
    list->setBounds(getLocalBounds());
    // The width can be read only after the list has its new bounds. updateContent may then add or
    // remove the scroll bar, which the last call makes up for.
    if (model) model->setDestinationWidth(list->getVisibleRowWidth());
    list->updateContent();
    followVisibleRowWidth();
}

// Rows measured for a wider list than they are shown in would be given too
// few lines, and their last lines would not show. A narrower width only
// makes rows taller, so the scroll bar stays; a wider one (the bar gone)
// only makes them shorter: one step settles it.
void EventViewerComponent::followVisibleRowWidth() {
    if (!model) return;
    const int width = list->getVisibleRowWidth();
    if (width <= 0 || width == model->getDestinationWidth()) return;
    model->setDestinationWidth(width);
    list->updateContent();
}

int EventViewerComponent::getNumRows() { return model ? model->getNumRows() : 0; }

int EventViewerComponent::getLinesForRow(int row) { return model ? model->getLinesForRow(row) : 0; }

void EventViewerComponent::paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) {
    if (!model || row < 0 || row >= model->getCachedNumRows()) return;
    const juce::Colour background =
        selected ? model->getSelectedBackgroundRowColor(row) : model->getBackgroundRowColor(row);
    g.setColour(background);
    g.fillRect(0, 0, width, height);
    const juce::Font &font = model->getFont();
    const juce::Font bold = font.boldened();
    const float fh = font.getHeight();
    const int H = static_cast<int>(1.5f * fh);
    // Centres the text in the first line: with a height of 14, an ascent of 11 and H = 21, 11 +
    // 10.5 - 7 = 14.5 rounds to 15.
    const float baseline = std::round(font.getAscent() + static_cast<float>(H) / 2.0f - fh / 2.0f);
    float x = 10;
    const bool under = row == mouseRow;
    if (const t_atom_long badge = model->getBadgeForRow(row)) {
        const juce::String number(badge);
        const float w = std::max(bold.getStringWidthFloat(number) + 4.0f, 0.7f * static_cast<float>(H));
        const juce::Rectangle<float> oval(8.0f, 0.15f * static_cast<float>(H), w, 0.7f * static_cast<float>(H));
        g.setColour(juce::Colour(95, 173, 210));
        g.fillEllipse(oval);
        g.setColour(juce::Colours::white);
        g.setFont(bold);
        const float nw = bold.getStringWidthFloat(number);
        g.drawSingleLineText(number, static_cast<int>(oval.getCentreX() - nw / 2.0f), static_cast<int>(baseline));
        x = w + 15.0f;
    }
    if (model->getShowTimes()) {
        const float tsw = model->getTimeStampWidth();
        const juce::Rectangle<float> bubble(x - 4.0f, 0.05f * static_cast<float>(H), tsw + 10.0f,
                                            0.9f * static_cast<float>(H));
        // The bubble is a darker shade of the row's plain background, also when the row is
        // selected.
        const juce::Colour bg = model->getBackgroundRowColor(row);
        g.setColour(bg.withBrightness(bg.getBrightness() * 0.9f));
        g.fillRoundedRectangle(bubble, 9.0f);
        g.setColour(model->getObjectTextColor(row, under));
        g.setFont(font);
        const juce::String age = model->getTimeStampForRow(row);
        const float aw = font.getStringWidthFloat(age);
        g.drawSingleLineText(age, static_cast<int>(bubble.getCentreX() - aw / 2.0f), static_cast<int>(baseline));
        x += tsw + 12.0f;
    }
    juce::String device, postname, text;
    model->getDataForRow(row, device, postname, text);
    g.setFont(bold);
    // Device first, then post name; an empty one takes no room, just as in measure.
    for (const juce::String &name : {device, postname}) {
        if (name.isEmpty()) continue;
        const juce::String column = name + juce::String::fromUTF8(kBullet);
        const float w = bold.getStringWidthFloat(column);
        const bool hovered = under && static_cast<float>(mousePosition.x) < x + w;
        g.setColour(model->getObjectTextColor(row, hovered));
        g.drawSingleLineText(column, static_cast<int>(x), static_cast<int>(baseline));
        x += w;
    }
    g.setColour(model->getTextRowColor(row));
    juce::GlyphArrangement ga;
    const float hf = static_cast<float>(H), rh = static_cast<float>(std::max(1, height));
    // Sets the line spacing so the lines fill the row less a fifth of a line. With H = 21 and a
    // row of 63, the pitch is 21 * 58.8 / 63 = 19.6, so a 14-pixel font gets 5.6 extra.
    const float extra = hf * (rh - 0.2f * hf) / rh - fh;
    ga.addJustifiedText(font, text, x, baseline, std::max(1.0f, static_cast<float>(width) - (5.0f + x)),
                        juce::Justification::left, extra);
    ga.draw(g);
}

void EventViewerComponent::paintBackground(juce::Graphics &g, int, int y, int width, int height) {
    if (!model) return;
    // At least 1, or the stripe loop below would never advance.
    const int H = std::max(1, static_cast<int>(1.5f * model->getFont().getHeight()));
    const int n = model->getCachedNumRows();
    // The rows end where the list's summed line heights say.
    int top = list ? list->getContentHeight() : 0;
    // The stripes go on below the last row until the visible area is covered.
    for (int index = n; top < y + height; ++index, top += H) {
        // Stripes above the painted area are skipped but still counted, so the row colours keep
        // alternating correctly. With 3 rows ending at 105, H = 21 and 160 to cover, stripes 3, 4
        // and 5 start at 105, 126 and 147.
        if (top + H < y) continue;
        g.setColour(model->getBackgroundRowColor(index));
        g.fillRect(0, top, width, H);
    }
}

void EventViewerComponent::listBoxItemClicked(int row, const juce::MouseEvent &e) {
    if (model) model->rowClicked(row, e);
}

void EventViewerComponent::listBoxItemDoubleClicked(int row, const juce::MouseEvent &) {
    if (model) model->rowDoubleClicked(row);
}

void EventViewerComponent::listBoxItemMouseMoved(int row, const juce::MouseEvent &e) {
    // The position is made relative to the row's own component, because painting compares it with
    // x offsets inside the row.
    const juce::Point<int> at = row >= 0 ? e.getEventRelativeTo(list->getComponentForRowNumber(row)
                                                                     ? list->getComponentForRowNumber(row)
                                                                     : e.eventComponent)
                                               .getPosition()
                                         : juce::Point<int>();
    if (row == mouseRow && at == mousePosition) return;
    const int previous = mouseRow;
    mouseRow = row;
    mousePosition = at;
    // Both rows are repainted: the old one to lose its highlight, the new one to gain it.
    if (previous >= 0) list->repaintRow(previous);
    if (row >= 0) list->repaintRow(row);
    if (model) model->mouseIsOverRow(row);
}

void EventViewerComponent::selectedRowsChanged(int) {
    if (model) model->selectionChanged();
}

void EventViewerComponent::filesDropped(const juce::StringArray &files, int, int) {
    if (model) model->openFiles(files);
}

void EventViewerComponent::timerCallback() {
    // Ages are worked out while painting, so a repaint is all it takes to bring them up to date.
    if (model && model->getShowTimes()) repaint();
}

}  // namespace qor::editor::console
