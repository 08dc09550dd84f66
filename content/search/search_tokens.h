// Search expressions: the tree of terms and groups that a search text is read
// into, its normalised form, and the small text helpers every search uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::content {

// Operator marks of a token.
enum searchterm_flags : long { SEARCHTERM_NOT = 1, SEARCHTERM_AND = 2, SEARCHTERM_OR = 4 };

struct searchterm_token;
using token_list = std::vector<std::unique_ptr<searchterm_token>>;

// A term (type 1: prefix and text) or a group (type 0: its children). The
// parent is the group whose list holds the token, null at the top level.
struct searchterm_token {
    long type = 1;
    searchterm_token *parent = nullptr;
    std::string prefix;  // empty: none
    std::string text;    // a term's text
    token_list children;  // a group's children
    long flags = 0;

    bool negated() const { return flags == SEARCHTERM_NOT; }
};

// The longest word (or quoted text) and field name kept; longer ones are cut.
constexpr std::size_t kSearchWordChars = 2047;
constexpr std::size_t kSearchFieldChars = 255;
// Groups nest this deep at most: the index's SQL parser refuses statements
// nested much deeper, so parentheses beyond it group nothing.
constexpr int kSearchGroupDepth = 16;

// A new term (null for an empty text) or group.
std::unique_ptr<searchterm_token> searchterm_token_new(long type, searchterm_token *parent, const std::string &prefix,
                                                       const std::string &text, long flags);

// The top-level list of a search text (empty for null).
token_list unibrowser_search_searchstring_to_tokenlist(const char *text);

// Normalises the level in place, appends its text to out and its element
// lists to elements (may be null). parent_prefix is empty at the top level.
void unibrowser_search_optimize(token_list &list, std::string &out, t_dictionary *elements,
                                const std::string &parent_prefix);
// Gathers the terms of one level whose prefix is name into one group.
void unibrowser_search_do_optimize(token_list &list, const std::string &name);

// The normalised text of a search text (the trailing blank removed) and its
// element lists; the list is left normalised.
std::string search_normalised(token_list &list, t_dictionary *elements);

// Text helpers.
std::string escape_forlike(const std::string &text);
void trim(std::string &text);
std::vector<std::string> split(const std::string &text, const std::string &delimiter);
std::string unquote(const std::string &text);
// The text with its single quotes doubled, for a value in a '...' literal.
std::string sql_quoted(const std::string &text);

}  // namespace qor::content
