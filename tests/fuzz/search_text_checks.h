// What must hold for any text typed into a search field, as a file search, a
// file-name or tag completion or a snippet search: the statement made of it
// runs in the file index (it is never refused as malformed), and every word
// outside its quoted literals is one the compiler writes itself, a keyword
// or a column, so that nothing the user typed reaches the statement as SQL.
// Input: one byte choosing the search (its value modulo 5: file search,
// name completion, tag completion, exact and loose snippet search), then the
// text up to the first zero byte.
#pragma once

#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include "content/database/file_index.h"
#include "content/search/search_entry.h"
#include "search_standins.h"

namespace qor::fuzz {

// The first word outside a literal that the compiler does not write, or "".
inline std::string search_text_foreign_word(const std::string &sql) {
    static const std::set<std::string> known = {
        "AND", "BY", "DESC", "DISTINCT", "ESCAPE", "FROM", "IN", "IS", "LIKE", "LIMIT", "NOT", "NULL", "OR",
        "ORDER", "SELECT", "WHERE", "_added", "_aliasof", "_created", "_desc", "_environment", "_factory",
        "_filename", "_filtertext", "_icon", "_id", "_key", "_kind", "_meta", "_modified", "_name", "_package",
        "_path", "_refs", "_status", "_tags", "_text", "_things", "_type", "_typedesc", "_used", "_value"};
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'') {
            // A literal ends at a quote that is not doubled.
            for (++i; i < sql.size(); ++i) {
                if (sql[i] != '\'') continue;
                if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                    ++i;
                    continue;
                }
                break;
            }
            if (i >= sql.size()) return "<unterminated literal>";
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t end = i;
            while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) ++end;
            const std::string word = sql.substr(i, end - i);
            std::string upper = word;
            // Keywords in any case; columns as written.
            if (word[0] != '_')
                for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (!known.count(upper)) return word;
            i = end;
        } else if (c == '"' || c == ';' || (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-')) {
            return std::string(1, c);
        } else {
            ++i;
        }
    }
    return {};
}

// The search's outside answers: a query collection, a file list, and open
// projects whose names need quoting.
inline void search_text_fill(qor::test::search_standins &s) {
    s.collections["user"]["mine"] = {"query", "tag:o'k OR name:\"two words\""};
    s.collections["user"]["list"] = {"filelist", "a'b.txt, c%d.wav"};
    s.projects = {"it's", "50%_off"};
}

// An index to run the statements in: built over no folder when there is none.
inline void search_text_index() {
    t_db_result *probe = nullptr;
    if (qordb_query_direct(&probe, "SELECT _id FROM _things LIMIT 0") != 0) qor::content::file_index_build({}, {"drumbox"});
    db_result_free(probe);
}

inline std::string search_text_check(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return {};
    qor::test::search_standins standins;
    search_text_fill(standins);
    search_text_index();
    const int kind = data[0] % 5;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    std::string statement;
    if (kind == 0) {
        std::string optimized;
        t_dictionary *elements = dictionary_new();
        statement = qor::content::file_search_statement(text.c_str(), optimized, elements);
        object_free(elements);
    } else if (kind <= 2) {
        statement = qor::content::autocomplete_statement(kind - 1, text.c_str());
    } else {
        statement = qor::content::snippets_statement(0, text.c_str(), kind == 3);
    }
    if (statement.empty()) return {};
    const std::string foreign = search_text_foreign_word(statement);
    if (!foreign.empty()) return "\"" + foreign + "\" outside a literal in: " + statement;
    t_db_result *result = nullptr;
    const long rv = qordb_query_direct(&result, statement.c_str());
    db_result_free(result);
    if (rv != 0) return "the index refused: " + statement;
    return {};
}

}  // namespace qor::fuzz
