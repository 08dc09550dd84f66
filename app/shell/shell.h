// The application shell's functions that other parts of the library call
// and that the exported interface does not carry.
#pragma once

#include "qor/qor_types.h"

namespace qor::app {

// Installs the three trigger hooks through which the kernel asks the pumps
// for service (early start-up).
void install_pump_triggers();

// Runs fn on the main thread as soon as its loop turns, ahead of the pumps
// and their intervals: for work a peer waits on. Any thread. The toolkit's
// message loop or the program's own runs it; until one runs, it waits.
void call_soon_on_main_thread(void (*fn)());

// One service of the scheduler poll: nothing in overdrive or while the
// message debugger holds a message.
void poll_scheduler();

// How many files the text editor has shown in a window of its own so far:
// a file that describes no patcher and opened there was opened all the same.
long text_editor_windows_opened();

// The receiver's "open" and "jopen" (a class-registration hook of "qor").
void qorobj_register_open(qorclass *c);
// The receiver's desktop services: "getfonturl" (a hook of "qor").
void qorobj_register_desktop(qorclass *c);

// Set while a file dialog is open: Control-period is then the dialog's and
// does not stop the scheduler.
void ignore_cmdperiod_set(bool on);
bool ignore_cmdperiod();

// Whether the program runs without its interface (`qor_nogui_set`): no
// window is ever shown, so nothing is laid out for one.
bool runs_without_interface();

// Whether the program is the one in front: the toolkit's focus tracking
// decides, for the suspend and resume notices and the stop key alike. False
// without the toolkit.
bool program_in_front();

}  // namespace qor::app

extern "C" {

// The scheduler's user-interface hooks: "##suspend##" names the slot of the
// outlet that gets 0 when another program comes to the front and 1 when
// this one comes back; the stop test runs on every service of the queue.
void sched_ui_init(void);
void sched_notifyappsuspended(void);
void sched_notifyappresumed(void);
void sched_notifysuspend(void);
void sched_notifyresume(void);
char sched_shouldstop(void);

// Loads the outside audio framework from the private frameworks folder
// beside the program and calls its "z_sysinit" with 0; qor_shutdown
// releases it.
void ad_load_vyx(void);
void ad_release_vyx(void);

// Phase 2 of the start-up, run once from the low-priority queue.
long qor_startup_phase2(void);

// Marks the drop-load path ready at the end of start-up; nothing to do.
void dropload_markready(void);
// Registers the fonts of every enabled package's "fonts" folder (a step of
// the package start-up), and of every folder named "fonts" on the search path.
void qorapplication_addpackagefonts(void);
void qorapplication_addsearchpathfonts(void);
// The Open dialog and what follows it; without dialogs the choice is always
// cancelled.
void menuload(void);

}
