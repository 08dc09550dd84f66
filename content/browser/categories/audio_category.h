// The Audio category of the file browser: the sound files of the file index,
// narrowed by tab, built-in content and duration, with a details line and a
// preview played by a hidden patcher of sound-file players.
#pragma once

#include <functional>
#include <string>

#include "qor/qor.h"

extern "C" {
void audio_categoryowner_initclass(void);
}

namespace qor::content {

// What a sound file's header says.
struct sndfile_details {
    double samplerate = 0;
    long channels = 0;
    long samplesize = 0;  // bytes per sample
    long long frames = 0;
};

// The sound-file reader the category uses: 0 and the details, or non-zero
// when the file cannot be read. Until sound files are read by the program it
// answers -1.
struct audio_category_services {
    std::function<long(const char *name, t_path path, sndfile_details *out)> sndfile_info;
};
audio_category_services &audio_category_services_get();

// The duration scale of the range slider, in milliseconds (index clipped to
// 0..128).
double audio_duration_scale(long index);
// The range slider's text for two scale indexes.
std::string audio_describerange(long low, long high);
// The details line of a sound file ("0:03, 2 channels, 16 bits" style).
std::string audio_info_line(const sndfile_details &info);
// The duration ("duration", milliseconds) of a file's stored metadata text;
// false when the text does not parse or holds none.
bool audio_metadata_duration(const char *meta, double *ms);
// The duration of a metadata text of the plain form {"duration": n}, n a
// decimal number without exponent, read in place (parsing a dictionary for
// each of thousands of files was most of a scan); false for any other text,
// which is then read as a dictionary, with the same answer for this form.
bool audio_stored_duration(const char *meta, double *ms);

// The process-wide settings as a new run of the program finds them: the
// range back to 25..75, auto preview off, the saved switches re-read.
void audio_category_restart();

// The owner as the tests read it.
struct audio_owner_view {
    symbol *current = nullptr;
    double position = 0, length = 0;
    long channels = 0, low = 0, high = 0;
    bool switching = false, builtin = false, useduration = false, autopreview = false;
    object *active = nullptr, *stereo = nullptr, *mono = nullptr, *output = nullptr;
    object *position_box = nullptr, *end_relay = nullptr, *range = nullptr, *builtin_box = nullptr,
           *duration_box = nullptr, *autopreview_box = nullptr, *range_label = nullptr;
    std::string range_text;
};
audio_owner_view audio_categoryowner_state(object *owner);

}  // namespace qor::content
