// What the parameter layer sends to a host that runs a patcher as a device
// (the host sequencer, or an audio plug-in host), and what it takes back.
//
// The plug device is the object a device patcher keeps in its extension
// under "##plugdevice##"; a patcher (and the current project) answers
// "getplugdevice" with it. Its class is "tarvowner" or "qtx_device" inside
// the host sequencer, "qortilde_plugdevice" inside an audio plug-in. It is
// sent:
//   "begingesture" ()                          a user gesture on a parameter begins
//   "getparameterstate" (long index)           answers one atom: a long is the automation state
//   "getparamvalue_typemanual" (index)         answers a float: the linear value during a restore
//   "getdevicestate" ()                        answers the device-state bits
//   "focus" (index), "deviceselected" (0), "setparamactive" (index, flag),
//   "blob_changed", "fileref_changed" (long name, path)
//   "bankschanged" ()                          the controller banks changed (later, on the main thread)
//   "tarv_requested_api" (symbol, out long)    asked once a run with "GetBankButtonParameters":
//                                              answers 0 (null) and sets the long, positive for buttons
//   "contextmenu_items" (index, out count, items, shortcuts, checks): the device writes its
//                                              items of the box menu (up to 256 symbols, shortcut
//                                              symbols and check marks) and their count
//   "contextmenu_action" (index, item)         the user chose the device's item (from 0)
//   "getlearningcolor" (direct)                answers an integer
// The plug interface, under "##pluginterface##", has the attribute
// "plugcontext" (1 for a hosted patcher); it answers "automationoutput" with
// an object taking "write" (1, 1, record) (0 means a full buffer) and
// "audiobuffer" with an object answering "server_getschedtime" (a double).
// The host kernel object is bound to "qtx_kernel" and receives
// "clearhelptext" (plug device, possibly null).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::parameters {

// One automation write, as the host reads it.
struct automation_write {
    double time;       // scheduler time; 0 without an audio buffer
    int64_t index;     // the parameter's index; kGestureIndex marks a gesture
    float value;       // for a gesture: 1 at its beginning, 0 at its end
    uint8_t reserved[4];
    int64_t zero[2];
};
static_assert(sizeof(automation_write) == 40, "the host reads 40 bytes");
static_assert(offsetof(automation_write, time) == 0);
static_assert(offsetof(automation_write, index) == 8);
static_assert(offsetof(automation_write, value) == 16);
static_assert(offsetof(automation_write, zero) == 24);

constexpr int64_t kGestureIndex = 999999;

// The class names of the host's plug devices.
constexpr const char *kHostSequencerDevices[] = {"tarvowner", "qtx_device"};
constexpr const char *kPluginDevice = "qortilde_plugdevice";

}  // namespace qor::parameters
