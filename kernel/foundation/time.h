// Calendar arithmetic shared inside the kernel, on JUCE's time type.
#pragma once

#include "qor/qor_time.h"

namespace juce {
class Time;
}

namespace qor::kernel {

// The absolute clock's scale, set before main runs.
extern double kTicksPerNanoSecond;
extern double kNanoSecondsPerTick;

// The moment of a local date and time.
juce::Time systime_datetime_to_jucetime(const t_datetime &d);
// Local midnight at the start of the moment's day.
juce::Time systime_jucetime_floor_days(juce::Time t);

}  // namespace qor::kernel
