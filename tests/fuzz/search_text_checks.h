// What must hold for any text typed into a search field, as a file search, a
// file-name or tag completion or a snippet search: the statement made of it
// runs in the file index (it is never refused as malformed), and every word
// outside its quoted literals is one the compiler writes itself, a keyword
// or a column, so that nothing the user typed reaches the statement as SQL.
// A file search of plain words finds the rows its statement finds, in the
// same order.
// Input: one byte choosing the search (its value modulo 5: file search,
// name completion, tag completion, exact and loose snippet search), then the
// text up to the first zero byte.
#pragma once

#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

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

// An index to run the statements in, when there is none: no folder, rows
// whose names, tags and descriptions hold words at starts, inside, after
// separators and beside letters beyond ASCII.
inline void search_text_index() {
    t_db_result *probe = nullptr;
    if (qordb_query_direct(&probe, "SELECT _id FROM _things LIMIT 0") != 0) {
        std::vector<qor::content::index_row> rows;
        const char *const names[][3] = {{"Zephyr Pad.wav", "", ""},
                                        {"deep_zephyr-x.aif", "Drums, zeph", ""},
                                        {"Caf\xc3\xa9 noir.txt", "", "a warm-pad.sound"},
                                        {"a.b c-d_e", "e", "it's 50%_off"},
                                        {"E", "", ""}};
        for (std::size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
            rows.push_back({{"_name", names[i][0]}, {"_filename", names[i][0]}, {"_kind", "file"},
                            {"_tags", names[i][1]}, {"_desc", names[i][2]}, {"_status", ""}, {"_factory", "0"},
                            {"_typedesc", std::to_string(i)}});
        qor::content::file_index_build({}, {"drumbox"}, rows);
    }
    db_result_free(probe);
}

// The rows of a result as one text, each cell behind its column's name.
inline std::string search_text_rows(t_dictionary *d) {
    std::string out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym("sqlresult"), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        auto *row = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        long n = 0;
        symbol **keys = nullptr;
        if (dictionary_getkeys(row, &n, &keys) != 0) continue;
        for (long k = 0; k < n; ++k) {
            const char *text = nullptr;
            dictionary_getstring(row, keys[k], &text);
            out += std::string(keys[k]->name) + "=" + (text ? text : "") + "|";
        }
        dictionary_freekeys(row, n, keys);
        out += "\n";
    }
    return out;
}

// Empty when the file search of the text answers what its statement does.
inline std::string search_text_same_rows(const std::string &text, const std::string &statement) {
    t_db_result *result = nullptr;
    if (qordb_query_direct(&result, statement.c_str()) != 0) return {};
    t_dictionary *by_statement = dictionary_new();
    qor::content::db_result_to_dictionary(result, by_statement);
    db_result_free(result);
    t_dictionary *by_search = dictionary_new();
    const long rv = unibrowser_search_dosearch(text.c_str(), by_search);
    std::string failure;
    if (rv != 0)
        failure = "the search failed where its statement ran: " + statement;
    else if (search_text_rows(by_search) != search_text_rows(by_statement))
        failure = "the search and its statement found other rows: " + statement;
    object_free(by_search);
    object_free(by_statement);
    return failure;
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
    if (kind == 0) return search_text_same_rows(text, statement);
    return {};
}

}  // namespace qor::fuzz
