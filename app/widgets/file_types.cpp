// The file dialogs' type logic: patterns, filters and the listing rule of the
// open dialog, and the type choices of the save dialog. No window here.
#include "app/widgets/file_types.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "kernel/foundation/text_fit.h"
#include "kernel/foundation/utilities.h"

namespace qor::app {

namespace {

namespace fs = std::filesystem;
using qor::kernel::fourcc;

// The extension an entry brought into a save dialog, by extension: a later
// dialog bringing the same extension replaces it. Lives for the process.
std::mutex g_type2type_lock;
std::map<std::string, t_filetype> &type2type() {
    static std::map<std::string, t_filetype> table;
    return table;
}

bool filled(symbol *s) { return s && s->name && *s->name; }

// The suffixes of an entry (with their dots), at most 64 for a code.
void entry_suffixes(const t_filetype &t, std::vector<symbol *> &suffixes, std::vector<symbol *> *descriptions) {
    if (t.kind == FILETYPE_KIND_SUFFIX) {
        if (!filled(t.value.suffix)) return;
        suffixes.push_back(t.value.suffix);
        if (descriptions) descriptions->push_back(fileformat_suffixtodesc(t.value.suffix));
    } else if (t.kind == FILETYPE_KIND_CODE) {
        symbol *s[64] = {};
        symbol *d[64] = {};
        long n = 0;
        fileformat_typetosuffix_description(t.value.type, s, d, &n);
        for (long i = 0; i < n && i < 64; ++i) {
            suffixes.push_back(s[i]);
            if (descriptions) descriptions->push_back(d[i]);
        }
    }
}

std::string without_dot(const char *suffix) {
    std::string text = suffix ? suffix : "";
    if (!text.empty() && text[0] == '.') text.erase(0, 1);
    const std::size_t keep = qor::kernel::utf8_cut_length(text.data(), text.size(), kExtensionChars - 1);
    text.resize(keep);
    return text;
}

void add_mapping(std::vector<save_choice> &choices, const std::string &extension, const std::string &description,
                 const t_filetype &entry) {
    auto same = std::find_if(choices.begin(), choices.end(),
                             [&](const save_choice &c) { return c.description == description; });
    if (same != choices.end())
        same->extensions.push_back(extension);
    else
        choices.push_back({{extension}, description});
    std::lock_guard<std::mutex> hold(g_type2type_lock);
    type2type()[extension] = entry;
}

std::string extension_of(const std::string &name) {
    char suffix[FILEFORMAT_SUFFIX_CHARS] = {};
    fileformat_suffix(name.c_str(), suffix);
    return suffix[0] == '.' ? std::string(suffix + 1) : std::string();
}

}  // namespace

// " (*.a, *.b)" in at most kDescriptionEndChars - 1 bytes: pieces that do not
// fit are left out.
std::string description_end(const std::vector<std::string> &extensions) {
    constexpr std::size_t room = kDescriptionEndChars - 1;
    std::string end = " (";
    bool first = true;
    for (const std::string &e : extensions) {
        std::string piece = "*." + e;
        piece.resize(qor::kernel::utf8_cut_length(piece.data(), piece.size(), kExtensionChars - 1));
        const std::size_t grown = end.size() + (first ? 0 : 2) + piece.size() + 1;
        if (grown > room) break;
        if (!first) end += ", ";
        end += piece;
        first = false;
    }
    return end + ")";
}

void copy_cut_text(char *buffer, std::size_t size, const std::string &text) {
    if (!buffer || size == 0) return;
    qor::kernel::copy_cut(buffer, text.data(), text.size(), size - 1);
}

void typelist_patterns(const t_filetypelist *list, char *buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    std::size_t used = 0;
    bool any = false;
    for (int64_t i = 0; list && i < list->count && i < FILETYPELIST_CAPACITY; ++i) {
        std::vector<symbol *> suffixes;
        entry_suffixes(list->types[i], suffixes, nullptr);
        for (symbol *s : suffixes) {
            if (!filled(s)) continue;
            const std::string piece = std::string(any ? ",*" : "*") + s->name;
            if (used + piece.size() >= size) return;  // cut: the rest does not fit
            std::memcpy(buffer + used, piece.data(), piece.size());
            used += piece.size();
            buffer[used] = 0;
            any = true;
        }
    }
}

std::vector<std::string> pattern_filters(const char *patterns) {
    std::vector<std::string> filters;
    std::string piece;
    auto flush = [&] {
        const std::size_t a = piece.find_first_not_of(" \t\r\n");
        if (a != std::string::npos) {
            const std::size_t b = piece.find_last_not_of(" \t\r\n");
            filters.push_back(piece.substr(a, b - a + 1));
        }
        piece.clear();
    };
    for (const char *p = patterns ? patterns : ""; *p; ++p) {
        if (*p == ',' || *p == ':' || *p == ';')
            flush();
        else
            piece += *p;
    }
    flush();
    return filters;
}

bool wildcard_matches(const std::string &name, const std::string &filter) {
    return fnmatch(filter.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool is_package(const std::string &full) {
    t_fsref ref{};
    if (full.size() >= sizeof ref.path) return false;
    std::memcpy(ref.path, full.c_str(), full.size() + 1);
    return fileformat_ispackage(&ref, nullptr, nullptr) != 0;
}

bool file_listed(const std::string &full, const std::vector<std::string> &filters, bool package_contents) {
    if (filters.empty()) return true;
    const fs::path path(full);
    const std::string name = path.filename().string();
    auto matches = [&](const std::string &text) {
        return std::any_of(filters.begin(), filters.end(),
                           [&](const std::string &f) { return wildcard_matches(text, f); });
    };
    if (matches(name)) return true;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        // Followed to the end of the chain; a broken or looping one fails.
        const fs::path target = fs::canonical(path, ec);
        if (ec) return false;
        if (fs::is_directory(target, ec)) return true;
        return matches(target.string());
    }
    if (!fs::is_directory(fs::status(path, ec))) return false;
    return package_contents || !is_package(full);
}

long multiple_mode(const t_fourcc *types, short count) {
    if (count < 0) return 0;
    if (!types || count == 0) return PANEL_FILES | PANEL_SEVERAL;
    long mode = 0;
    for (short i = 0; i < count; ++i) mode |= types[i] == fourcc("fold") ? PANEL_FOLDERS : PANEL_FILES;
    return mode;
}

std::vector<save_choice> save_choices(const t_filetypelist *list, const char *default_name) {
    std::vector<save_choice> choices;
    if (!list || list->count <= 0) return choices;
    if (list->count == 1 && list->types[0].kind == FILETYPE_KIND_CODE &&
        (list->types[0].value.type == 0 || list->types[0].value.type == fourcc("TEXT")))
        return choices;
    for (int64_t i = 0; i < list->count && i < FILETYPELIST_CAPACITY; ++i) {
        const t_filetype &entry = list->types[i];
        std::vector<symbol *> suffixes, descriptions;
        entry_suffixes(entry, suffixes, &descriptions);
        for (std::size_t k = 0; k < suffixes.size(); ++k) {
            const std::string extension = without_dot(suffixes[k]->name);
            if (extension.empty() || !filled(descriptions[k])) continue;
            add_mapping(choices, extension, descriptions[k]->name, entry);
        }
    }
    const std::string name = default_name ? default_name : "";
    const std::size_t dot = name.rfind('.');
    if (choices.size() >= 2 && dot != std::string::npos) {
        const std::string extension = name.substr(dot + 1);
        auto holder = std::find_if(choices.begin(), choices.end(), [&](const save_choice &c) {
            return std::find(c.extensions.begin(), c.extensions.end(), extension) != c.extensions.end();
        });
        if (holder != choices.end()) std::rotate(choices.begin(), holder, holder + 1);
    }
    for (save_choice &c : choices) c.description += description_end(c.extensions);
    return choices;
}

std::string proposed_name(const char *default_name, bool plain) {
    std::string name = default_name ? default_name : "";
    if (!plain) {
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.resize(dot);
    }
    name.resize(qor::kernel::utf8_cut_length(name.data(), name.size(), 2047));
    return name;
}

int choice_for_name(const std::vector<save_choice> &choices, const std::string &name) {
    const std::string extension = extension_of(name);
    if (extension.empty()) return -1;
    for (std::size_t i = 0; i < choices.size(); ++i)
        for (const std::string &e : choices[i].extensions)
            if (e == extension) return static_cast<int>(i);
    return -1;
}

t_filetype saved_type(const std::vector<save_choice> &choices, const t_filetypelist *list,
                      const std::string &name) {
    t_filetype type{};
    type.kind = FILETYPE_KIND_CODE;
    type.value.type = 0;
    if (choices.empty()) {
        if (list && list->count > 0) type = list->types[0];
        return type;
    }
    const std::string extension = extension_of(name);
    if (choice_for_name(choices, name) < 0) return type;
    std::lock_guard<std::mutex> hold(g_type2type_lock);
    auto found = type2type().find(extension);
    if (found != type2type().end()) type = found->second;
    return type;
}

}  // namespace qor::app
