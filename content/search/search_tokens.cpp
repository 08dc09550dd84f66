// Reading a search text into terms and groups, and writing it back in its
// normalised form.
#include "content/search/search_tokens.h"

#include <cctype>
#include <cstring>

namespace qor::content {

namespace {

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The list that holds the children of group, or the top level.
token_list &level_of(searchterm_token *group, token_list &top) { return group ? group->children : top; }

long operator_of(bool n, bool a, bool o) {
    return n ? long(SEARCHTERM_NOT) : a ? long(SEARCHTERM_AND) : o ? long(SEARCHTERM_OR) : 0L;
}

// A field name at s: a run of characters other than "(", ")", ":" and the
// blank, then ":", then after optional blanks something non-blank. The
// length of the run, or 0.
std::size_t field_name_at(const char *s) {
    std::size_t n = 0;
    while (s[n] && s[n] != '(' && s[n] != ')' && s[n] != ':' && s[n] != ' ') ++n;
    if (n == 0 || s[n] != ':') return 0;
    const char *after = s + n + 1;
    while (*after && blank(*after)) ++after;
    return *after ? n : 0;
}

// The operator word at s ("AND", "OR", "NOT" followed by a blank, the end or
// "("): its mark, or 0.
long operator_at(const char *s) {
    static const struct {
        const char *word;
        long mark;
    } words[] = {{"AND", SEARCHTERM_AND}, {"NOT", SEARCHTERM_NOT}, {"OR", SEARCHTERM_OR}};
    for (const auto &w : words) {
        const std::size_t n = std::strlen(w.word);
        if (std::strncmp(s, w.word, n) == 0 && (s[n] == ' ' || s[n] == 0 || s[n] == '(')) return w.mark;
    }
    return 0;
}

// Closing a group: a group with one child gives its place to the child.
void close_group(searchterm_token *group, token_list &top) {
    if (!group || group->children.size() != 1) return;
    token_list &outer = level_of(group->parent, top);
    for (auto &slot : outer) {
        if (slot.get() != group) continue;
        std::unique_ptr<searchterm_token> child = std::move(group->children.front());
        child->parent = group->parent;
        slot = std::move(child);  // frees the group
        return;
    }
}

void append_cut(std::string &out, const std::string &fragment) {
    out += fragment.size() > 1023 ? fragment.substr(0, 1023) : fragment;
}

void add_element(t_dictionary *elements, const std::string &key_text, const std::string &text) {
    if (!elements) return;
    symbol *key = gensym(key_text == "tag" || key_text == "tags" ? "tags" : key_text.c_str());
    std::vector<atom> items;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(elements, key, &ac, &av) == 0 && av) items.assign(av, av + ac);
    dictionary_deleteentry(elements, key);
    atom a;
    atom_setsym(&a, gensym(text.c_str()));
    items.push_back(a);
    dictionary_appendatoms(elements, key, static_cast<long>(items.size()), items.data());
}

}  // namespace

std::unique_ptr<searchterm_token> searchterm_token_new(long type, searchterm_token *parent, const std::string &prefix,
                                                       const std::string &text, long flags) {
    if (type != 0 && text.empty()) return nullptr;
    auto t = std::make_unique<searchterm_token>();
    t->type = type ? 1 : 0;
    t->parent = parent;
    t->prefix = prefix;
    if (t->type == 1) t->text = text;
    t->flags = flags;
    return t;
}

token_list unibrowser_search_searchstring_to_tokenlist(const char *text) {
    token_list top;
    if (!text) return top;
    searchterm_token *current = nullptr;
    int depth = 0, beyond = 0;  // groups open, and parentheses open past the deepest group
    std::string field;
    bool has_field = false, mark_not = false, mark_and = false, mark_or = false;
    const auto clear_pending = [&] {
        field.clear();
        has_field = mark_not = mark_and = mark_or = false;
    };
    const char *s = text;
    while (true) {
        while (*s && blank(*s)) ++s;
        if (!*s) break;
        if (!has_field) {
            if (const std::size_t n = field_name_at(s)) {
                field.assign(s, std::min(n, kSearchFieldChars));
                has_field = true;
                s += n + 1;
                continue;
            }
        }
        if (const long mark = operator_at(s)) {
            (mark == SEARCHTERM_NOT ? mark_not : mark == SEARCHTERM_AND ? mark_and : mark_or) = true;
            while (*s && std::isalpha(static_cast<unsigned char>(*s))) ++s;
            continue;
        }
        std::string word;
        if (*s == '"') {
            const char *end = std::strchr(s + 1, '"');
            const std::size_t n = end ? static_cast<std::size_t>(end - s - 1) : std::strlen(s + 1);
            word.assign(s + 1, std::min(n, kSearchWordChars));
            s += 1 + n + (end ? 1 : 0);
        } else if (*s == '(') {
            ++s;
            if (depth >= kSearchGroupDepth) {
                ++beyond;
                continue;
            }
            auto group = searchterm_token_new(0, current, has_field ? field : std::string(),
                                              std::string(), operator_of(mark_not, mark_and, mark_or));
            searchterm_token *made = group.get();
            level_of(current, top).push_back(std::move(group));
            current = made;
            ++depth;
            continue;
        } else if (*s == ')') {
            ++s;
            if (beyond > 0) {
                --beyond;
                continue;
            }
            if (depth == 0) continue;
            --depth;
            searchterm_token *closing = current;
            current = current->parent;
            close_group(closing, top);
            continue;
        } else {
            std::size_t n = 0;
            while (s[n] && !blank(s[n]) && s[n] != '(' && s[n] != ')') ++n;
            word.assign(s, std::min(n, kSearchWordChars));
            s += n;
        }
        if (auto term = searchterm_token_new(1, current, has_field ? field : std::string(), word,
                                             operator_of(mark_not, mark_and, mark_or)))
            level_of(current, top).push_back(std::move(term));
        clear_pending();
    }
    while (current) {
        searchterm_token *closing = current;
        current = current->parent;
        close_group(closing, top);
    }
    return top;
}

void unibrowser_search_do_optimize(token_list &list, const std::string &name) {
    searchterm_token *group = nullptr;
    for (auto &t : list)
        if (t->type == 0 && t->prefix == name) {
            group = t.get();
            break;
        }
    if (!group) {
        std::size_t first = list.size(), count = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->type == 1 && list[i]->prefix == name) {
                if (count++ == 0) first = i;
            }
        if (count < 2) return;
        searchterm_token *term = list[first].get();
        if (term->parent && term->parent->flags != 0) return;
        auto made = searchterm_token_new(0, term->parent, name, std::string(), SEARCHTERM_AND);
        group = made.get();
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(first), std::move(made));
    }
    for (std::size_t i = list.size(); i-- > 0;) {
        searchterm_token *t = list[i].get();
        if (t == group || t->prefix != name) continue;
        if (t->type == 1) {
            t->parent = group;
            group->children.push_back(std::move(list[i]));
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (t->flags == group->flags) {
            for (auto &child : t->children) {
                child->parent = group;
                group->children.push_back(std::move(child));
            }
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void unibrowser_search_optimize(token_list &list, std::string &out, t_dictionary *elements,
                                const std::string &parent_prefix) {
    unibrowser_search_do_optimize(list, "kind");
    unibrowser_search_do_optimize(list, "package");
    for (std::size_t i = 0; i < list.size(); ++i) {
        searchterm_token *t = list[i].get();
        std::string fragment;
        if (t->type == 0) {
            if (t->children.empty()) continue;
            if (t->flags == SEARCHTERM_NOT)
                fragment = "NOT ";
            else if (t->flags == SEARCHTERM_OR)
                fragment = "OR ";
            if (!t->prefix.empty()) fragment += t->prefix + ":";
            fragment += "(";
            append_cut(out, fragment);
            unibrowser_search_optimize(t->children, out, elements, t->prefix);
            if (!out.empty()) out.pop_back();
            out += ") ";
            continue;
        }
        if ((parent_prefix == "kind" || parent_prefix == "package") && !t->negated() && t->parent &&
            !t->parent->prefix.empty())
            t->flags = SEARCHTERM_OR;
        if (t->flags == SEARCHTERM_NOT)
            fragment = "NOT ";
        else if (t->flags == SEARCHTERM_OR && i != 0)
            fragment = "OR ";
        if (parent_prefix.empty() && !t->prefix.empty()) fragment += t->prefix + ":";
        fragment += t->text + " ";
        append_cut(out, fragment);
        if (!t->negated() && (!t->parent || !t->parent->negated()))
            add_element(elements, !parent_prefix.empty() ? parent_prefix : !t->prefix.empty() ? t->prefix : "other",
                        t->text);
    }
}

std::string search_normalised(token_list &list, t_dictionary *elements) {
    std::string out;
    unibrowser_search_optimize(list, out, elements, std::string());
    if (!out.empty()) out.pop_back();
    return out;
}

std::string escape_forlike(const std::string &text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '%' || c == '_') {
            out += '\\';
            out += c;
        } else if (c == '\\' || c == '\'') {
            out += c;
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

void trim(std::string &text) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    text = text.substr(b, e - b);
}

std::vector<std::string> split(const std::string &text, const std::string &delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        if (!text.empty()) pieces.push_back(text);
        return pieces;
    }
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(delimiter, from);
        const std::string piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string::npos) break;
        from = at + delimiter.size();
    }
    return pieces;
}

std::string unquote(const std::string &text) {
    std::string out = text;
    if (!out.empty() && (out.front() == '\'' || out.front() == '"')) out.erase(0, 1);
    if (!out.empty() && (out.back() == '\'' || out.back() == '"')) out.pop_back();
    return out;
}

std::string sql_quoted(const std::string &text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

}  // namespace qor::content
