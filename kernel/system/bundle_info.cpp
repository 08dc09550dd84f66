// Reading a bundle's information without loading its code.
#include "kernel/system/bundle_info.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qor/qor.h"

namespace qor::kernel {

namespace {

// Bundle information is a few hundred bytes; anything far larger is no
// information file.
constexpr std::uintmax_t kInfoLimit = 1024 * 1024;

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The JSON object of the file, or null (posted when the file is there but
// unusable).
t_dictionary *read_info(const std::string &file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return nullptr;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kInfoLimit) {
        object_error(nullptr, "%s: can't read the bundle information (larger than %lu bytes)", file.c_str(),
                     static_cast<unsigned long>(kInfoLimit));
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        object_error(nullptr, "%s: can't read the bundle information", file.c_str());
        return nullptr;
    }
    const std::string json = text.str();
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return nullptr;
    atom value{};
    t_dictionary *info = nullptr;
    if (jsonreader_parse_len(reader, json.c_str(), static_cast<t_atom_long>(json.size()), &value) != 0) {
        char report[256];
        jsonreader_errorstring(reader, json.c_str(), report);
        object_error(nullptr, "%s: bad bundle information: %s", file.c_str(), report);
    } else {
        object *parsed = atom_gettype(&value) == ATOM_OBJ ? atom_getobj(&value) : nullptr;
        if (parsed && object_classname_compare(parsed, gensym("dictionary"))) {
            info = reinterpret_cast<t_dictionary *>(parsed);
        } else {
            object_error(nullptr, "%s: bad bundle information: not a JSON object", file.c_str());
            if (parsed) object_free(parsed);
        }
    }
    object_free(reader);
    return info;
}

// The text stored under key: a JSON string (which the reader may have turned
// into a symbol or one of the special atoms); false for anything else.
bool text_value(t_dictionary *d, symbol *key, std::string &out) {
    atom a{};
    if (dictionary_getatom(d, key, &a) != 0) return false;
    const bool text = a.type == ATOM_SYM || a.type == ATOM_SEMI || a.type == ATOM_COMMA || a.type == ATOM_DOLLAR ||
                      a.type == ATOM_DOLLSYM ||
                      (a.type == ATOM_OBJ && object_classname_compare(a.value.w_obj, gensym("string")));
    const char *value = nullptr;
    if (!text || dictionary_getstring(d, key, &value) != 0 || !value) return false;
    out = value;
    return true;
}

void read_properties(t_dictionary *props, bundle_info &out) {
    long count = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(props, &count, &keys) != 0 || !keys) return;
    for (long i = 0; i < count; ++i) {
        std::string value;
        if (text_value(props, keys[i], value)) out.properties.emplace_back(keys[i]->name, value);
    }
    dictionary_freekeys(props, count, keys);
}

// The text of the key's string value in a property list, or empty.
std::string plist_string(const std::string &plist, const char *key) {
    std::string tag = std::string("<key>") + key + "</key>";
    std::size_t at = plist.find(tag);
    if (at == std::string::npos) return {};
    std::size_t open = plist.find("<string>", at + tag.size());
    std::size_t close = open == std::string::npos ? open : plist.find("</string>", open);
    if (close == std::string::npos) return {};
    // Only white space may stand between the key and its value.
    if (plist.find_first_not_of(" \t\r\n", at + tag.size()) != open) return {};
    return plist.substr(open + 8, close - open - 8);
}

}  // namespace

bool bundle_info_read(const std::string &bundle, bundle_info &out) {
    out = bundle_info{};
    std::error_code error;
    if (bundle.empty() || !std::filesystem::is_directory(bundle, error)) return false;
    t_dictionary *info = read_info(without_trailing_slashes(bundle) + "/Info.json");
    if (!info) return true;
    text_value(info, gensym("version"), out.version);
    object *props = nullptr;
    if (dictionary_entryisdictionary(info, gensym("YorvObjectProperties")) &&
        dictionary_getdictionary(info, gensym("YorvObjectProperties"), &props) == 0 && props) {
        out.has_properties = true;
        read_properties(reinterpret_cast<t_dictionary *>(props), out);
    }
    object_free(info);
    return true;
}

std::string bundle_info_string(const std::string &bundle, const char *key) {
    std::ifstream in(bundle + "/Contents/Info.plist", std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return plist_string(text.str(), key);
}

}  // namespace qor::kernel
