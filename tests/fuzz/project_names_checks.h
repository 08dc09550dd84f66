// What must hold for any bytes read as project item names and a filter text
// (lines; the first is the filter): every name passes the filter form of
// itself, a name passes a filter exactly when its filter form holds the
// filter's, and the order of rows is a total order that keeps names equal
// but for case in their arrival order; and for any folder listing (lines:
// the project's name, then the folders already there) the free copy name
// search proposes a name that is not taken, at most 255 characters long and
// made from the project's name, or nothing once its tries are spent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "content/browser/project_names.h"
#include "content/browser/snippet_names.h"

namespace qor::fuzz {

inline std::vector<std::string> lines_of(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n')
            out.emplace_back();
        else if (c)
            out.back().push_back(c);
    }
    return out;
}

inline std::string project_names_check(const std::uint8_t *data, std::size_t size) {
    using namespace qor::content;
    const std::vector<std::string> lines = lines_of(data, size);
    const std::string filter = project_filter_form(lines[0].c_str());
    std::vector<std::string> names(lines.begin() + 1, lines.end());
    for (const std::string &n : names) {
        const std::string form = project_filter_form(n.c_str());
        if (!project_name_passes(n.c_str(), form)) return "a name does not pass its own filter: " + n;
        if (project_name_passes(n.c_str(), filter) != (form.find(filter) != std::string::npos))
            return "the filter disagrees with the name's form: " + n;
        if (form.find_first_of(" \t\r\n\f\v") != std::string::npos) return "white space left in " + form;
    }
    // The order: antisymmetric, and a sort keeps equal names as they came.
    for (const std::string &a : names)
        for (const std::string &b : names) {
            const int ab = project_compare_names(a.c_str(), b.c_str()), ba = project_compare_names(b.c_str(), a.c_str());
            if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) return "the order is not antisymmetric";
        }
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return project_compare_names(names[a].c_str(), names[b].c_str()) < 0;
    });
    for (std::size_t i = 1; i < order.size(); ++i) {
        const int c = project_compare_names(names[order[i - 1]].c_str(), names[order[i]].c_str());
        if (c > 0) return "the sorted rows are out of order";
        if (c == 0 && order[i - 1] > order[i]) return "equal names changed places";
    }
    return "";
}

inline std::string project_copyname_check(const std::uint8_t *data, std::size_t size) {
    const std::vector<std::string> lines = lines_of(data, size);
    const std::set<std::string> taken(lines.begin() + 1, lines.end());
    char out[256];
    long tries = 0;
    const bool found = qor::content::projectsave_copyname(out, sizeof out, lines[0].c_str(), [&](const char *c) {
        ++tries;
        return taken.count(c) != 0;
    });
    if (tries > qor::content::kProjectCopyTries) return "the search went past its bound";
    if (!found) return out[0] ? "a text without a free name" : "";
    const std::string name(out);
    if (name.size() > 255) return "the name is longer than 255 characters";
    if (taken.count(name)) return "the proposed name is taken: " + name;
    const std::string stem = lines[0].substr(0, std::min<std::size_t>(lines[0].size(), 255));
    if (name.compare(0, std::min(stem.size(), name.size()), stem, 0, std::min(stem.size(), name.size())) != 0)
        return "the name is not made from the project's: " + name;
    return "";
}

}  // namespace qor::fuzz
