// Change notifications for folders: the desktop's folder-change subscriptions
// on inotify. A subscription hears of any change to the folder's own entries
// (made, removed, renamed, written, attributes changed) and of the folder
// itself going away; nothing below its entries.
#pragma once

namespace qor::platform {

struct folder_subscription;
using folder_change_fn = void (*)(void *context);

// Subscribes fn to changes of the folder at a native path. The callback runs
// on the notification thread, must return quickly and must not subscribe or
// cancel. Null with *error set (an errno value) when the folder cannot be
// watched.
folder_subscription *folder_watch_subscribe(const char *native, folder_change_fn fn, void *context, int *error);

// Ends a subscription. When it returns, its callback is not running and will
// not run again. Null does nothing.
void folder_watch_cancel(folder_subscription *subscription);

// Takes every watch off the folders at shut-down; subscriptions stay valid
// (cancelling one later is harmless) but hear nothing more. The kernel
// disposes of a watch still in place when the process ends only after a
// grace period, which a quitting process would otherwise wait for (some ten
// milliseconds); a watch removed here is disposed of while the rest of the
// shut-down runs.
void folder_watch_shutdown();

}  // namespace qor::platform
