// What the sources on walks, searches, window, view and file requests share.
#pragma once

#include <initializer_list>
#include <string>

#include "patcher/model/patcher_tree.h"
#include "qor/qor_jpatcher_walks.h"

namespace qor::patcher {

// The process-wide flag that keeps subpatcher windows from opening while documents load.
char dontshowsubpatchers();
void set_dontshowsubpatchers(char on);

// The two helper classes the patcher class registers: the collector (not in
// the runtime targets) and the class factory.
void collector_initclass();
void classfactory_initclass();

// The files a patch uses: the patcher's boxes and those below, each
// abstraction file and each external once, in list order (not sorted).
t_linklist *uniquelist_of(object *p);

// One method of the patcher class and the kind of its arguments.
struct method_entry {
    const char *name;
    method fn;
    short type;
};
inline void add_methods(qorclass *c, std::initializer_list<method_entry> entries) {
    for (const method_entry &e : entries) class_addmethod(c, e.fn, e.name, e.type, 0);
}

// The atoms as one text; empty for none.
std::string text_of_atoms(long argc, atom *argv);

// An object's text in lower case unless case matters.
std::string folded(const char *text, bool casesensitive);

}  // namespace qor::patcher
