// What the audio, Tresk-file, plug-in and collection categories share: the
// collection testers that tell which collection holds a file, the search
// condition on file names, and the option widgets of the option band.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "content/browser/category_owner.h"
#include "qor/qor.h"

namespace qor::content {

// One collection and the files it holds.
struct collection_tester {
    symbol *name = nullptr;
    std::unordered_set<symbol *> files;
};

// The testers of every collection, built on first use and again after
// categoryowner_collections_changed.
const std::vector<collection_tester> &categoryowner_collectiontesters();
void categoryowner_collections_changed();
// Whether the collection of that name holds the file (false for an unknown
// collection).
bool categoryowner_collection_holds(symbol *collection, symbol *file);

// A record of one file for the testers: the names and labels of the tabs
// found so far, in first-seen order, and the names already seen.
struct membership_record {
    std::vector<symbol *> *names = nullptr;
    symbol *filename = nullptr;
    std::vector<symbol *> *labels = nullptr;  // may be null
    symbol *package = nullptr;
    std::unordered_set<symbol *> *seen = nullptr;
};
// Adds the collection when it holds the file, else the file's package.
void categoryowner_membertest_cb(const collection_tester &tester, membership_record &record);
// Runs the record through every tester.
void categoryowner_membertest_all(membership_record &record);

// "AND ( _filename LIKE 'text%' ... OR _filename LIKE '%text%' ... )", or
// nothing for an empty text; the text's wildcards and quotes are escaped.
std::string categoryowner_search_condition(symbol *text);

// Reads "label" of a selected-tab dictionary (0 without one) and
// "category" (null without one).
long categoryowner_tablabel(t_dictionary *selected);
symbol *categoryowner_tabcategory(t_dictionary *selected);
// Whether the recent-drags dictionary holds the key.
bool categoryowner_isrecent(t_dictionary *recent, symbol *key);
// The selected-tab dictionary of a tab of "All", "Recent", "My Files" and
// then one tab per name: "label" with the index for the first three,
// "category" with the name from the fourth on (empty past the last).
t_dictionary *categoryowner_tab_dictionary(long tab, const std::vector<symbol *> &names);
// Whether a row of the file and its package (may be null) belongs to the
// selected tab: "Recent" holds the files dragged lately, "My Files" those
// without package, a category the files of that package or collection.
bool categoryowner_tab_keeps(t_dictionary *selected, t_dictionary *recent, symbol *file, const char *package);

// The option widgets (made in the browser's patcher on the first call, moved
// afterwards; the owner listens to the interactive ones).
struct option_boxes {
    object *builtin = nullptr, *builtin_label = nullptr;
    object *duration_check = nullptr, *duration_label = nullptr, *range = nullptr, *range_label = nullptr;
    object *autopreview = nullptr, *autopreview_label = nullptr;
};
void categoryowner_layout_builtin_checkbox(object *owner, object *patcher, browser_rect &band, object **checkbox,
                                           object **label);
void categoryowner_layout_duration_control(object *owner, object *patcher, browser_rect &band, object **range,
                                           object **checkbox, object **label, object **value);
void categoryowner_layout_autopreview_checkbox(object *owner, object *patcher, browser_rect &band, object **checkbox,
                                               object **label);
// Frees the boxes that were made and forgets them.
void categoryowner_free_options(object *owner, option_boxes &boxes);

// The first value of a box as a double (0 without one).
bool categoryowner_boxvalue(object *box, std::vector<double> &values);

}  // namespace qor::content
