// What must hold for the texts the Audio and plug-in categories take from
// the index: any "_meta" text goes through the duration parse without harm
// (a duration is found only in a dictionary that holds one, and a text read
// in place gives the duration its dictionary holds); a plug-in's name, path
// and type description give the file name the row carries (path, one "/",
// then name or file name) whole, however long; and the type tab's condition
// stays one read of the index that finds exactly the rows of that
// description.
// Input: the "_meta" text, a newline, then name, path and type description
// separated by newlines (missing parts are empty).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/browser/categories/audio_category.h"
#include "content/browser/categories/file_categories.h"
#include "content/database/file_index.h"
#include "search_text_checks.h"

namespace qor::fuzz {

inline std::string browser_rows_check(const std::uint8_t *data, std::size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    input = input.substr(0, input.find('\0'));
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() < 3) {
        const size_t at = input.find('\n', from);
        parts.push_back(input.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    parts.push_back(from < input.size() && parts.size() == 3 ? input.substr(from) : std::string());
    while (parts.size() < 4) parts.push_back(std::string());
    const std::string &meta = parts[0], &name = parts[1], &path = parts[2], &typedesc = parts[3];

    double ms = -1;
    const bool found = qor::content::audio_metadata_duration(meta.c_str(), &ms);
    // The JSON reader skips control bytes wherever they stand and a key may
    // spell "duration" with escapes: only a text without either is known to
    // hold none.
    std::string plain;
    for (char c : meta)
        if (static_cast<unsigned char>(c) >= 0x20) plain += c;
    if (found && plain.find("duration") == std::string::npos && plain.find('\\') == std::string::npos)
        return "a duration found in a text without one";
    // A text read in place holds that duration as a dictionary too.
    double in_place = -1;
    if (qor::content::audio_stored_duration(meta.c_str(), &in_place)) {
        t_dictionary *d = dictionary_new();
        double held = -1;
        const bool read = dictionary_deserializeblob(d, static_cast<long>(meta.size()), meta.c_str()) == 0 &&
                          dictionary_getfloat(d, gensym("duration"), &held) == 0;
        object_free(reinterpret_cast<object *>(d));
        if (!read || held != in_place) return "the duration read in place is not the dictionary's";
    }

    const std::string file = qor::content::plugin_row_filename(path.c_str(), name.c_str(), "file.so");
    const bool pseudo = path == "Yorv_VST:/" || path == "Yorv_VST3:/" || path == "Yorv_AU:/";
    const std::string expected = path + (!path.empty() && path.back() == '/' ? "" : "/") + (pseudo ? name : "file.so");
    if (file != expected) return "the file name of the row is \"" + file + "\", not \"" + expected + "\"";

    if (typedesc.empty()) return {};
    std::string other = typedesc;
    for (char &c : other)
        if (c != '%' && c != '_') c = c == '#' ? '@' : '#';
    if (other == typedesc) other += "#";
    std::vector<qor::content::index_row> rows;
    for (const std::string &t : {typedesc, other})
        rows.push_back({{"_name", t + " fx"}, {"_filename", t + ".so"}, {"_typedesc", t}, {"_kind", "audioplugin"},
                        {"_status", ""}});
    if (qor::content::file_index_build({}, {}, rows) != 0) return "the index was not built";
    const std::string sql = "SELECT _filename FROM _things WHERE _kind IS 'audioplugin' " +
                            qor::content::plugin_typedesc_condition(gensym(typedesc.c_str()));
    const std::string foreign = search_text_foreign_word(sql);
    if (!foreign.empty()) return "\"" + foreign + "\" outside a literal in: " + sql;
    t_db_result *result = nullptr;
    std::string failure;
    if (qordb_query_direct(&result, sql.c_str()) != 0)
        failure = "the index refused: " + sql;
    else if (db_result_numrecords(result) != 1 ||
             std::string(db_result_string(result, 0, 0) ? db_result_string(result, 0, 0) : "") != typedesc + ".so")
        failure = "not exactly the row of the description found by: " + sql;
    db_result_free(result);
    qor::content::file_index_clear();
    return failure;
}

}  // namespace qor::fuzz
