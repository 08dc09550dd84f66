// What must hold for any folder, tag or package name that a category owner
// puts into a statement through the shared helpers: the statement stays one
// read of the index (never refused, no word of the name outside a literal),
// and it finds exactly the row that holds the name, whatever quotes,
// wildcards or backslashes the name has.
// Input: the name up to the first zero byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/browser/category_owner.h"
#include "content/database/file_index.h"
#include "search_text_checks.h"

namespace qor::fuzz {

inline std::string browser_sql_check(const std::uint8_t *data, std::size_t size) {
    std::string name(reinterpret_cast<const char *>(data), size);
    name = name.substr(0, name.find('\0'));
    if (name.empty()) return {};
    // One row holds the name in every column that owners match; a second
    // row differs from it only where a wildcard could stand.
    std::string other = name;
    for (char &c : other)
        if (c != '%' && c != '_') c = c == '#' ? '@' : '#';
    if (other == name) other += "#";
    std::vector<qor::content::index_row> rows;
    for (const std::string &n : {name, other})
        rows.push_back({{"_name", n}, {"_filename", n + ".wav"}, {"_path", n + "/in"}, {"_tags", "t," + n},
                        {"_kind", "audiofile"}, {"_package", n}});
    if (qor::content::file_index_build({}, {}, rows) != 0) return "the index was not built";
    using qor::content::categoryowner_sql_like;
    using qor::content::categoryowner_sql_literal;
    const std::string statements[] = {
        "SELECT _filename FROM _things WHERE _package=" + categoryowner_sql_literal(name.c_str()),
        "SELECT _filename FROM _things WHERE _path LIKE " + categoryowner_sql_like("", name.c_str(), "/%"),
        "SELECT _filename FROM _things WHERE _tags LIKE " + categoryowner_sql_like("%,", name.c_str(), ""),
    };
    for (const std::string &sql : statements) {
        const std::string foreign = search_text_foreign_word(sql);
        if (!foreign.empty()) return "\"" + foreign + "\" outside a literal in: " + sql;
        t_db_result *result = nullptr;
        const long rv = qordb_query_direct(&result, sql.c_str());
        std::string failure;
        if (rv != 0)
            failure = "the index refused: " + sql;
        else if (db_result_numrecords(result) < 1 ||
                 std::string(db_result_string(result, 0, 0) ? db_result_string(result, 0, 0) : "") != name + ".wav")
            failure = "the row of the name was not found by: " + sql;
        else if (db_result_numrecords(result) > 1)
            failure = "more than the row of the name found by: " + sql;
        db_result_free(result);
        if (!failure.empty()) return failure;
    }
    qor::content::file_index_clear();
    return {};
}

}  // namespace qor::fuzz
