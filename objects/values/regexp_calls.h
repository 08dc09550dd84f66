// The calls string.regexp and array.regexp make to their "qorpcre" object:
// the methods are looked up once per object and called with the types they
// take.
#pragma once

#include <vector>

#include "objects/values/values_internal.h"

namespace qor::objects::values {

class regexp_calls {
public:
    // Makes the object (binary matching when asked); null when the class
    // is missing.
    explicit regexp_calls(bool binary);
    ~regexp_calls();
    regexp_calls(const regexp_calls &) = delete;
    regexp_calls &operator=(const regexp_calls &) = delete;

    explicit operator bool() const { return re_ != nullptr; }

    // Compiles a pattern (none for null); a pattern that does not compile
    // is reported by the object, which keeps the one before.
    void set(const char *pattern) const;
    // The substitution template: text, bytes with a length, or none (null).
    void set_substitution(const char *text) const;
    void set_substitution(const char *bytes, long length) const;

    long execute_string(const char *text, t_atomarray **results, t_string **substituted,
                        t_atomarray **offsets) const;
    long execute_array(const char *bytes, long length, t_atomarray **results, t_atomarray **substituted,
                       t_atomarray **offsets) const;
    // The group atoms of a capture-group record: false for any other atom.
    bool groups(atom *a, long *count, atom **atoms) const;

private:
    object *re_ = nullptr;
    method set_ = nullptr, subst_ = nullptr, subst_buffer_ = nullptr, string_ = nullptr, array_ = nullptr,
           groups_ = nullptr;
};

// An atom array that guards itself and owns its objects, registered in
// "array" under a unique name for the box's life.
t_atomarray *registered_array(symbol **name);

// Sorts the match results of an execute call: each capture-group record
// becomes one array of its groups, each whole match goes to `whole`. The
// objects move out of the results (take leaves a number in their place and
// gives null for what is not of the kind), so that the caller's values
// share nothing with them when the results are freed.
void sort_results(const regexp_calls &re, t_atomarray *results, object *(*take)(atom &),
                  std::vector<atom> &groups, std::vector<atom> &whole);

// The value's elements become the objects (which it then owns); the objects
// it held before are freed.
void set_objects(object *x, t_atomarray *value, std::vector<atom> &objects);

// The value becomes one array of two integers per start and end offset of
// the flat list. The pair arrays of the previous result are given the new
// offsets (receivers copy what they keep), so a result of about the same
// size makes and frees no objects.
void set_offset_pairs(t_atomarray *value, t_atomarray *offsets);


}  // namespace qor::objects::values
