// What the file dialogs make of a file-type list, without any window: the
// wildcard patterns and filters of an open dialog, which items it lists, the
// type choices of a save dialog (their order, their descriptions, the name
// proposed and the choice a typed name selects), and the modes of the
// multiple-file dialog. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::app {

// The fixed texts the dialogs build into: the pattern text of a type list,
// the " (*.a, *.b)" ending of a choice's description and one extension. A
// text that does not fit is cut at a whole piece, never overrun.
constexpr std::size_t kPatternChars = 1024;
constexpr std::size_t kDescriptionEndChars = 256;
constexpr std::size_t kExtensionChars = 64;

// "*.txt,*.json" for the suffixes .txt and .json (a code stands for each of
// its suffixes), into buffer of size bytes; empty for an empty list. A
// pattern that does not fit is left out with all after it.
void typelist_patterns(const t_filetypelist *list, char *buffer, std::size_t size);
// The pattern text split at ",", ":" and ";", each piece trimmed, empty
// pieces dropped.
std::vector<std::string> pattern_filters(const char *patterns);
// A name matched against a wildcard, case ignored.
bool wildcard_matches(const std::string &name, const std::string &filter);

// Whether an open dialog lists the item at full path: everything without
// filters; a name matching a filter; a link to a folder, or to a file whose
// own path matches (a broken or looping link is hidden); a folder that is
// not a package, or any folder when packages are shown as folders.
bool file_listed(const std::string &full, const std::vector<std::string> &filters, bool package_contents);
// A folder the file layer calls a package.
bool is_package(const std::string &full);

// The modes of a file panel: files, folders (and making folders), several.
enum panel_mode : long { PANEL_FILES = 1, PANEL_FOLDERS = 2, PANEL_SEVERAL = 4 };
// The mode of the multiple-file dialog for its types: 5 without types, else
// 2 for "fold" and 1 for any other, one item; 0 for a negative count.
long multiple_mode(const t_fourcc *types, short count);

// One choice of a save dialog: its extensions (without the dot) and its
// description, completed with " (*.a, *.b)" once the list is built.
struct save_choice {
    std::vector<std::string> extensions;
    std::string description;
};
// " (*.a, *.b)" for the extensions a and b, cut at a whole piece to fit
// kDescriptionEndChars with its zero; each piece cut to kExtensionChars.
std::string description_end(const std::vector<std::string> &extensions);
// The choices of a type list: none (a plain dialog) for an empty list or a
// list of the one code 0 or "TEXT". The choice holding the default name's
// extension comes first when there are at least two.
std::vector<save_choice> save_choices(const t_filetypelist *list, const char *default_name);
// The name a save dialog proposes: the default whole in a plain dialog, else
// cut at its last ".".
std::string proposed_name(const char *default_name, bool plain);
// The first choice holding the typed name's extension, or -1.
int choice_for_name(const std::vector<save_choice> &choices, const std::string &name);
// The type a saved name gets: the entry that brought its extension into a
// save dialog when a choice holds it; in a plain dialog the list's first
// entry; else code 0.
t_filetype saved_type(const std::vector<save_choice> &choices, const t_filetypelist *list,
                      const std::string &name);

// Copies text into a buffer of size bytes, cut at a character boundary.
void copy_cut_text(char *buffer, std::size_t size, const std::string &text);

}  // namespace qor::app
