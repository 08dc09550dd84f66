// The search-to-SQL compiler.
#include "content/search/search_compiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "content/database/ascii_fold.h"
#include "content/search/search_services.h"
#include "qor/qor_menus.h"
#include "qor/qor_path.h"

namespace qor::content {

// Turns the tokens of a typed search into the condition of an SQL statement over _things, and
// gives plain searches a matcher that needs no statement. unibrowser_search_parse_do compiles one
// level and calls itself for groups; unibrowser_search_parse wraps it for a whole search and adds
// the factory exclusion. A collection that is itself a query is compiled the same way.
// t_unibrowser_queryinfo carries the text, order, limit and factory flag, and an inner query hands
// order and limit outwards through passto before its text is read. plain_word and
// unibrowser_search_plainword_matches hold the same rule and must change together.
const char *const knownkinds =
    "(  'object', 'patcher', 'project', 'helpfile', 'java', 'javascript', 'shader', 'pass', 'material', 'model', "
    "'textfile', 'json', 'xmlfile', 'yaml', 'audiofile', 'moviefile', 'imagefile', 'vectorimagefile', "
    "'snippetfile', 'qorfortarv', 'collective', 'treskdsp', 'treskbrz', 'treskexpr', 'treskobject_common', "
    "'treskobject_dsp', 'treskobject_brizel', 'velkobject')";
const char *const dockinds = "('reffile', 'tutorial', 'vignette')";

namespace {

// The query collections compiled for one collection named by a search, the
// ones it names included.
constexpr std::size_t kMostCollectionsCompiled = 4096;

// Starts with a blank so that an operator word can be put straight before it.
const char *const kBuildDate = " (_added > (SELECT _value from _environment WHERE _key IS 'builddate')) ";

// The alternatives of a name column: the start, and a word after a blank,
// ".", "-" or "_".
std::string name_alternatives(const char *column, const std::string &w, const std::string &e) {
    const std::string c(column);
    // w arrives escaped and e is its escape clause. The "_" alternative brings a clause of its
    // own, because the underscore before the word is escaped whatever w holds: bare, LIKE would
    // take it for any one character. The ORs are not enclosed here, so callers put them in
    // parentheses.
    return c + " LIKE '" + w + "%'" + e + "OR " + c + " LIKE '% " + w + "%'" + e + "OR " + c + " LIKE '%." + w + "%'" +
           e + "OR " + c + " LIKE '%-" + w + "%'" + e + "OR " + c + " LIKE '%\\_" + w + "%' ESCAPE '\\'";
}

// The longer the word, the wider the match. One byte must start the file name or the name; two may
// also start a later word in either; three or more may stand anywhere in them, or start a word of
// the tags or the description. The size is counted in bytes on the escaped word.
std::string plain_word(const std::string &op, const std::string &w, const std::string &e) {
    std::string x;
    if (w.size() > 2) {
        x = " OR (_filename LIKE '%" + w + "%'" + e + ") OR (_name LIKE '%" + w + "%'" + e + ") OR (_tags LIKE '" + w +
            "%'" + e + "OR _tags LIKE '% " + w + "%'" + e + ") OR (" + name_alternatives("_desc", w, e) + ")";
    } else if (w.size() == 2) {
        x = " OR _filename LIKE '% " + w + "%'" + e + "OR _filename LIKE '%." + w + "%'" + e + "OR _filename LIKE '%-" +
            w + "%'" + e + "OR _filename LIKE '%\\_" + w + "%' ESCAPE '\\' OR _name LIKE '% " + w + "%'" + e +
            "OR _name LIKE '%." + w + "%'" + e + "OR _name LIKE '%-" + w + "%'" + e + "OR _name LIKE '%\\_" + w +
            "%' ESCAPE '\\'";
    }
    // x carries on the ORs inside the outer parentheses, so an op such as "AND NOT" applies to all
    // the alternatives and not to the first alone.
    return op + "((_filename LIKE '" + w + "%'" + e + ") OR (_name LIKE '" + w + "%'" + e + x + ")) ";
}

// Whether w starts the text or follows one of the separators in it.
bool starts_after(std::string_view text, std::string_view w, std::string_view separators) {
    if (text.substr(0, w.size()) == w) return true;
    // The search begins at 1 so that text[at - 1] exists, and goes on after a hit in the middle of
    // a word. For "sy" in "easy-synth" the hit at 2 follows "a" and is passed over; the one at 5
    // follows "-" and counts.
    for (std::size_t at = text.find(w, 1); at != std::string_view::npos; at = text.find(w, at + 1))
        if (separators.find(text[at - 1]) != std::string_view::npos) return true;
    return false;
}

// A word of a name or description starts it or follows a blank, ".", "-" or
// "_"; one of the tags starts them or follows a blank.
constexpr std::string_view kWordSeparators = " .-_";
constexpr std::string_view kTagSeparators = " ";

std::string kind_condition(const searchterm_token &t) {
    const std::string &k = t.text;
    const std::string n = t.negated() ? "NOT " : "";
    if (k == "code") return "(_kind " + n + "IN ('java', 'javascript')) ";
    // The underscore is escaped to be a plain character: 'treskobject_common' and
    // 'treskobject_dsp' match, a bare 'treskobject' does not.
    if (k == "treskobject") return "(_kind " + n + "LIKE 'treskobject\\_%' ESCAPE '\\') ";
    if (k == "opengl") return "(_kind " + n + "IN ('shader', 'pass', 'material', 'model')) ";
    if (k == "tresk") return "(_kind " + n + "IN ('treskdsp', 'treskbrz', 'treskexpr')) ";
    if (k == "image" || k == "picture") return "(_kind " + n + "IN ('imagefile', 'vectorimagefile')) ";
    if (k == "text") return "(_kind " + n + "IN ('textfile', 'json', 'xmlfile', 'yaml')) ";
    if (k == "other") {
        const std::string m = t.negated() ? "" : "NOT ";
        return "(_kind " + m + "IN " + knownkinds + "AND _kind " + m + "IN " + dockinds + ") ";
    }
    // Everyday words become the stored kind, so "sound" gives "(_kind IS 'audiofile') ". Any other
    // text is taken as a kind's own name and quoted, since it comes from the user.
    const std::string value = k == "audio" || k == "sound"   ? "audiofile"
                              : k == "video" || k == "movie" ? "moviefile"
                              : k == "snippet"               ? "snippetfile"
                                                             : sql_quoted(k);
    return "(_kind IS " + n + "'" + value + "') ";
}

// The quoted file list of a "filelist" collection.
std::string quote_filelist(const std::string &text) {
    std::string out;
    for (const std::string &piece : split(text, ", ")) {
        // Each piece adds at least its two quotes, so out is empty only before the first piece,
        // and an empty result means there were no pieces.
        if (!out.empty()) out += ",";
        out += "'" + sql_quoted(piece) + "'";
    }
    return out;
}

// Gives a condition with a blank before it, ready to follow an operator word. An empty text means
// there is nothing to use: no such collection, an empty one, another type, or a query that was
// refused. The caller may then try the next place.
std::string contents_condition(const std::string &place, const std::string &name, t_unibrowser_queryinfo &q) {
    const auto &find = search_services_get().find_collection;
    std::string type, contents;
    if (!find || !find(place, name, type, contents)) return std::string();
    if (type == "filelist") {
        const std::string list = quote_filelist(contents);
        return list.empty() ? std::string() : " (_filename IN (" + list + ")) ";
    }
    if (type == "query") {
        // A query collection may name collections in its turn; one that comes
        // back to a collection being compiled would be compiled for ever, and
        // collections naming others several times each are compiled as often
        // as their paths from the first multiply.
        thread_local std::vector<std::pair<std::string, std::string>> compiling;
        // Counts every collection compiled under the outermost one, not the depth, so it is not
        // lowered on leaving. If each of 13 levels names the next one twice, the depth stays small
        // while the compilations pass 4096.
        thread_local std::size_t compiled = 0;
        const std::pair<std::string, std::string> self{place, name};
        if (std::find(compiling.begin(), compiling.end(), self) != compiling.end()) {
            object_error(nullptr, "search: the collection \"%s\" refers to itself", name.c_str());
            return std::string();
        }
        // An empty stack means this is the outermost collection, so two collections named side by
        // side in a search each start from zero.
        if (compiling.empty()) compiled = 0;
        if (++compiled > kMostCollectionsCompiled) {
            // Posted only for the first collection over the limit; the count goes on rising, so
            // the rest are refused in silence.
            if (compiled == kMostCollectionsCompiled + 1)
                object_error(nullptr, "search: the collection \"%s\" names more than %zu collections",
                             compiling.empty() ? name.c_str() : compiling.front().second.c_str(),
                             kMostCollectionsCompiled);
            return std::string();
        }
        token_list tokens = unibrowser_search_searchstring_to_tokenlist(contents.c_str());
        if (tokens.empty()) return std::string();
        t_unibrowser_queryinfo inner;
        inner.tokens = &tokens;
        // Keeps the factory exclusion out of the nested text; whether it applies is settled once,
        // for the whole search.
        inner.includefactory = true;
        compiling.push_back(self);
        // Takes the name off on every way out, exceptions included. Left on the stack, it would
        // make the next use of the same collection look like a reference to itself.
        struct leave {
            ~leave() { compiling.pop_back(); }
        } done;
        unibrowser_search_parse(inner, std::string());
        // Must come before querystring(), which would otherwise write ORDER BY and LIMIT inside
        // the parentheses, where SQL does not allow them. If the parse found nothing, the text is
        // empty and so is the result.
        inner.passto(q);
        const std::string qs = inner.querystring();
        return qs.empty() ? std::string() : " (" + qs + ") ";
    }
    return std::string();
}

}  // namespace

std::string t_unibrowser_queryinfo::tail() const {
    std::string out;
    if (!orderby.empty()) out += " ORDER BY " + orderby + " ";
    // A limit of 0 stands for none. With the order "_added DESC" and the limit 20 the statement
    // ends in both clauses, in the order SQL asks for.
    if (limit != 0) out += " LIMIT " + std::to_string(limit) + " ";
    return out;
}

std::string t_unibrowser_queryinfo::querystring() const { return base + where + tail(); }

// Moves the order and the limit outwards. A value the outer query already has wins, and the inner
// one is cleared either way so that its text carries neither.
void t_unibrowser_queryinfo::passto(t_unibrowser_queryinfo &other) {
    if (!orderby.empty()) {
        if (other.orderby.empty()) other.orderby = orderby;
        orderby.clear();
    }
    if (limit != 0) {
        if (other.limit == 0) other.limit = limit;
        limit = 0;
    }
    // Overwritten, not combined: a caller either gives the inner query its own flag first or sets
    // the flag again afterwards.
    other.includefactory = includefactory;
}

std::string escape_suffix(const std::string &escaped) {
    // A backslash the user typed is doubled too, which only reads as one
    // backslash under the escape clause.
    return escaped.find_first_of("%_\\") != std::string::npos ? " ESCAPE '\\' " : " ";
}

const std::string &unibrowser_search_factory_query() {
    static const std::string rv = " _factory != 1 ";
    return rv;
}

std::string unibrowser_search_addprojectstatus() {
    std::string out;
    const auto &projects = search_services_get().open_projects;
    if (!projects) return out;
    // Each piece opens with OR, to follow the test for an empty status inside the head's
    // parentheses.
    for (const std::string &name : projects()) out += " OR _status IS 'project:" + sql_quoted(name) + "'";
    return out;
}

// Rewrites "2024-3-5" or "2024/3/5" as "2024-03-05". The statement compares dates as quoted text,
// and the zeros make the order of the texts the order of the days. When neither form fits, the
// result is -1 and text stays as it was.
long unibrowser_search_fixdate(std::string &text) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3 && std::sscanf(text.c_str(), "%d/%d/%d", &y, &m, &d) != 3)
        return -1;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    text = buf;
    return 0;
}

// Gives the quoted file names, without folders, of both recent lists, to stand inside "IN (...)".
// Entries that are not symbols or cannot be resolved are left out. The result may be empty: SQLite
// accepts "IN ()".
std::string unibrowser_search_recentfiles_to_string() {
    std::string out;
    for (const char *list : {"openrecent", "openrecentproject"}) {
        long n = 0;
        atom *av = nullptr;
        recent_getlist(gensym(list), &n, &av);
        for (long i = 0; i < n && av; ++i) {
            if (atom_gettype(av + i) != ATOM_SYM || !atom_getsym(av + i)) continue;
            t_path path = 0;
            char name[QOR_FILENAME_CHARS] = {0};
            if (path_frompathname(atom_getsym(av + i)->name, &path, name) != 0 || !name[0]) continue;
            if (!out.empty()) out += ",";
            out += "'" + sql_quoted(name) + "'";
        }
        // The list's atoms are this function's to free, once for each of the two lists.
        if (av) sysmem_freeptr(av);
    }
    return out;
}

// The first "@" parts the name from the place: "drums@user" looks for "drums" in "user" only.
// Without a place, "user", "hollowmere" and then the packages are tried in turn, and the first to
// give a condition wins.
std::string unibrowser_search_collection_contents_to_string(const std::string &text, t_unibrowser_queryinfo &q) {
    const std::string whole = unquote(text);
    const std::size_t at = whole.find('@');
    const std::string name = whole.substr(0, at);
    const std::string place = at == std::string::npos ? std::string() : whole.substr(at + 1);
    if (!place.empty()) return contents_condition(place, name, q);
    for (const char *p : {"user", "hollowmere"}) {
        const std::string c = contents_condition(p, name, q);
        if (!c.empty()) return c;
    }
    if (const auto &packages = search_services_get().package_collection_names)
        for (const auto &package : packages()) {
            const std::string c = contents_condition(package.first, name, q);
            if (!c.empty()) return c;
        }
    return std::string();
}

namespace {

// AND binds closer than OR: a condition of alternatives goes in parentheses
// before anything is ANDed to it.
void parenthesise_ored(t_unibrowser_queryinfo &q) {
    if (!q.ored) return;
    q.where = " (" + q.where + ") ";
    // Cleared so that a level already enclosed for its kinds or packages is not enclosed again by
    // unibrowser_search_parse.
    q.ored = false;
}

}  // namespace

long unibrowser_search_parse(t_unibrowser_queryinfo &q, const std::string &default_prefix) {
    const long rv = unibrowser_search_parse_do(q, default_prefix);
    // The statement's head and the factory exclusion hold for every
    // alternative, not the last alone.
    if (rv == 0) parenthesise_ored(q);
    // Groups are compiled by unibrowser_search_parse_do, so the exclusion is written once, at the
    // end. Every piece of the condition ends in a blank, which keeps "AND" apart from what
    // precedes it.
    if (rv == 0 && !q.includefactory) q.where += "AND" + unibrowser_search_factory_query();
    return rv;
}

// Appends the condition of one level to q.where. It returns -1 when the tokens gave no condition,
// and then where is untouched and the caller must not join anything to it.
long unibrowser_search_parse_do(t_unibrowser_queryinfo &q, const std::string &default_prefix) {
    if (!q.tokens) return -1;
    bool empty = true;
    std::vector<searchterm_token *> kinds, packages;
    std::string held;  // the newest-additions condition, without an operator word
    bool have_held = false;
    const std::size_t count = q.tokens->size();
    for (std::size_t i = 0; i < count; ++i) {
        searchterm_token *t = (*q.tokens)[i].get();
        // A token that gave no condition does not count: after an unreadable date, the next word
        // still opens the level, with no AND or OR before it.
        const bool first = i == 0 || empty;
        // Negation is tested before OR, so a negated token is always joined by AND NOT.
        const std::string op = first ? (t->negated() ? "NOT" : "")
                                     : (t->negated()                   ? "AND NOT"
                                        : t->flags == SEARCHTERM_OR ? "OR"
                                                                       : "AND");
        if (t->type == 0) {
            if (t->children.empty()) continue;
            t_unibrowser_queryinfo inner;
            inner.tokens = &t->children;
            // The group starts from this level's flag because passto writes it back; otherwise a
            // group without any say in the matter would reset it.
            inner.includefactory = q.includefactory;
            if (unibrowser_search_parse_do(inner, t->prefix) == 0) {
                inner.passto(q);
                // The parentheses keep the group's own ORs inside it, so only the operator joining
                // the group marks this level as ored.
                q.where += " " + op + " ( " + inner.querystring() + " ) ";
                q.ored = q.ored || op == "OR";
                empty = false;
            }
            continue;
        }
        // The token's own field comes before the one given for its level; with neither, the word
        // is looked for in the names, tags and description.
        const std::string &field = !t->prefix.empty() ? t->prefix : default_prefix;
        const std::string w = escape_forlike(t->text);
        const std::string e = escape_suffix(w);
        std::string c;
        if (field.empty()) {
            c = plain_word(op, w, e);
        } else if (field == "name" || field == "filename") {
            c = op + " ((" + name_alternatives("_filename", w, e) + ") OR (" + name_alternatives("_name", w, e) + ")) ";
        } else if (field == "tag" || field == "tags") {
            // Tags may also be parted by commas here, an alternative plain_word does not have.
            c = op + " (_tags LIKE '" + w + "%'" + e + "OR _tags LIKE '% " + w + "%'" + e + "OR _tags LIKE '%," + w +
                "%'" + e + ") ";
        } else if (field == "text") {
            c = op + " (_filtertext LIKE '" + w + "%'" + e + "OR _filtertext LIKE '% " + w + "%'" + e + ") ";
        } else if (field == "path" || field == "location") {
            c = op + " (_path LIKE '%" + w + "%'" + e + ") ";
            // The flag is for the whole search, not this term: without it, the exclusion would
            // drop the factory files found at that path.
            q.includefactory = true;
        } else if (field == "before" || field == "after") {
            // Worked on as a copy, since the date is rewritten in place. An unreadable date leaves
            // c empty and the term is passed over.
            std::string date = t->text;
            if (unibrowser_search_fixdate(date) == 0)
                c = op + " (_modified " + (field == "before" ? "<" : ">") + " '" + sql_quoted(date) + "') ";
        } else if (field == "collection") {
            // q goes along so that a query collection's order and limit reach this level.
            const std::string cond = unibrowser_search_collection_contents_to_string(t->text, q);
            if (!cond.empty()) {
                c = op + cond;
                q.includefactory = true;
            }
        } else if (field == "recent") {
            const std::string list = unibrowser_search_recentfiles_to_string();
            // An empty list matches nothing (or, negated, everything).
            c = op + " (_filename" + (t->text == "true" ? "" : " NOT") + " IN (" + list + ")) ";
            q.includefactory = true;
        } else if (field == "factory") {
            // The flag follows the last token that sets it: "path:x factory:false" ends without
            // factory files, "factory:false path:x" with them.
            q.includefactory = t->text == "true";
        } else if (field == "lastadded") {
            // Held back until the end of the level, where it is joined by AND whatever operator
            // the token had. An order or limit set earlier stays.
            held = (t->negated() ? "NOT" : "") + std::string(kBuildDate);
            have_held = true;
            if (q.orderby.empty()) q.orderby = "_added DESC";
            if (q.limit == 0) q.limit = std::atoi(t->text.c_str());
        } else if (field == "kind") {
            // Only gathered here: kinds and packages are written after the loop, each as one ORed
            // group.
            kinds.push_back(t);
        } else if (field == "package") {
            packages.push_back(t);
            q.includefactory = true;
        }
        if (!c.empty()) {
            q.where += c;
            q.ored = q.ored || op == "OR";
            empty = false;
        }
    }
    // The kinds, the packages and the newest additions hold for the whole
    // level.
    if (!kinds.empty() || !packages.empty() || have_held) parenthesise_ored(q);
    if (!kinds.empty()) {
        q.where += std::string(empty ? "" : "AND") + " (";
        // "kind:audio kind:movie" gives "(_kind IS 'audiofile') OR (_kind IS 'moviefile')": a file
        // has one kind, so joining them by AND would find nothing.
        for (std::size_t i = 0; i < kinds.size(); ++i) q.where += (i ? "OR " : "") + kind_condition(*kinds[i]);
        q.where += ") ";
        empty = false;
    }
    if (!packages.empty()) {
        q.where += std::string(empty ? "" : "AND") + " (";
        for (std::size_t i = 0; i < packages.size(); ++i) {
            const searchterm_token &t = *packages[i];
            const std::string n = t.negated() ? "NOT " : "";
            q.where += i ? "OR " : "";
            q.where += t.text == "NULL" ? "(_package IS " + n + "NULL OR _package IS '') "
                                        : "(_package IS " + n + "'" + sql_quoted(t.text) + "') ";
        }
        q.where += ") ";
        empty = false;
    }
    if (have_held) {
        q.where += (empty ? "" : " AND ") + held;
        q.includefactory = true;
        empty = false;
    }
    return empty ? -1 : 0;
}

// Ends in "AND ", so it needs a condition after it, and one with ORs must already be in
// parentheses or its later alternatives would escape the head's tests.
std::string unibrowser_search_statement_head() {
    return "SELECT DISTINCT _filename, _kind, _type, _typedesc, _added, _created, _modified, _tags, _path, _name, "
           "_desc, _package, _icon, _meta FROM _things WHERE (_filename IS NOT NULL AND (_status IS ''" +
           unibrowser_search_addprojectstatus() + ") AND _kind NOT IN ('folder', 'application')) AND ";
}

// Gives the words in lower case when each token is a plain word joined by AND. An empty list means
// the search needs the statement; one field, negation, OR or special character anywhere is enough
// for that.
std::vector<std::string> unibrowser_search_plainwords(const token_list &tokens) {
    std::vector<std::string> words;
    for (const auto &t : tokens) {
        if (t->type != 1 || !t->prefix.empty() || t->negated() || t->flags == SEARCHTERM_OR || t->text.empty())
            return {};
        std::string w;
        for (const char c : t->text) {
            // Characters LIKE treats or the literal escapes, and letters
            // beyond ASCII, take the statement.
            if (static_cast<unsigned char>(c) >= 0x80 || c == '%' || c == '_' || c == '\\' || c == '\'') return {};
            w += ascii_lower(c);
        }
        words.push_back(std::move(w));
    }
    return words;
}

// Compares bytes as they are, so the four texts must be in lower case like the words. It tests one
// word; a search of several needs each to match.
bool unibrowser_search_plainword_matches(std::string_view w, std::string_view filename, std::string_view name,
                                         std::string_view tags, std::string_view desc) {
    if (w.size() > 2)
        return filename.find(w) != std::string_view::npos || name.find(w) != std::string_view::npos ||
               starts_after(tags, w, kTagSeparators) || starts_after(desc, w, kWordSeparators);
    // With two bytes, "sy" finds "my-synth" but not "easy"; with three, "syn" is found anywhere in
    // a name, as in "presynth".
    if (w.size() == 2) return starts_after(filename, w, kWordSeparators) || starts_after(name, w, kWordSeparators);
    return filename.substr(0, w.size()) == w || name.substr(0, w.size()) == w;
}

}  // namespace qor::content
