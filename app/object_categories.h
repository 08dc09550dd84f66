// The object database's categories of object classes, as the palettes list
// them. Until the database keeps categories, the default answers every class
// registered in "box" under one category "All", with empty digests; tests
// and the database put their own.
#pragma once

#include <vector>

#include "qor/qor.h"

namespace qor::app {

// A test of one object entry (its dictionary, with "name" and "digest"):
// non-zero keeps it.
using object_test = long (*)(void *arg, t_dictionary *entry);

struct object_category {
    symbol *name;
    // New dictionaries, each with "name" and "digest"; the receiver frees them.
    std::vector<t_dictionary *> objects;
};

struct object_category_services {
    // The categories that keep at least one object through the test (none: all
    // pass), in the database's category order.
    std::vector<object_category> (*perform_filter)(object_test test, void *arg, long flags, long count,
                                                   object **objects);
};

object_category_services &object_categories();
object_category_services default_object_category_services();

}  // namespace qor::app
