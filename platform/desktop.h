// The desktop layer's functions that stay inside the library: process and
// system facts, the key state the shell and the scheduler ask for, the
// toolkit's codes turned into the program's and back, and the clipboard.
#pragma once

#include "qor/qor_desktop.h"
#include "qor/qor_types.h"

extern "C" {

// --- Process and system ------------------------------------------------------
// The kernel release as three two-digit decimal-coded bytes (14.2.1: 0x140201).
long cocoa_utils_get_sysv(void);
void cocoa_utils_get_sysvers(long *major, long *minor, long *patch);
// The version text of os-release ("PRETTY_NAME"), else the kernel release.
symbol *cocoa_utils_get_systemversion(void);
long cocoa_utils_get_pid(void);
symbol *cocoa_utils_get_processname(void);
long cocoa_utils_get_processorcount(void);
long long cocoa_utils_get_physicalmemory(void);
symbol *cocoa_utils_get_hostname(void);
// A new array of string objects that it owns, program path first; null when
// there are no arguments.
t_atomarray *cocoa_utils_get_arguments(void);
// A new dictionary of the environment, each value read into atoms (at most
// 256); null when the environment is empty.
t_dictionary *cocoa_utils_get_environment(void);
// New blocks the caller frees with sysmem_freeptr.
void cocoa_utils_getpreferredlanguage(char **code, char **name);
void cocoa_utils_getnameforlanguagecode(const char *code, char **name);
// Starts the relaunch program beside the program and quits: 0, or -1 when
// it is missing or cannot be started (the program runs on).
long cocoa_utils_relaunchqor(void);
// The activation policy by number: 0 regular, 1 accessory (no taskbar entry),
// any other number set gives 2, prohibited.
void cocoa_utils_setactivationpolicy(long policy);
long cocoa_utils_getactivationpolicy(void);
void cocoa_utils_showmenubar(long show);
void cocoa_utils_hidecursor(void);
void cocoa_utils_showcursor(void);
long cocoa_utils_pasteboardchangenumber(void);
long cocoa_utils_getscrollbarpreference(void);
long cocoa_utils_user_tabbing_preference_always(void);

// --- Key and button state (0 or 1; any thread) -------------------------------
short cocoa_utils_optiondown(void);
short cocoa_utils_shiftdown(void);
short cocoa_utils_cmddown(void);
short cocoa_utils_alphalockdown(void);
short cocoa_utils_ctrldown(void);
short cocoa_utils_keydown(short keycode);
short cocoa_utils_leftmousebuttondown(void);
// Control and period held while the program is in front.
short cocoa_utils_cmdperioddown(void);
short CmdPeriodDown(void);
short AlphaLockDown(void);
short IsLeftMouseButtonDown(void);

// --- The toolkit's codes and the program's -----------------------------------
long qor_modifiers_from_juce_modifier_keys(int flags, long repeat);
int juce_modifiers_from_qor_modifiers(long modifiers);
long qor_keycode_from_juce_keycode(int keycode);
int juce_keycode_from_qor_keycode(long keycode);
long qor_character_from_juce_keypress(int keycode, int modifiers, uint32_t character);
uint32_t juce_textcharacter_from_qor_character(long character);
long jmenu_jucecommandid(symbol *command);
// Sets a cursor on a box's or a view's component (the components implement
// qor::platform::cursor_target).
void jmouse_dosetcursor(object *view, object *box, void *cursor);

// --- The clipboard -----------------------------------------------------------
void systemclip_beginpatchercontext(object *patcher);
void systemclip_endpatchercontext(object *patcher);
object *systemclip_currentpatcher(void);
long systemclip_clear(void);
// The clipboard's text into the handle, with its length. Text longer than
// kSystemClipTextLimit is not copied: the length is reported and -1 answered.
long systemclip_gettext(long *length, char **handle);
long systemclip_puttext(const char *text, long length);
long systemclip_puttext_open(const char *text, int length);
long systemclip_changenumber(void);
long systemclip_privatechangenumber(void);
// 0 when the clipboard holds an image the drawing layer decodes, else -1;
// with a pointer, a new surface of it (the drawing layer makes it).
long systemclip_getimage(t_jsurface **surface);

}  // extern "C"

namespace qor::platform {
// Whether this program's own window holds the clipboard (its text is on it).
// A transfer asked of that window would wait for the thread that must answer
// it, so what it offers is known without asking: only text.
bool clipboard_is_this_programs();
}  // namespace qor::platform

// Clipboard text comes from any program: longer text than this is refused.
inline constexpr long kSystemClipTextLimit = 64L * 1024 * 1024;
