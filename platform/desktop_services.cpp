// Process and system facts, the interface language, the relaunch, and the
// key and button state, on Linux: versions from the kernel release and
// os-release, languages from the locale variables with names from ICU, key
// state from the desktop layer's X connection.
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/desktop.h"
#include "platform/desktop_services.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/x11_desktop.h"
#include "qor/qor_atomarray.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_atoms.h"
#include "qor/qor_core.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_string.h"
#include "qor/qor_symbols.h"

// POSIX leaves it to the program to declare this variable, which no standard header is bound to
// provide.
extern char **environ;

namespace qor::platform {

long pack_version(long major, long minor, long patch) {
    // Each number keeps its last two decimal digits, one per half byte, so larger numbers wrap:
    // 5.115.3 packs to 0x051503.
    const auto field = [](long n) { return (((n / 10) % 10) * 16 + n % 10) & 0xFF; };
    return field(major) << 16 | field(minor) << 8 | field(patch);
}

void parse_version(const std::string &text, long &major, long &minor, long &patch) {
    long parts[3] = {0, 0, 0};
    const char *p = text.c_str();
    for (long &part : parts) {
        // Parsing ends at the first part that does not start with a digit, or after a part with no
        // dot behind it, and the remaining parts stay 0. "6.8.0-45-generic" gives 6, 8, 0 and
        // "6.8-rc1" gives 6, 8, 0 too.
        if (*p < '0' || *p > '9') break;
        // The digit loop stops once n reaches 100000, so a part cannot exceed 999999 or overflow.
        // Digits left over are not a dot and end the parsing.
        long n = 0;
        while (*p >= '0' && *p <= '9' && n < 100000) n = n * 10 + (*p++ - '0');
        part = n;
        if (*p != '.') break;
        ++p;
    }
    major = parts[0];
    minor = parts[1];
    patch = parts[2];
}

std::string language_tag(const char *value) {
    // A null value, as getenv gives for an unset variable, becomes an empty tag, which callers
    // read as "no language".
    std::string tag = value ? value : "";
    tag = tag.substr(0, tag.find(':'));  // LANGUAGE lists several
    tag = tag.substr(0, tag.find('.'));
    tag = tag.substr(0, tag.find('@'));
    for (char &c : tag)
        if (c == '_') c = '-';
    // The codeset has been cut off by now, so "C.UTF-8" is recognised as well.
    if (tag == "C" || tag == "POSIX") tag = "en";
    return tag;
}

std::string preferred_language() {
    // The first variable with a non-empty tag decides. "C" counts as an answer: with LANGUAGE
    // unset and LC_ALL set to C the result is "en", whatever LANG says.
    for (const char *var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string tag = language_tag(std::getenv(var));
        if (!tag.empty()) return tag;
    }
    return "en";
}

std::string language_name(const std::string &code) {
    if (code.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(code, status);
    // A tag such as "und" parses without an error but has no language, so the language field is
    // tested too.
    if (U_FAILURE(status) || locale.isBogus() || !*locale.getLanguage()) return {};
    UErrorCode shown_status = U_ZERO_ERROR;
    // Names in the language of the user's messages.
    const icu::Locale shown = icu::Locale::forLanguageTag(preferred_language(), shown_status);
    icu::UnicodeString language, name;
    locale.getDisplayLanguage(U_FAILURE(shown_status) ? icu::Locale::getEnglish() : shown, language);
    // ICU answers a code it has no name for with the code itself.
    std::string language_utf8;
    language.toUTF8String(language_utf8);
    if (language_utf8 == locale.getLanguage()) return {};
    // The test above uses the language alone because the full name also carries the region and
    // would not equal the code. For an English-speaking user "de-DE" gives "German (Germany)".
    locale.getDisplayName(U_FAILURE(shown_status) ? icu::Locale::getEnglish() : shown, name);
    std::string out;
    name.toUTF8String(out);
    return out;
}

long relaunch(const std::string &program, const std::string &tool, long pid) {
    // Checked before anything is started, so a missing or non-executable tool is reported without
    // creating a process.
    if (::access(tool.c_str(), X_OK) != 0) return -1;
    // The first argument is the tool's own path, as a program expects. The rest are separate
    // arguments, so a path with spaces arrives whole. Success means that the tool was started, not
    // that the program has come back.
    const long child = process_spawn(tool, {tool, program, std::to_string(pid)});
    if (child <= 0) return -1;
    return 0;
}

std::string relaunch_tool_path() {
    const std::string program = executable_path();
    const auto slash = program.rfind('/');
    // A program at /opt/qor/bin/qor looks for /opt/qor/bin/qor-relaunch; a path without a slash
    // looks in the current folder.
    return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/qor-relaunch";
}

}  // namespace qor::platform

namespace {

char *new_block(const std::string &text) {
    // One byte more than the text is requested and the copy leaves it alone, so it is the cleared
    // memory that ends the string. The block passes to the caller, and null means the allocation
    // failed.
    char *block = sysmem_newptrclear(static_cast<long>(text.size() + 1));
    if (block) std::memcpy(block, text.data(), text.size());
    return block;
}

std::string kernel_release() {
    utsname u{};
    return ::uname(&u) == 0 ? std::string(u.release) : std::string();
}

// The key held of the six codes the program knows, on this keyboard.
bool held_by_code(short code) {
    using qor::platform::x11::key;
    using qor::platform::x11::key_held;
    // Codes 55 and 59 both read the Control key and cannot be told apart here. Codes not listed
    // read as not held.
    switch (code) {
        case 55: return key_held(key::control);  // Command: this desktop's shortcut key
        case 56: return key_held(key::shift);
        case 57: return key_held(key::caps_lock);
        case 58: return key_held(key::alt);
        case 59: return key_held(key::control);
        case 47: return key_held(key::period);
        default: return false;
    }
}

}  // namespace

extern "C" {

long cocoa_utils_get_sysv(void) {
    long major = 0, minor = 0, patch = 0;
    cocoa_utils_get_sysvers(&major, &minor, &patch);
    return qor::platform::pack_version(major, minor, patch);
}

void cocoa_utils_get_sysvers(long *major, long *minor, long *patch) {
    long v[3] = {0, 0, 0};
    // Parsed into locals because each of the caller's pointers may be null. If the kernel release
    // cannot be read, its text is empty and the version is 0.0.0.
    qor::platform::parse_version(kernel_release(), v[0], v[1], v[2]);
    if (major) *major = v[0];
    if (minor) *minor = v[1];
    if (patch) *patch = v[2];
}

symbol *cocoa_utils_get_systemversion(void) {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=". When the value opens with a quote, its last
            // character is taken as the closing one and both are removed.
            std::string value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            return gensym(value.c_str());
        }
    // Reached when os-release cannot be opened or has no such entry.
    return gensym(kernel_release().c_str());
}

long cocoa_utils_get_pid(void) { return static_cast<long>(::getpid()); }

symbol *cocoa_utils_get_processname(void) {
    const std::string path = qor::platform::executable_path();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is used.
    return gensym(path.substr(path.rfind('/') + 1).c_str());
}

long cocoa_utils_get_processorcount(void) { return ::sysconf(_SC_NPROCESSORS_ONLN); }

long long cocoa_utils_get_physicalmemory(void) {
    struct sysinfo info {};
    // The kernel counts memory in units of mem_unit bytes. The count is widened before the
    // multiplication so that the product is worked out in 64 bits.
    return ::sysinfo(&info) == 0 ? static_cast<long long>(info.totalram) * info.mem_unit : 0;
}

symbol *cocoa_utils_get_hostname(void) {
    // Zero-filled, with the last byte kept out of gethostname's reach, so the name is terminated
    // even when it had to be cut.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return gensym(name);
}

t_atomarray *cocoa_utils_get_arguments(void) {
    const auto &args = qor::platform::command_line();
    if (args.empty()) return nullptr;
    t_atomarray *array = atomarray_new(0, nullptr);
    // The string objects made below are kept nowhere else, so the array is flagged to free them
    // along with itself.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    for (const std::string &arg : args) {
        atom a;
        atom_setobj(&a, string_new(arg.c_str()));
        atomarray_appendatom(array, &a);
    }
    return array;
}

t_dictionary *cocoa_utils_get_environment(void) {
    if (!environ || !*environ) return nullptr;
    t_dictionary *d = dictionary_new();
    constexpr long kMaxAtoms = 256;
    // mayquote copies at most this much of a value into its buffer.
    constexpr std::size_t kMaxValue = 32765;
    std::vector<atom> atoms(kMaxAtoms);
    std::vector<char> token(QOR_TOKEN_BUFFER);
    for (char **entry = environ; *entry; ++entry) {
        const char *eq = std::strchr(*entry, '=');
        // Entries without "=" or without a name before it are skipped. The split is at the first
        // "=", so "A=b=c" is stored under A with the value "b=c".
        if (!eq || eq == *entry) continue;
        const std::string name(*entry, static_cast<std::size_t>(eq - *entry));
        std::string value(eq + 1);
        if (value.size() > kMaxValue) value.resize(kMaxValue);
        std::string quoted = mayquote(value.c_str());
        char *text = quoted.data();
        long pos = 0, count = 0;
        // The count is tested before the read, so atoms[count] stays inside the buffer; atoms
        // beyond the 256th are dropped.
        while (count < kMaxAtoms &&
               readatom_flags(token.data(), &text, &pos, static_cast<long>(quoted.size()), &atoms[count], 3))
            ++count;
        dictionary_appendatoms(d, gensym(name.c_str()), count, atoms.data());
    }
    return d;
}

void cocoa_utils_getpreferredlanguage(char **code, char **name) {
    const std::string tag = qor::platform::preferred_language();
    if (code) *code = new_block(tag);
    // Code and name are separate blocks, and either pointer may be null. A language ICU cannot
    // name gives an empty string, not null.
    if (name) *name = new_block(qor::platform::language_name(tag));
}

void cocoa_utils_getnameforlanguagecode(const char *code, char **name) {
    if (name) *name = new_block(qor::platform::language_name(code ? code : ""));
}

long cocoa_utils_relaunchqor(void) {
    // The tool has to be running before the quit message goes out. If it cannot be started, the
    // program keeps running and the caller gets -1.
    if (qor::platform::relaunch(qor::platform::executable_path(), qor::platform::relaunch_tool_path(),
                                static_cast<long>(::getpid())) != 0)
        return -1;
    // The application's receiver, when one is bound (the normal quit road).
    auto *qor = static_cast<object *>(gensym("qor")->binding);
    // A symbol can be bound to something that is not an object, so the magic number is checked
    // before a message is sent. With no receiver bound the result is still 0 and the quitting is
    // left to the caller.
    if (qor && qor->magic == static_cast<t_ptr_int>(QOR_MAGIC)) object_method(qor, gensym("quit"));
    return 0;
}

// The desktop's panels are not the program's to hide.
void cocoa_utils_showmenubar(long) {}

void cocoa_utils_hidecursor(void) {
    if (qor::platform::x11::available()) juce::Desktop::getInstance().getMainMouseSource().hideCursor();
}
void cocoa_utils_showcursor(void) {
    if (qor::platform::x11::available()) juce::Desktop::getInstance().getMainMouseSource().revealCursor();
}

long cocoa_utils_pasteboardchangenumber(void) {
    return static_cast<long>(qor::platform::x11::clipboard_changes());
}

// No overlay scroll bars here; windows never open as tabs.
long cocoa_utils_getscrollbarpreference(void) { return 1; }
long cocoa_utils_user_tabbing_preference_always(void) { return 0; }

short cocoa_utils_optiondown(void) { return qor::platform::x11::key_held(qor::platform::x11::key::alt); }
short cocoa_utils_shiftdown(void) { return qor::platform::x11::key_held(qor::platform::x11::key::shift); }
short cocoa_utils_cmddown(void) { return qor::platform::x11::key_held(qor::platform::x11::key::control); }
// This is the state of the lock, whereas code 57 in held_by_code asks whether the key itself is
// down.
short cocoa_utils_alphalockdown(void) { return qor::platform::x11::caps_lock_on(); }
short cocoa_utils_ctrldown(void) { return qor::platform::x11::key_held(qor::platform::x11::key::control); }
short cocoa_utils_keydown(short keycode) { return held_by_code(keycode); }
short cocoa_utils_leftmousebuttondown(void) { return qor::platform::x11::left_button_down(); }

short cocoa_utils_cmdperioddown(void) {
    // With another program in front the answer is 0 whatever keys are held; the other key readers
    // have no such condition.
    if (!juce::Process::isForegroundProcess()) return 0;
    using qor::platform::x11::key;
    return qor::platform::x11::key_held(key::control) && qor::platform::x11::key_held(key::period);
}

short CmdPeriodDown(void) { return cocoa_utils_cmdperioddown(); }
short AlphaLockDown(void) { return cocoa_utils_alphalockdown(); }
short IsLeftMouseButtonDown(void) { return cocoa_utils_leftmousebuttondown(); }
short CmdKeyDown(void) { return cocoa_utils_cmddown(); }
short ShiftKeyDown(void) { return cocoa_utils_shiftdown(); }
short OptionKeyDown(void) { return cocoa_utils_optiondown(); }
short CtrlKeyDown(void) { return cocoa_utils_ctrldown(); }
short IsKeyDown(short keycode) { return cocoa_utils_keydown(keycode); }
short AnyKeyDown(void) { return 0; }

short CurrentOptionKeysDown(void) {
    // Control answers for Command too, so it sets two bits at once: Ctrl with Shift gives 0x1300.
    short bits = 0;
    if (cocoa_utils_cmddown()) bits |= 0x0100;
    if (cocoa_utils_shiftdown()) bits |= 0x0200;
    if (cocoa_utils_alphalockdown()) bits |= 0x0400;
    if (cocoa_utils_optiondown()) bits |= 0x0800;
    if (cocoa_utils_ctrldown()) bits |= 0x1000;
    return bits;
}

}  // extern "C"
