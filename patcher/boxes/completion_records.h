// What the object box tells the completion popup about a class: one record
// per documented argument and per documented attribute, in the order of the
// class information. Arrays of them are made with sysmem_newptr and freed by
// the caller with sysmem_freeptr; their texts belong to the class
// information (or are symbols' names) and are never freed.
#pragma once

#include "qor/qor.h"

struct t_completion_argument {
    symbol *name;
    const char *fullname;
    const char *type;
    const char *digest;
    const char *description;
    long optional;
};

struct t_completion_attribute {
    symbol *name;
    const char *type;
    const char *description;
    const char *digest;
    char flags;
    long size;
    const char *default_value;
};

extern "C" {
// Adds the completion answers ("autocompletion_query", "tokenmode",
// "getdescription", "getnametextandicon", "getargumentinfo",
// "getattributeinfo", "replacenametext") to the object box class.
void jnewobj_addcompletion(qorclass *c);
}
