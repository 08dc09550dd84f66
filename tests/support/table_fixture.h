// A stand-in for the table object that expressions read: an object of class
// "tabledata" bound to a name for a scope, answering "gettabhandle" and
// "getsize" and counting the "modified" notifications it gets.
#pragma once

#include <initializer_list>
#include <vector>

#include "qor/qor.h"

namespace qor::test {

struct tabledata {
    object ob;
    std::vector<t_atom_long> *values;
    t_atom_long *elements;  // what the handle points at
    long modified;
};

inline void tabledata_gettabhandle(tabledata *x, t_atom_long ***handle) {
    x->elements = x->values->empty() ? nullptr : x->values->data();
    *handle = &x->elements;
}
inline void tabledata_getsize(tabledata *x, long *size) { *size = static_cast<long>(x->values->size()); }
inline void tabledata_modified(tabledata *x) { ++x->modified; }

inline qorclass *tabledata_class() {
    static qorclass *c = [] {
        auto fn = [](auto *f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); };
        qorclass *k = class_new("tabledata", nullptr, nullptr, sizeof(tabledata), nullptr, 0);
        class_addmethod(k, fn(tabledata_gettabhandle), "gettabhandle", ARG_DIRECT, 0);
        class_addmethod(k, fn(tabledata_getsize), "getsize", ARG_DIRECT, 0);
        class_addmethod(k, fn(tabledata_modified), "modified", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A table bound to the name for the scope.
struct bound_table {
    symbol *name;
    tabledata *table;
    std::vector<t_atom_long> values;

    bound_table(const char *n, std::initializer_list<t_atom_long> v) : bound_table(n, std::vector<t_atom_long>(v)) {}
    bound_table(const char *n, std::vector<t_atom_long> v) : name(gensym(n)), values(std::move(v)) {
        table = static_cast<tabledata *>(object_alloc(tabledata_class()));
        table->values = &values;
        table->elements = nullptr;
        table->modified = 0;
        name->binding = table;
    }
    ~bound_table() {
        name->binding = nullptr;
        freeobject(&table->ob);
    }
    bound_table(const bound_table &) = delete;
    bound_table &operator=(const bound_table &) = delete;
};

}  // namespace qor::test
