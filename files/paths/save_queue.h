// Settings files written off the main thread. The main thread makes a
// file's whole text and hands it over; one writer thread of the program
// makes it durable through platform::save_file (a staging file, flushed and
// renamed over the old one), so a disk busy with other work never holds up
// an event. Of the texts waiting for one file only the newest is kept, and a
// file's texts end on disk in the order they were handed over.
#pragma once

#include <cstddef>
#include <string>

namespace qor::files {

struct queued_save {
    std::string native;   // the file's full path
    std::string bytes;    // its whole new contents
    int new_mode = -1;    // permissions of a file made new (-1: the usual)
    bool only_when_changed = true;  // a file holding exactly these bytes is left alone
};

// Hands the save to the writer thread (started on first use) and returns at
// once. A failed save is posted on the console as "error %d writing %s" with
// the file layer's code and the file's path.
void save_later(queued_save save);

// Whether any handed-over save has not ended yet. Any thread, no lock.
bool saves_pending();

// Waits until every handed-over save has ended (written, left alone, or
// failed and posted). Called on the writer thread it returns at once.
void saves_wait();

// Waits until no save of that file (full path) is waiting or being written.
void saves_wait_for(const std::string &native);

// Waits for every save, then ends the writer thread (the program's
// shut-down); a later save starts one again.
void saves_stop();

}  // namespace qor::files
