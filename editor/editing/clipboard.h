// The patcher layer's view of the clipboard: the "clipboard" class (nobox)
// and the reading of the three kinds of patcher text another program may
// put there (legacy text patchers, patcher JSON, attribute sets).
#pragma once

#include <string>
#include <string_view>

#include "qor/qor.h"
#include "platform/desktop.h"
#include "qor/qor_controller.h"

namespace qor::editing {

// Where the class reads and writes the clipboard: the desktop's clipboard
// unless a table is bound to the symbol "#clipboardservice" (tests and the
// fuzz target hand it text that way, with no display).
struct clipboard_service {
    long (*gettext)(long *length, char **handle);
    long (*puttext)(const char *text, long length);
    long (*changenumber)(void);
    long (*privatechangenumber)(void);
    // 0 when an image is there; with a pointer, a new surface of it.
    long (*getimage)(t_jsurface **surface);
};
inline constexpr const char *kClipboardServiceName = "#clipboardservice";

// Clipboard text longer than this is refused unread: it comes from any program.
inline constexpr long kClipboardTextLimit = kSystemClipTextLimit;
// The largest text a compressed patcher text may inflate to.
inline constexpr long kClipboardInflateLimit = 64L * 1024 * 1024;

// The kinds bits.
enum : long { CLIP_TEXT = 1, CLIP_LEGACY = 2, CLIP_JSON = 4, CLIP_IMAGE = 8, CLIP_ATTRIBUTES = 16 };

// Puts the patcher d on the clipboard as JSON (compressed or not), as
// "fromdictionary" does, and takes d: a paste of the text it put makes its
// dictionary from d, as long as the clipboard holds that text.
long clipboard_putpatcher(t_dictionary *d, bool compress);

struct held_read;
// While one lives, this program reads the clipboard once: a paste asks its
// kinds and then its patcher of the same text. With lend_cords, the first
// dictionary made of this program's own copy holds the copy's own cord
// descriptions, which the kept copy keeps until the scope ends: the caller
// reads them only and frees that dictionary within the scope.
class clipboard_read_once {
public:
    explicit clipboard_read_once(bool lend_cords = false);
    ~clipboard_read_once();
    clipboard_read_once(const clipboard_read_once &) = delete;
    clipboard_read_once &operator=(const clipboard_read_once &) = delete;

private:
    held_read *held_;
    held_read *outer_;
};

// The text analysis, on any bytes.
bool clipboard_islegacy(std::string_view text);
// 1 patcher JSON (or compressed patcher text), 2 attribute JSON, 0 neither.
long clipboard_jsonkind(std::string_view text);
long clipboard_textkinds(std::string_view text);
long clipboard_countjson(std::string_view text);
long clipboard_countlegacy(std::string_view text);
// The copy text of a legacy clipboard annotation; false when there is none.
bool clipboard_copytext(std::string_view text, std::string &out);
// The text "tobinbuf" parses: with wrap and no "qor v2;" header, the loose
// records inside a whole legacy patcher. had_header tells whether it had one.
std::string clipboard_legacytext(std::string_view text, bool wrap, bool &had_header);

}  // namespace qor::editing
