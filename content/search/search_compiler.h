// Compiling a search expression's tree into the condition of a statement over
// the "_things" table. Every value typed by the user stays inside its quoted
// literal: LIKE patterns are escaped and carry " ESCAPE '\' " when they hold
// "%", "_" or a backslash, other values have their single quotes doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "content/search/search_tokens.h"

namespace qor::content {

// One compile: the level to compile, the statement head, the condition built
// so far, the ordering and the row limit handed up, and whether the
// expression itself confines the search (so factory content stays in).
struct t_unibrowser_queryinfo {
    token_list *tokens = nullptr;
    std::string base;
    std::string where;
    std::string orderby;
    bool includefactory = false;
    long limit = 0;
    // The condition joins alternatives with OR outside any parentheses: what
    // is ANDed to it must put it in parentheses first.
    bool ored = false;

    // The head and condition, then the ordering and the limit.
    std::string querystring() const;
    // " ORDER BY ... LIMIT n" of the compile, or nothing: what follows a
    // statement that embeds the condition alone.
    std::string tail() const;
    void passto(t_unibrowser_queryinfo &other);
};

// The escape suffix of an escaped LIKE value: the escape clause when the
// value holds an escaped wildcard or backslash, else a blank.
std::string escape_suffix(const std::string &escaped);

// 0 when a condition was produced (with the factory exclusion unless the
// expression confines the search), else -1.
long unibrowser_search_parse(t_unibrowser_queryinfo &q, const std::string &default_prefix);
long unibrowser_search_parse_do(t_unibrowser_queryinfo &q, const std::string &default_prefix);

// " _factory != 1 ".
const std::string &unibrowser_search_factory_query();
// " OR _status IS 'project:<name>'" for each open project.
std::string unibrowser_search_addprojectstatus();
// Replaces a date "y-m-d" or "y/m/d" by "%04d-%02d-%02d"; -1 when it is none.
long unibrowser_search_fixdate(std::string &text);
// The quoted names of the recent files and projects, comma-separated.
std::string unibrowser_search_recentfiles_to_string();
// The condition of a collection ("name" or "name@place"), empty when none.
std::string unibrowser_search_collection_contents_to_string(const std::string &text, t_unibrowser_queryinfo &q);

// The statement head of the file search, up to the condition.
std::string unibrowser_search_statement_head();

// The words, lower-cased, of a search of plain words that must all be
// found, each of them ASCII with nothing LIKE or a literal treats apart;
// empty for any other search.
std::vector<std::string> unibrowser_search_plainwords(const token_list &tokens);
// Whether a row's texts, lower-cased in ASCII, hold a lower-cased plain word
// where the word's condition looks for it: anywhere in the names (and at a
// word of the tags or the description) from three characters, at a word of
// the names for two, at their start for one.
bool unibrowser_search_plainword_matches(std::string_view word, std::string_view filename, std::string_view name,
                                         std::string_view tags, std::string_view desc);

extern const char *const knownkinds;
extern const char *const dockinds;

}  // namespace qor::content
