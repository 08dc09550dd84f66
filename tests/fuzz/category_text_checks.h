// What must hold for any tags text, package or folder name and module file
// name that the Objects, Modules and package categories take from the
// database, and for any "##" description they show: tags split into
// non-empty tags without commas; a display name is the end of its stored
// tag; the search and tag conditions stay one read of the index and find the
// row that holds the text; a description stands in the details escaped.
// Input: the bytes up to the first zero.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "content/browser/category_owner.h"
#include "content/browser/modules_category.h"
#include "content/browser/objects_category.h"
#include "content/database/file_index.h"
#include "search_text_checks.h"

namespace qor::fuzz {

inline std::string category_text_check(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    using namespace qor::content;

    // Tags.
    const std::vector<std::string> tags = objects_split_tags(text.c_str());
    for (const std::string &tag : tags) {
        if (tag.empty()) return "an empty tag from: " + text;
        if (tag.find(',') != std::string::npos) return "a comma inside the tag \"" + tag + "\"";
        if (tag[0] == ' ' || tag[0] == '\t' || tag[0] == '\n') return "a tag begins with a blank: \"" + tag + "\"";
        std::string stored = tag;
        const std::string display = objects_tag_displayname(stored, text.substr(0, 3).c_str());
        if (stored.size() != tag.size() || stored.compare(stored.size() - display.size(), display.size(), display) != 0)
            return "the display name \"" + display + "\" is not the end of its tag \"" + stored + "\"";
    }

    // Module names keep no more than the file name had.
    bool stripped = false;
    if (module_displayname(text.c_str(), nullptr, &stripped).size() > text.size() || stripped)
        return "a module name grew or lost a prefix it has no definition of";

    // Descriptions: whatever stands between the markers, none of its markup
    // reaches the details.
    t_dictionary *d = dictionary_new();
    categoryowner_append_description(("## " + text + " ##").c_str(), d);
    const char *description = nullptr;
    std::string escaped;
    if (dictionary_getstring(d, gensym("description"), &description) == 0 && description)
        escaped = categoryowner_makemoduledetails("name", description);
    object_free(reinterpret_cast<object *>(d));
    if (escaped.find('<', 3) != escaped.find("</b>") || escaped.find('"') != std::string::npos)
        return "markup of the description reached the details: " + escaped;

    // The statements: one row holds the text in every column they match.
    if (text.empty()) return {};
    std::vector<index_row> rows = {{{"_name", text}, {"_filename", text}, {"_path", "/x/" + text}, {"_tags", "t," + text},
                                    {"_kind", "object"}, {"_package", text}, {"_status", ""}}};
    if (file_index_build({}, {}, rows) != 0) return "the index was not built";
    const std::string statements[] = {
        "SELECT _name FROM _things WHERE _kind = 'object' " + browser_search_clause("_name", text.c_str()),
        "SELECT _name FROM _things WHERE _package=" + categoryowner_sql_literal(text.c_str()) +
            " AND (_tags LIKE " + categoryowner_sql_like("", text.c_str(), "%") + " OR _tags LIKE " +
            categoryowner_sql_like("%,", text.c_str(), "%") + ")",
        "SELECT _name FROM _things WHERE (_path LIKE " + categoryowner_sql_like("", text.c_str(), "%") +
            " OR _path LIKE " + categoryowner_sql_like("%", text.c_str(), "%") + ")",
    };
    std::string failure;
    for (const std::string &sql : statements) {
        const std::string foreign = search_text_foreign_word(sql);
        if (!foreign.empty()) {
            failure = "\"" + foreign + "\" outside a literal in: " + sql;
            break;
        }
        t_db_result *result = nullptr;
        if (qordb_query_direct(&result, sql.c_str()) != 0) {
            failure = "the index refused: " + sql;
        } else if (db_result_numrecords(result) != 1) {
            failure = "the row of the text was not found by: " + sql;
        }
        db_result_free(result);
        if (!failure.empty()) break;
    }
    file_index_clear();
    return failure;
}

}  // namespace qor::fuzz
