// "markup": see markup_box.h. "text" holds the markup, "prepend2" puts a
// text before it; "listener" and "listenermessage" name whom a clicked link
// tells and how. The text is drawn in the box's
// font and "textcolor" over "bgcolor"; "noviewport" is accepted (the box
// never scrolls).
#include "content/browser/boxes/markup_box.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

namespace markup_detail {

// --- Parsing ---------------------------------------------------------------------------------

void append_utf8(std::string &out, unsigned long c) {
    // Zero, surrogates and values past the Unicode range become U+FFFD. A zero byte would
    // otherwise end the text early wherever it is passed on as a C string.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character of an entity's name ("lt", "#60", "#x3C"); false for one
// this box does not know.
bool entity_char(const std::string &name, std::string &out) {
    static const struct {
        const char *name, *text;
    } named[] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    // Names match exactly, case included, so "LT" is not known. Nothing is added to out unless the
    // result is true; take_entity and its callers count on that.
    for (const auto &n : named)
        if (name == n.name) {
            out += n.text;
            return true;
        }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits = name.substr(hex ? 2 : 1);
    // Eight digits at most keep the number within 32 bits, so strtoul can't overflow; "#x" with no
    // digits is refused as well.
    if (digits.empty() || digits.size() > 8) return false;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    append_utf8(out, std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
    return true;
}

// The entity at text[i] ("&...;", its ";" within the 12 bytes after the
// "&", the longest this box knows) decoded onto out: the bytes it takes, 0
// when there is none.
size_t take_entity(const char *text, size_t n, size_t i, std::string &out) {
    // For "&lt;" at i = 0 the ";" is found at 3 and the result is 4, the distance to the next
    // unread byte. On 0 the caller treats the "&" as an ordinary character.
    if (i >= n || text[i] != '&') return 0;
    const size_t span = std::min<size_t>(n - i - 1, 12);
    const char *end = static_cast<const char *>(std::memchr(text + i + 1, ';', span));
    if (!end || !entity_char(std::string(text + i + 1, end), out)) return 0;
    return static_cast<size_t>(end - text) + 1 - i;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The value of an attribute of a tag ("href" of "a href=..."), quoted with
// either quote or bare, its entities decoded; empty when it has none.
std::string tag_attribute(const std::string &inside, const char *name);

// Collects runs while markup_parse walks the text. The open tags live in bold and links, and
// current() compares them with the last run, so a tag by itself makes no run; one starts when the
// next text or blank arrives in a different style.
struct run_builder {
    std::vector<markup_run> runs;
    // A depth, not a switch: after "<b><strong>x</b>" one level is still open and the text stays
    // bold.
    int bold = 0;
    std::vector<std::string> links;  // the targets of the links open, innermost last
    // Belongs to the whole text, not to one run, so blanks on both sides of a tag still give one:
    // "a <b> c" becomes "a " and a bold "c".
    bool last_space = false;

    markup_run &current() {
        const bool b = bold > 0, l = !links.empty();
        // The conditional yields a temporary copy of the string, which lives as long as this
        // reference does.
        const std::string &href = l ? links.back() : std::string();
        // A line break run never takes text, so text after one starts a new run even in the same
        // style. Two neighbouring links with different targets stay apart through the href test.
        if (runs.empty() || runs.back().linebreak || runs.back().bold != b || runs.back().link != l ||
            runs.back().href != href) {
            markup_run r;
            r.bold = b;
            r.link = l;
            r.href = href;
            runs.push_back(r);
        }
        return runs.back();
    }
    void text(const std::string &t) {
        if (t.empty()) return;
        current().text += t;
        last_space = false;
    }
    // Reduces any stretch of white space, line ends included, to one blank.
    void space() {
        if (last_space) return;
        current().text += ' ';
        last_space = true;
    }
    void linebreak() {
        markup_run r;
        r.linebreak = true;
        runs.push_back(r);
        last_space = true;  // a blank after a break starts nothing
    }
    // Takes what stands between "<" and ">". The name ends at the first character that is no
    // letter or digit, so "br/" and "BR" both read as "br". Unknown tags change nothing, and the
    // text between them is still shown.
    void tag(const std::string &inside) {
        size_t i = 0;
        while (i < inside.size() && is_space(inside[i])) ++i;
        const bool closing = i < inside.size() && inside[i] == '/';
        if (closing) ++i;
        std::string name;
        while (i < inside.size() && std::isalnum(static_cast<unsigned char>(inside[i])))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(inside[i++])));
        if (name == "b" || name == "strong") {
            // Stops at zero, so a stray closing tag can't cancel a bold tag that comes later.
            bold = closing ? std::max(0, bold - 1) : bold + 1;
        } else if (name == "a") {
            // A link without "href" is pushed too, with an empty target, so that its closing tag
            // removes its own entry and not that of a link around it. It is drawn as a link, but
            // clicks skip it.
            if (!closing)
                links.push_back(tag_attribute(inside.substr(i), "href"));
            else if (!links.empty())
                links.pop_back();
        } else if (name == "br" || ((name == "p" || name == "div") && closing)) {
            linebreak();
        }
    }
};

// Walks the tag as a row of keys, each with an optional "=value", and returns the first value
// whose key matches. Keys are lowered before the comparison, so name must be given in lower case.
// A missing attribute and an empty one both give an empty string.
std::string tag_attribute(const std::string &inside, const char *name) {
    const size_t n = std::strlen(name);
    size_t i = 0;
    while (i < inside.size()) {
        while (i < inside.size() && is_space(inside[i])) ++i;
        size_t start = i;
        while (i < inside.size() && !is_space(inside[i]) && inside[i] != '=') ++i;
        std::string key = inside.substr(start, i - start);
        for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        while (i < inside.size() && is_space(inside[i])) ++i;
        std::string value;
        if (i < inside.size() && inside[i] == '=') {
            ++i;
            while (i < inside.size() && is_space(inside[i])) ++i;
            if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
                const char quote = inside[i++];
                const size_t end = inside.find(quote, i);
                // Without a closing quote, the value is the rest of the tag.
                value = inside.substr(i, end == std::string::npos ? std::string::npos : end - i);
                i = end == std::string::npos ? inside.size() : end + 1;
            } else {
                start = i;
                while (i < inside.size() && !is_space(inside[i])) ++i;
                value = inside.substr(start, i - start);
            }
        }
        if (key.size() == n && key == name) {
            std::string decoded;
            for (size_t k = 0; k < value.size();) {
                // Entities are decoded only after the value has been cut out, so a "&quot;" in it
                // can't end it: "x&quot;y" in double quotes gives x"y. An "&" that starts no known
                // entity is copied as it stands.
                if (const size_t used = take_entity(value.data(), value.size(), k, decoded)) {
                    k += used;
                } else {
                    decoded += value[k++];
                }
            }
            return decoded;
        }
        if (i == start) ++i;  // nothing read: step over the character
    }
    return std::string();
}

}  // namespace markup_detail

// Reads the text once from left to right; each turn consumes at least one byte, or ends the loop.
// "a <b>c</b><br>d" gives four runs: "a ", a bold "c", a line break and "d". Null gives no runs.
std::vector<markup_run> markup_parse(const char *text) {
    using namespace markup_detail;
    run_builder b;
    if (!text) return b.runs;
    const size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '<') {
            const char *end = static_cast<const char *>(std::memchr(text + i + 1, '>', n - i - 1));
            if (end) {
                b.tag(std::string(text + i + 1, end));
                i = static_cast<size_t>(end - text) + 1;
                continue;
            }
            // No end: the rest is text as it stands.
            b.text(std::string(text + i, n - i));
            break;
        }
        if (c == '&') {
            std::string decoded;
            if (const size_t used = take_entity(text, n, i, decoded)) {
                // Decoded text goes in as plain text, so "&lt;b&gt;" shows as <b> and is not read
                // as a tag.
                b.text(decoded);
                i += used;
                continue;
            }
            b.text("&");
            ++i;
            continue;
        }
        if (is_space(c)) {
            b.space();
            ++i;
            continue;
        }
        // The current character is none of those that stop the scan, so j ends past i and the word
        // is never empty.
        size_t j = i;
        while (j < n && text[j] != '<' && text[j] != '&' && !is_space(text[j])) ++j;
        b.text(std::string(text + i, j - i));
        i = j;
    }
    return b.runs;
}

namespace markup_detail {

// The starts of the whole UTF-8 characters of a text, and its end.
std::vector<size_t> char_starts(const std::string &t) {
    // Bytes of the form 10xxxxxx continue a character and are passed over. "a" followed by a
    // two-byte character gives 0, 1, 3, so entry k is also the length in bytes of the first k
    // characters.
    std::vector<size_t> starts;
    for (size_t i = 0; i < t.size(); ++i)
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(t.size());
    return starts;
}

// The length of the longest start of the word (whole characters, at least
// one) no wider than the width.
size_t fitting_start(const std::string &word, bool bold, const markup_measure &measure, double width) {
    // A binary search over the count of characters, which relies on a longer start never measuring
    // narrower than a shorter one.
    const std::vector<size_t> starts = char_starts(word);
    // starts[lo] is taken even when it does not fit; no character is
    // narrower than half a pixel, which bounds the search in a long word.
    size_t lo = 1, hi = std::min(starts.size() - 1, static_cast<size_t>(std::max(width, 0.0) * 2) + 1);
    while (lo < hi) {
        // Rounds up, so that lo = mid always makes progress. With 8 characters of 10 each and
        // width 30, mid is 5 (too wide), 3 (fits), then 4 (too wide), which leaves 3.
        const size_t mid = (lo + hi + 1) / 2;
        if (measure(word.substr(0, starts[mid]), bold) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // A word made only of continuation bytes has a single entry, its end, and the clamp then takes
    // it whole. For a word that isn't empty the result is thus never 0, so the caller's loop
    // always shortens it.
    return starts[std::min(lo, starts.size() - 1)];
}

}  // namespace markup_detail

// Places words from left to right, starting a new line when the next one doesn't fit. Each piece
// is one word, or part of one, in one style, with x and y at its top left corner. Blanks make no
// pieces, only gaps. Without a measure or a positive line height the result is empty.
std::vector<markup_piece> markup_layout(const std::vector<markup_run> &runs, const markup_measure &measure,
                                        double width, double lineheight, double maxheight) {
    using namespace markup_detail;
    std::vector<markup_piece> pieces;
    if (!measure || lineheight <= 0) return pieces;
    width = std::max(width, 1.0);
    // pending is the width of a blank seen but not yet placed. It counts only once another word
    // follows on the line, so a blank at the end of a line never causes a wrap, and several in a
    // row count as one.
    double x = 0, y = 0, pending = 0;
    // A maxheight of 0 or less sets no limit. A line is kept when its top is inside, even if its
    // bottom is not: with lines of 14 and a height of 30, those at 0, 14 and 28 stay.
    auto below = [&] { return maxheight > 0 && y >= maxheight; };
    auto newline = [&] {
        x = 0;
        pending = 0;
        y += lineheight;
    };
    for (const markup_run &run : runs) {
        if (below()) break;
        if (run.linebreak) {
            newline();
            continue;
        }
        size_t i = 0;
        const std::string &t = run.text;
        while (i < t.size() && !below()) {
            if (t[i] == ' ') {
                // Blanks at the start of a line are dropped.
                if (x > 0) pending = measure(" ", run.bold);
                ++i;
                continue;
            }
            size_t j = t.find(' ', i);
            if (j == std::string::npos) j = t.size();
            std::string word = t.substr(i, j - i);
            i = j;
            double w = measure(word, run.bold);
            // With width 100, x 60, a pending blank of 5 and a word of 40, the sum is 105 and the
            // word moves down. At x 0 no new line is started, as that would only leave an empty
            // one. A word whose style changes inside it arrives in two parts, and the line can
            // break between them.
            if (x > 0 && x + pending + w > width) newline();
            // A word wider than a whole line fills lines of its own.
            while (x == 0 && w > width && !below()) {
                // At least one character is cut off each time, even in a box narrower than that
                // character.
                const size_t cut = fitting_start(word, run.bold, measure, width);
                const std::string head = word.substr(0, cut);
                pieces.push_back({0, y, measure(head, run.bold), head, run.bold, run.link, run.href});
                word.erase(0, cut);
                newline();
                w = measure(word, run.bold);
            }
            // The word is used up when its last character was itself wider than the line; nothing
            // is left to place then.
            if (word.empty() || below()) continue;
            x += x > 0 ? pending : 0;
            pieces.push_back({x, y, w, word, run.bold, run.link, run.href});
            x += w;
            pending = 0;
        }
    }
    return pieces;
}

namespace markup_detail {

// --- The box ---------------------------------------------------------------------------------

struct markup_state {
    // Kept apart from t_markup because these members need constructors and destructors, while the
    // box's own memory comes from object_alloc. runs is the parse of text; set_text changes both
    // together.
    std::string text;
    std::vector<markup_run> runs;
    // The last layout and what it was made for.
    std::vector<markup_piece> pieces;
    // pieces may be used only while this is true and width and height match those asked for.
    // Whatever else affects the layout has to clear it.
    bool laid_out = false;
    // lineheight belongs to the same layout as pieces; markup_mousedown uses it as the height of
    // each piece.
    double width = -1, height = -1, lineheight = 14;
};

// The t_jbox must stay first, since box pointers are cast to this type. s is owned, made in
// markup_new and deleted in markup_free.
struct t_markup {
    t_jbox box;
    markup_state *s;
    object *listener;
    symbol *listenermessage;
    double border;
    char noviewport;
    t_jrgba bgcolor, textcolor;
    t_dictionary *kept;
};

qorclass *g_markup_class = nullptr;

// The one way to change the text, used by both the attribute and "prepend2". The size of the box
// may well be unchanged, so the old layout must be marked stale here or pieces_of would return it
// again.
void set_text(t_markup *x, std::string text) {
    x->s->text = std::move(text);
    x->s->runs = markup_parse(x->s->text.c_str());
    x->s->laid_out = false;
    jbox_redraw(&x->box);
}

// Makes a new font on each call, which the caller must destroy. An empty or missing font name
// falls back to the system font, then to Arial, and a size of 0 or less to 11. Callers allow for a
// null result.
t_jfont *font_of(t_markup *x, bool bold) {
    symbol *name = x->box.b_fontname && x->box.b_fontname->name[0] ? x->box.b_fontname : nullptr;
    const char *family = name ? name->name : systemfontsym()->name;
    const double size = x->box.b_fontsize > 0 ? x->box.b_fontsize : 11;
    return jfont_create(family && *family ? family : "Arial", 0, bold ? 1 : 0, size);
}

// The pieces for the box's present size: laid out again only when the text,
// the font or the size changed.
const std::vector<markup_piece> &pieces_of(t_markup *x, double width, double height, double *ascent) {
    // Returns a reference into the state, good until the next layout or the end of the box. The
    // fonts are made even when the layout is reused, because the ascent is read from them each
    // time.
    markup_state *s = x->s;
    t_jfont *regular = font_of(x, false), *bold = font_of(x, true);
    // Zeroed first, so that without a font the ascent is 0 and the line height falls back to 14.
    t_jfont_metrics m{};
    if (regular) jfont_extents(regular, &m);
    if (ascent) *ascent = m.ascent;
    if (!s->laid_out || s->width != width || s->height != height) {
        // Captures the two fonts by reference, so it must not outlive this call. A font that
        // couldn't be made measures everything as 0 wide.
        const markup_measure measure = [&](const std::string &t, bool b) {
            double w = 0, h = 0;
            if (t_jfont *f = b ? bold : regular) jfont_text_measure(f, t.c_str(), &w, &h);
            return w;
        };
        s->lineheight = m.height > 0 ? m.height : 14;
        s->pieces = markup_layout(s->runs, measure, width, s->lineheight, height);
        s->laid_out = true;
        s->width = width;
        s->height = height;
    }
    if (regular) jfont_destroy(regular);
    if (bold) jfont_destroy(bold);
    return s->pieces;
}

// The part of the box inside the border, at least 1 by 1; a negative border counts as 0. A box of
// 200 by 60 with a border of 4 leaves 192 by 52. Painting and clicks both use it, so that they
// agree on where the pieces lie.
void text_area(t_markup *x, const t_rect &r, double *w, double *h) {
    const double b = std::max(0.0, x->border);
    *w = std::max(1.0, r.width - 2 * b);
    *h = std::max(1.0, r.height - 2 * b);
}

void *markup_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_markup_class) return nullptr;
    auto *x = static_cast<t_markup *>(object_alloc(g_markup_class));
    if (!x) return nullptr;
    // Must exist before kept_box_start gets the dictionary: setting "text" goes straight to x->s.
    x->s = new markup_state;
    x->listener = nullptr;
    x->listenermessage = S("");
    x->border = 0;
    x->noviewport = 0;
    // Fully transparent, while the text starts as opaque black.
    x->bgcolor = t_jrgba{0, 0, 0, 0};
    x->textcolor = t_jrgba{0, 0, 0, 1};
    if (!qor::editor::kept_box_start(&x->box, &x->kept, JBOX_NODRAWBOX | JBOX_FONTATTR, 1, argv, d)) return nullptr;
    return x;
}

void markup_free(t_markup *x) {
    // Held aside and deleted last, so that anything kept_box_free sets off can still reach the
    // text.
    markup_state *s = x->s;
    qor::editor::kept_box_free(&x->box, x->kept);
    delete s;
}

void markup_paint(t_markup *x, object *view) {
    t_rect r{};
    t_jgraphics *g = qor::editor::interface_box_paint_start(&x->box, view, &x->bgcolor, &r);
    // The background has had its turn by now, so a box without text still shows its colour.
    if (!g || x->s->runs.empty()) return;
    double w = 0, h = 0, ascent = 0;
    text_area(x, r, &w, &h);
    const std::vector<markup_piece> &pieces = pieces_of(x, w, h, &ascent);
    const double b = std::max(0.0, x->border);
    // pieces_of has destroyed the fonts it measured with; font_of makes equal ones for drawing.
    t_jfont *regular = font_of(x, false), *bold = font_of(x, true);
    jgraphics_save(g);
    // The layout keeps a last line that sticks out at the bottom; the clip cuts it at the border.
    jgraphics_clip(g, b, b, w, h);
    jgraphics_set_source_jrgba(g, &x->textcolor);
    for (const markup_piece &p : pieces) {
        if (t_jfont *f = p.bold ? bold : regular) jgraphics_select_jfont(g, f);
        // Text is drawn from its baseline while p.y is the top of the line, hence the ascent. With
        // border 4, p.y 14 and ascent 11 the baseline is at 29 and a link's underline starts at
        // 30.
        jgraphics_move_to(g, b + p.x, b + p.y + ascent);
        jgraphics_show_text(g, p.text.c_str());
        if (p.link) {
            jgraphics_rectangle(g, b + p.x, b + p.y + ascent + 1, p.width, 1);
            jgraphics_fill(g);
        }
    }
    jgraphics_restore(g);
    if (regular) jfont_destroy(regular);
    if (bold) jfont_destroy(bold);
}

// A click on a link tells the listener, its message followed by the words
// of the link's target; anywhere else it does nothing.
long markup_mousedown(t_markup *x, object *, t_pt pt, long) {
    // Returns 1 only when a link's message was sent. Without a listener or a message name, no
    // layout is done at all.
    if (!x->listener || !x->listenermessage || !*x->listenermessage->name) return 0;
    t_rect r{};
    jbox_get_patching_rect(&x->box, &r);
    double w = 0, h = 0;
    text_area(x, r, &w, &h);
    const double b = std::max(0.0, x->border);
    for (const markup_piece &p : pieces_of(x, w, h, nullptr)) {
        if (!p.link || p.href.empty()) continue;
        // The right and bottom edges are outside, so a point between two touching pieces belongs
        // to one of them. The gap between two words of a link belongs to neither, and a click
        // there does nothing.
        if (pt.x < b + p.x || pt.x >= b + p.x + p.width || pt.y < b + p.y || pt.y >= b + p.y + x->s->lineheight)
            continue;
        long ac = 0;
        atom *av = nullptr;
        atom_setparse(&ac, &av, p.href.c_str());
        // The listener may change this box's text in answer, which would replace the pieces being
        // walked. So neither p nor the loop is used after this; only av, which is separate memory,
        // is still freed.
        typedmess(x->listener, x->listenermessage, ac, av);
        if (av) sysmem_freeptr(av);
        return 1;
    }
    return 0;
}

// Becomes part of the text itself, so reading "text" gives it back too. Repeated calls stack up
// with the latest in front: "a" and then "b" before "t" gives "bat".
void markup_prepend2(t_markup *x, const char *text) {
    if (!text || !*text) return;
    set_text(x, std::string(text) + x->s->text);
}

t_qor_err text_get(t_markup *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -4;
    // The whole markup, blanks included, is handed out as one symbol, which text_set takes back
    // unchanged.
    atom_setsym(*av, gensym(x->s->text.c_str()));
    *ac = 1;
    return 0;
}

t_qor_err text_set(t_markup *x, object *, long ac, atom *av) {
    // A single symbol is taken as it stands. Anything else, such as several words or a number, is
    // first joined into one text, and no atoms at all empty the box.
    if (ac == 1 && av && atom_gettype(av) == ATOM_SYM) {
        set_text(x, atom_getsym(av)->name);
        return 0;
    }
    char *text = nullptr;
    long size = 0;
    if (ac > 0 && av) atom_gettext(ac, av, &size, &text, 0);
    // set_text gets a string of its own, so the buffer can be freed right after.
    set_text(x, text ? text : "");
    if (text) sysmem_freeptr(text);
    return 0;
}

void markup_jsave(t_markup *x, t_dictionary *d) { qor::editor::kept_entries_append(x->kept, d); }

t_qor_err markup_notify(t_markup *x, symbol *s, symbol *msg, void *sender, void *data) {
    // pieces_of compares only the width and height, so a new font in a box of the same size would
    // go unnoticed without this.
    if (msg == S("attr_modified") && sender == x) {
        x->s->laid_out = false;  // a font or the border may have changed
        jbox_redraw(&x->box);
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

}  // namespace markup_detail

std::string markup_box_text(object *box) {
    using namespace markup_detail;
    if (!box || !g_markup_class || object_classname(box) != S("markup")) return std::string();
    return reinterpret_cast<t_markup *>(box)->s->text;
}

// Gives tests and other callers a copy, laid out for the patching rectangle, so it stays valid
// when the box changes. This goes through the same cache as painting.
std::vector<markup_piece> markup_box_pieces(object *box) {
    using namespace markup_detail;
    if (!box || !g_markup_class || object_classname(box) != S("markup")) return {};
    auto *x = reinterpret_cast<t_markup *>(box);
    t_rect r{};
    jbox_get_patching_rect(&x->box, &r);
    double w = 0, h = 0;
    text_area(x, r, &w, &h);
    return pieces_of(x, w, h, nullptr);
}

}  // namespace qor::content

extern "C" void markup_initclass(void) {
    using namespace qor::content;
    using namespace qor::content::markup_detail;
    if (g_markup_class) return;
    qorclass *c = class_new("markup", as_method(markup_new), as_method(markup_free), sizeof(t_markup), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_FONTATTR);
    class_addmethod(c, as_method(markup_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(markup_prepend2), "prepend2", ARG_DIRECT, 0);
    class_addmethod(c, as_method(markup_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(markup_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(markup_notify), "notify", ARG_DIRECT, 0);
    // Needs a getter and setter because the text lives in markup_state, not at a fixed offset in
    // the box, and because setting it must parse it again.
    class_addattr(c, attribute_new("text", S("symbol"), 0, as_method(text_get), as_method(text_set)));
    class_attr_addattr_parse(c, "text", "save", S("long"), 0, "1");
    // Unlike "text", "border" and "noviewport", neither this nor "listenermessage" is given "save"
    // here.
    class_addattr(c, attr_offset_new("listener", S("object"), 0, nullptr, nullptr, offsetof(t_markup, listener)));
    class_addattr(c, attr_offset_new("listenermessage", S("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_markup, listenermessage)));
    class_addattr(c, attr_offset_new("border", S("float64"), 0, nullptr, nullptr, offsetof(t_markup, border)));
    class_attr_addattr_parse(c, "border", "save", S("long"), 0, "1");
    class_addattr(c, attr_offset_new("noviewport", S("char"), 0, nullptr, nullptr, offsetof(t_markup, noviewport)));
    class_attr_addattr_parse(c, "noviewport", "save", S("long"), 0, "1");
    qor::editor::interface_box_colour_attr(c, "bgcolor", offsetof(t_markup, bgcolor), "Background Color");
    qor::editor::interface_box_colour_attr(c, "textcolor", offsetof(t_markup, textcolor), "Text Color");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 200. 60.");
    class_register(S("box"), c);
    // Stays null until the class is complete; markup_new and the two lookup functions test it
    // before they touch a box.
    g_markup_class = c;
}
