// What must hold for any bytes read as preference files, one after the
// other: the bytes up to the first zero byte are the first preferences file,
// those after it (up to the next zero byte) the second; without a zero byte
// the second file holds one known preference. Each file is read as the
// program reads "qorpreferences.qorpref" at start-up and the preferences
// are saved after each. No crash (a value kept from the first file is read
// at the second save, after that file has gone); every key that no
// preference took is written back as the files held it, the second file's
// value where both hold the key. The first file is also loaded as a skin of
// the object-defaults object, and what that object then holds is saved: the
// keys it did not have come back as the skin held them. What a file holds is
// what the program's file reader makes of it: a file that is not UTF-8 is
// read as Mac Roman text, so a key with such bytes is kept under its
// converted name. Returns "" when all holds, else what failed.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_defaults.h"

namespace qor::fuzz {

// The second file when the input names none.
constexpr const char *kSecondPrefsFile = R"({"preferences": {"wiggletime": 400}})";

// The Settings folder (made when missing), natively.
inline std::string prefs_settings_folder() {
    char native[QOR_PATH_CHARS] = "";
    if (path_nameconform("Support:/Settings", native, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_NATIVE) != 0) return "";
    std::error_code ignored;
    std::filesystem::create_directories(native, ignored);
    return native;
}

// The "default-settings" folder the skins are read from: the first on the
// search path, or one made in a scratch folder and added to it.
inline t_path prefs_skin_folder() {
    static const t_path folder = [] {
        t_path found = 0;
        if (path_sysnameinpath("default-settings", &found) == 0 && found) return found;
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("qor-prefs-check-" + std::to_string(::getpid()));
        std::error_code ignored;
        std::filesystem::create_directories(root / "default-settings", ignored);
        atom a;
        atom_setsym(&a, gensym(root.string().c_str()));
        path_setsearchpath(nullptr, gensym("setsearchpath"), 1, &a);
        return path_sysnameinpath("default-settings", &found) == 0 ? found : t_path(0);
    }();
    return folder;
}

inline bool prefs_obsolete_key(const symbol *k) {
    for (const char *o : {"fallback_fontname", "objectpalette_bgcolor", "setmixerasyncmode", "politeautocompletion"})
        if (std::strcmp(k->name, o) == 0) return true;
    return false;
}

// The names of an object's attributes.
inline std::set<symbol *> prefs_attribute_names(object *x) {
    std::set<symbol *> names;
    long n = 0;
    symbol **list = nullptr;
    object_attr_getnames(x, &n, &list);
    for (long i = 0; i < n; ++i) names.insert(list[i]);
    if (list) sysmem_freeptr(list);
    return names;
}

// The one-line JSON text of the dictionary's entry under the key alone.
inline std::string prefs_entry_text(t_dictionary *d, symbol *key) {
    t_dictionary *one = dictionary_new();
    symbol *keys[] = {key, nullptr};
    dictionary_copyentries(d, one, keys);
    long len = 0;
    char *text = nullptr;
    dictionary_getvaluetext(one, &len, &text);
    std::string out = text ? std::string(text, static_cast<size_t>(len)) : std::string();
    if (text) sysmem_freeptr(text);
    object_free(one);
    return out;
}

// What a file's dictionary (as read, taken over) under key holds for the
// keys that were no attribute of the object before: entered into expected as
// an attribute saves it (one atom alone, several as a list), replacing what
// an earlier file gave.
inline void prefs_expect_new_keys(t_dictionary *file, const char *key, const std::set<symbol *> &before,
                                  t_dictionary *expected) {
    if (!file) return;
    object *inner = nullptr;
    if (dictionary_getdictionary(file, gensym(key), &inner) == 0 && inner) {
        auto *sub = reinterpret_cast<t_dictionary *>(inner);
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(sub, &n, &keys);
        for (long i = 0; i < n; ++i) {
            symbol *k = keys[i];
            if (before.count(k) || prefs_obsolete_key(k)) continue;
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_getatoms(sub, k, &ac, &av) != 0) continue;
            if (dictionary_hasentry(expected, k)) dictionary_deleteentry(expected, k);
            // An empty list leaves the attribute no value to write.
            if (ac > 1)
                dictionary_appendatoms_flags(expected, k, ac, av, DICTIONARY_FLAG_CLONE);
            else if (ac == 1)
                dictionary_appendatom_flags(expected, k, av, DICTIONARY_FLAG_CLONE);
        }
        if (keys) dictionary_freekeys(sub, n, keys);
    }
    object_free(file);
}

// Each expected key written as expected in the saved dictionary.
inline std::string prefs_compare(t_dictionary *expected, t_dictionary *saved, const char *what) {
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(expected, &n, &keys);
    std::string failure;
    for (long i = 0; i < n && failure.empty(); ++i) {
        const std::string want = prefs_entry_text(expected, keys[i]);
        const std::string got = saved ? prefs_entry_text(saved, keys[i]) : std::string();
        if (got != want)
            failure = std::string(what) + ": \"" + keys[i]->name + "\" was saved as " + got + ", not " + want;
    }
    if (keys) dictionary_freekeys(expected, n, keys);
    return failure;
}

inline bool prefs_write(const std::string &native, const std::string &text) {
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

// The preferences file read in turn: the file, then the second one.
inline std::string prefs_files_check(const std::string &first, const std::string &second) {
    object *receiver = static_cast<object *>(gensym("qor")->binding);
    const std::string settings = prefs_settings_folder();
    if (!receiver || settings.empty()) return "no receiver or Settings folder";
    const std::string file = settings + "/qorpreferences.qorpref";
    const std::set<symbol *> before = prefs_attribute_names(receiver);
    t_dictionary *expected = dictionary_new();
    std::string failure;
    for (const std::string *text : {&first, &second}) {
        if (!prefs_write(file, *text)) {
            failure = "the file could not be written";
            break;
        }
        t_dictionary *read = nullptr;
        preferences_readdictionary("qorpreferences.qorpref", &read);
        preferences_startup();
        preferences_savenow();
        prefs_expect_new_keys(read, "preferences", before, expected);
    }
    if (failure.empty()) {
        std::ifstream in(file, std::ios::binary);
        const std::string saved_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        t_dictionary *saved = dictionary_fromjson(saved_text.c_str());
        object *inner = nullptr;
        if (saved) dictionary_getdictionary(saved, gensym("preferences"), &inner);
        failure = prefs_compare(expected, reinterpret_cast<t_dictionary *>(inner), "preferences");
        if (saved) object_free(saved);
    }
    object_free(expected);
    return failure;
}

// The text loaded as a skin of a new object-defaults object, whose
// attributes are then saved.
inline std::string prefs_skin_check(const std::string &text) {
    const t_path folder = prefs_skin_folder();
    char native[QOR_PATH_CHARS];
    if (!folder || path_toabsolutesystempath(folder, "fuzzskin.qordefaults", native) != 0)
        return "no default-settings folder";
    if (!prefs_write(native, text)) return "the skin could not be written";
    object *x = defaults_new();
    if (!x) return "no defaults object";
    const std::set<symbol *> before = prefs_attribute_names(x);
    atom name, rv;
    atom_setsym(&name, gensym("fuzzskin"));
    object_method_typed(x, gensym("loadskin"), 1, &name, &rv);
    t_dictionary *saved = dictionary_new();
    for (symbol *k : prefs_attribute_names(x)) dictionary_appendattribute(saved, k, k, x);
    t_dictionary *read = nullptr;
    dictionary_read("fuzzskin.qordefaults", folder, &read);
    t_dictionary *expected = dictionary_new();
    prefs_expect_new_keys(read, "defaults", before, expected);
    const std::string failure = prefs_compare(expected, saved, "skin");
    object_free(expected);
    object_free(saved);
    object_free(x);
    return failure;
}

inline std::string prefs_file_check(const std::uint8_t *data, std::size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    const std::string input(bytes, size);
    const size_t cut = input.find('\0');
    const std::string first = input.substr(0, cut);
    std::string second = kSecondPrefsFile;
    if (cut != std::string::npos) {
        second = input.substr(cut + 1);
        second = second.substr(0, second.find('\0'));
    }
    std::string failure = prefs_files_check(first, second);
    if (failure.empty()) failure = prefs_skin_check(first);
    return failure;
}

}  // namespace qor::fuzz
