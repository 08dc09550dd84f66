// The accessor rows of the preference catalogue: where their values live.
#pragma once

#include "qor/qor.h"

namespace qor::files {

// The getter and setter of an accessor row; false for other rows.
bool preference_accessor(const char *name, method *get, method *set);

// The refresh rate (frames per second of the system-queue pump), which the
// "refreshrate" preference clamps to 1..500 and the receiver's "refreshrate"
// message stores as it is given.
double preference_refreshrate();
void preference_refreshrate_store(double rate);

// Variables that the catalogue binds to names or to on/off rows.
char *preference_holder_defaultpatchersize();
char *preference_holder_oscqueryenable();

// Notifiers of on/off rows.
void preference_notify_overdrive(object *attr, long value);
// Outlets keep their last message for the event probe while it is on.
void preference_notify_eventprobing(object *attr, long value);
void preference_notify_nothing(object *attr, long value);
void preference_notify_globalcontext(object *attr, long value);
void preference_notify_oscquery(object *attr, long value);

}  // namespace qor::files
