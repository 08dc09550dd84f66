// The font panel's recent and favourite fonts: read from the Settings folder
// when first needed, written back at shut-down. Each list is a dictionary
// whose keys are the font names, in the order they were added, with the
// empty symbol as value.
#include <mutex>

#include "files/paths/standard_folders.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"

namespace {

constexpr const char *kRecentFile = "recentfonts.qorfonts";
constexpr const char *kFavoritesFile = "favoritefonts.qorfonts";

struct font_lists {
    std::mutex lock;
    t_dictionary *recent = nullptr;
    t_dictionary *favorites = nullptr;
};

font_lists &lists() {
    static auto *l = new font_lists;
    return *l;
}

t_path settings_folder() {
    t_path folder = 0;
    return preferences_path(nullptr, 0, &folder) == 0 ? folder : 0;
}

// A list from its file; an empty one when the file is missing or unreadable.
t_dictionary *read_list(const char *file, t_path folder) {
    t_dictionary *d = nullptr;
    if (folder && dictionary_read(file, folder, &d) == 0 && d) return d;
    return dictionary_new();
}

// Called with the lock held.
void load(font_lists &l) {
    if (l.recent && l.favorites) return;
    const t_path folder = settings_folder();
    if (!l.recent) l.recent = read_list(kRecentFile, folder);
    if (!l.favorites) l.favorites = read_list(kFavoritesFile, folder);
}

}  // namespace

extern "C" {

t_dictionary *fontpanel_getfavorites(void) {
    font_lists &l = lists();
    std::lock_guard<std::mutex> hold(l.lock);
    load(l);
    return l.favorites;
}

void fontpanel_addfavorite(symbol *name) {
    if (!name || !*name->name) return;
    font_lists &l = lists();
    std::lock_guard<std::mutex> hold(l.lock);
    load(l);
    if (l.favorites && !dictionary_hasentry(l.favorites, name)) dictionary_appendsym(l.favorites, name, gensym(""));
}

void fontpanel_shutdown(void) {
    font_lists &l = lists();
    std::lock_guard<std::mutex> hold(l.lock);
    // Lists never read are on disk as they would be written.
    if (!l.recent && !l.favorites) return;
    const t_path folder = settings_folder();
    if (!folder) return;
    if (l.recent) dictionary_write(l.recent, kRecentFile, folder);
    if (l.favorites) dictionary_write(l.favorites, kFavoritesFile, folder);
}

}  // extern "C"
