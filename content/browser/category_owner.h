// Category owners of the file browser: the objects that supply one category
// each (its SQL, its rows, tabs, details, drags). The browser knows nothing
// of a category beyond the messages its owner answers. Here: the creator
// table from a browser command to the function that makes its owner, the
// owner table of a browser controller, and the functions every owner shares.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "qor/qor.h"

namespace qor::content {

// Makes a new owner for (browser command, class namespace).
using categoryowner_creator = object *(*)(symbol *command, symbol *classnamespace);

// The messages the query model calls on an owner, looked up once when the
// owner is made. query and filter are needed by every owner that takes part
// in queries; results and nthresult when its query can give no statement.
struct categoryowner_methods {
    method query = nullptr;
    method filter = nullptr;
    method results = nullptr;
    method nthresult = nullptr;
};

// Adds or replaces a row of the creator table.
void categoryowner_addcreator(symbol *command, categoryowner_creator creator);
// Takes a row away (extensions that go away, tests).
void categoryowner_removecreator(symbol *command);
categoryowner_creator categoryowner_findcreator(symbol *command);

// The methods of an owner, as looked up when it was made (looked up now for
// an owner made elsewhere).
const categoryowner_methods &categoryowner_getmethods(object *owner);
// Records the methods of a new owner; forgets them when it is freed.
void categoryowner_register(object *owner);
void categoryowner_unregister(object *owner);

// The owners one browser controller has made, one per command and class
// namespace; they are freed with the table.
class categoryowner_table {
public:
    categoryowner_table() = default;
    categoryowner_table(const categoryowner_table &) = delete;
    categoryowner_table &operator=(const categoryowner_table &) = delete;
    ~categoryowner_table();
    // The owner of the pair, made by its creator on first use; null when the
    // command has no creator (or the creator made nothing).
    object *find_or_make(symbol *command, symbol *classnamespace);
    object *find(symbol *command, symbol *classnamespace) const;
    size_t size() const { return owners_.size(); }

private:
    std::unordered_map<symbol *, object *> owners_;
};

// "<command>_<namespace>", whole however long the names are.
std::string categoryowner_key(const char *command, const char *classnamespace);

// --- SQL for owners: every name from files and packages goes in through these.
// A single-quoted literal with its quotes doubled.
std::string categoryowner_sql_literal(const char *value);
// A LIKE pattern literal: before + value with its wildcards escaped + after,
// followed by the escape clause (before and after are taken as they are, so
// they hold the owner's own wildcards).
std::string categoryowner_sql_like(const char *before, const char *value, const char *after);

// --- The option band: where the size slider and its labels go.
struct browser_rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const browser_rect &) const = default;
};
struct size_slider_place {
    browser_rect slider, minus, plus;
    bool labels_shown = false;
    browser_rect band;  // the band after the row
};
size_slider_place categoryowner_size_slider_place(const browser_rect &band);

}  // namespace qor::content

// The functions all owners share, by the names the owners call them.
symbol *categoryowner_hash(char **command, char **classnamespace);

void categoryowner_filtertab_list(object *owner, const std::vector<symbol *> &names, t_dictionary **out);
void categoryowner_filtertab_symbolarray(object *owner, long count, symbol **names, t_dictionary **out);
void categoryowner_getouclabel(t_dictionary *selected, symbol **out);

void categoryowner_addrecentdrag(char **command, char **classnamespace, symbol *key, symbol *name, symbol *kind);
void categoryowner_getrecentdrags(char **command, char **classnamespace, t_dictionary **out);
// Drops the process-wide cache (the preferences were replaced).
void categoryowner_forgetrecentdrags();

// Markup for the details area; the text stays valid until the next call of
// either function.
const char *categoryowner_makedetails(const char *title, const char *line2, const char *line3);
const char *categoryowner_makemoduledetails(const char *name, const char *description);
void categoryowner_append_description(const char *text, t_dictionary *d);
// Text made safe to stand in markup: "&", "<", ">" and quotes as entities.
std::string markup_escapedtext_util(const char *text);

// Module definitions ("definemodule" of the application receiver).
long qor_definemodule(object *receiver, symbol *s, long ac, atom *av);
// The definition of a module set: 1 when there is one, with its prefix (may
// be null) and second symbol (may be null).
long categoryowner_getmoduledefinition(symbol *module, symbol **prefix, symbol **second);

// Tree query functions for owners that show a "jdtquery" tree.
void categoryowner_dtquery_layout(object *owner, object *patcher, const qor::content::browser_rect &rect,
                                  object **tree);
void categoryowner_dtquery_populate(object *owner, object *tree, t_dictionary *filtertabs, t_hashtab *open,
                                    symbol *category, symbol *subentry);
void categoryowner_dtquery_queryconditions_path(object *owner, object *tree, symbol **category, symbol **subentry,
                                                std::string &package_condition, std::string &path_condition);
void categoryowner_dtquery_queryconditions_tags(object *owner, object *tree, symbol **category, symbol **subentry,
                                                std::string &package_condition, std::string &tag_condition);

// The size slider row of the option band; the boxes are made on the first
// call and moved afterwards.
void categoryowner_layout_size_slider(object *owner, long enabled, object *patcher, qor::content::browser_rect &band,
                                      object **slider, object **minus, object **plus);

// Shows a new text in a comment box (through its "set": a comment keeps its
// text in its text field and has no "text" attribute).
void categoryowner_set_comment_text(object *comment, const char *text);

// The category menu of a browser with a view control: its label and click
// area are made on the first call and placed at (x, y) of the rectangle,
// hidden unless visible; a visible menu takes the rectangle's height off its
// top.
void categoryowner_layout_categorymenu(object *owner, object *browser, object *patcher,
                                       qor::content::browser_rect &rect, object **label, object **clickarea,
                                       long visible);
// Pops the menu of the filter tabs up below the label box (one item per
// tab, the selected tab's label ticked); a choice goes to the browser as
// "filtertab_itemselected" with the tab's index. The id chosen, 0 for none.
long categoryowner_categorypopupmenu(object *owner, object *browser, object *view, object *label,
                                     t_dictionary *filtertabs, t_dictionary *selected);

extern "C" {
void browsercategories_initclass(void);
void browsercategories_startup(void);
}
