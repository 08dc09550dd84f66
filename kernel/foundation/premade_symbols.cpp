// The pre-made symbol records and the kernel's symbol variables.
//
// The records are constant-initialised program data with null bindings; the
// symbol table interns them first, in this order, so gensym of one of these
// texts returns the record here.
#include "kernel/foundation/premade_symbols.h"

#include <array>
#include <iterator>
#include <string_view>
#include <utility>

namespace qor::kernel {

symbol *ps_int, *ps_bang, *ps_float, *ps_list, *ps_set, *ps_in1, *ps_in2, *ps_ft1, *ps_ft2,
       *ps_assist, *ps_anything, *ps_dblclick, *ps_click, *ps_enable, *ps_update, *ps_,
       *ps_symbol, *ps_monitor;

namespace {

constexpr const char *kPremadeTexts[] = {
    "qor", "new", "#N", "#P", "#T", "#K", "#L", "#X", "#B", "#C", "#I", "#BP", "patcher",
    "vpatcher", "vnewobj", "vnewex", "vmessage", "vcomment", "vbutton", "vtoggle", "vslider",
    "vnumber", "vflonum", "vinlet", "voutlet", "button", "toggle", "message", "slider", "preset",
    "_preset", "vpreset", "recall", "assign", "picture", "vpicture", "bpatcher", "replace",
    "newobj", "newex", "comment", "number", "flonum", "inlet", "outlet", "int", "float", "+", "-",
    "*", "/", "random", "bangbang", "delay", "gate", "metro", "switch", "line", "timer", "seq",
    "table", "sel", "select", "selected", ">", ">=", "<", "<=", "==", "!=", "&", "|", "&&", "||",
    "%", "<<", ">>", "pipe", "makenote", "stripnote", "pgmin", "pgmout", "touchin", "touchout",
    "bendin", "bendout", "ctlin", "ctlout", "polyin", "polyout", "notein", "noteout", "midiin",
    "midiout", "tcin", "sysexin", "pack", "unpack", "swap", "fswap", "change", "midiparse",
    "midiformat", "key", "keyup", "send", "put", "s", "receive", "r", "value", "v", "through",
    "vtable", "follow", "del", "tabwind", "sustain", "expr", "bag", "trigger", "t", "i", "p",
    "rtin", "INT", "FLOAT", "lib", "if", "multi", "then", "else", "out2", "counter", "Counter",
    "grab", "pcontrol", "thispatcher", "bogus", "proxy", "port", "sprite", "sxformat", "bog",
    "setclock", "_clox", "comlet", "bang", "symbol", "list", "anything", "hook", "fasten",
    "connect", "checkin", "clear", "clr", "clearall", "print", "qelem", "color", "colorchanged",
    "wcolor", "install", "set", "locate", "goto", "start", "stop", "record", "save", "tick",
    "append", "prepend", "restore", "psave", "front", "window", "frontcoll", "setport", "dblclick",
    "end", "prestore", "store", "read", "write", "writeas", "eval", "flush", "inv", "res",
    "quantile", "writeold", "debug", "border", "next", "prev", "size", "range", "imbed", "embed",
    "undo", "undoitem", "zero", "const", "pop", "length", "getbits", "setbits", "get", "getwho",
    "load", "normal", "shroud", "checksum", "ext", "reset", "reduce", "loadbang", "active",
    "commit", "telnet", "offscreen", "mode", "nth", "refer", "up", "down", "updown", "min",
    "cancel", "channel", "and", "jump", "free", "remote", "retype", "preempt", "help", "assist",
    "click", "mouseup", "update", "paste", "dup", "wsize", "oksize", "idle", "close", "wclose",
    "pclose", "activate", "dialog", "scroll", "invis", "vis", "boxvis", "offset", "chkmenu",
    "saveto", "savecoll", "filename", "font", "bfont", "bsize", "btext", "bclick", "pupdate",
    "eachdo", "edit", "fixwidth", "lineup", "hide", "show", "lock", "rock", "dock", "setdiv",
    "open", "folder", "include", "hidden", "flags", "info", "enable", "setrock", "names",
    "selectall", "edclose", "edeval", "edsave", "text", "user", "enter", "closebang", "find",
    "repo", "controller", "okclose", "otclick", "clean", "dispose", "textport", "hit", "unset",
    "zoom", "frame", "exec", "pwrite", "search", "mute", "unmute", "menubar", "overdrive", "resume",
    "fixwind", "menutitle", "item", "checkitem", "markitem", "enableitem", "apple", "saveas",
    "file", "pname", "newitem", "closeitem", "#Palette", "subscribe", "egetfn", "linkThing",
    "timebomb", "timeline", "timelineTrack", "event", "marker", "messenger", "eventStart",
    "eventEnd", "inumber", "fnumber", "#TR", "#TL", "#TA", "timein", "timeout", "ignoreclick",
    "respondtoclick", "noclick", "notitle", "title", "in1", "in2", "in3", "in4", "in5", "in6",
    "in7", "in8", "in9", "ft1", "ft2", "ft3", "ft4", "ft5", "ft6", "ft7", "ft8", "ft9", "sm1",
    "sm2", "sm3", "sm4", "sm5", "sm6", "sm7", "sm8", "sm9", "zombie", "binop1", "binop2", "shift",
    "logic", "v2", "v3", "iaccum", "faccum", "abs", "cut", "copy", "accum", "dump", "obj", "matrix",
    "poly", "messfilt", "strip", "route", "defer", "schedule", "modem", "printer", "clock",
    "patchoutlet", "post", "graphic", "link", "unlink", "blkcopy", "myfiles", "finder", "patchline",
    "fix", "fixfix", "dll", "binbuf", "patchinlet", "toolfile", "linknote", "bfront", "back",
    "quit", "userconnect", "signal", "drawline", "opened", "bidle", "thisobject", "mult",
    "subpatcher", "error", "disconnect", "move", "script", "delete", "showbg", "showfg",
    "includebg", "excludebg", "lockbg", "background", "contextmenu", "lcolor", "origin",
    "setorigin", "restoreorigin", "patcherfile", "setbglock", "clipregion", "class", "objectname",
    "sendbox", "rebind", "wobjectname", "showconnections", "bcut", "bclr", "bcopy", "bpaste",
    "bpastepic", "bundo", "bselected", "findwindow", "freplace", "pstate", "boxclip", "frgb",
    "brgb", "bhilite", "onecopy", "connectcolor", "sendtoback", "bringtofront", "rawtitle",
    "global", "showpalette", "rgb2", "rgb3", "com", "offsetfrom", "pastereplace", "pvar", "modulo",
    "save2", "setfont", "macintosh", "windows", "linux", "ia32", "x64", "arm64", "cursor", "widle",
    "showimages", "wobjectimage", "objectimage", "imagefilename", "imagesettings", "redoitem",
    "redo", "getimage", "setimage", "bfixwidth", "input1", "input2", "bidleout", "cursorout",
    "encapsulate", "deencapsulate", "linecount", "poly~", "parentpatcher", "inletinfo", "monitor",
    "plus", "minus", "times", "div", "greaterthan", "greaterthaneq", "lessthan", "lessthaneq",
    "equals", "notequals", "bitand", "bitor", "logand", "logor", "shiftleft", "shiftright", "a",
    "b", "c", "d", "e", "f", "",
};

constexpr std::size_t kPremadeCount = std::size(kPremadeTexts);
static_assert(kPremadeCount == 537);

template <std::size_t... I>
constexpr std::array<symbol, sizeof...(I)> make_records(std::index_sequence<I...>) {
    return {{symbol{kPremadeTexts[I], nullptr}...}};
}

// Constant-initialised: the records exist before any code runs.
constinit std::array<symbol, kPremadeCount> g_records = make_records(std::make_index_sequence<kPremadeCount>{});

constexpr std::size_t premade_index(std::string_view text) {
    for (std::size_t i = 0; i < kPremadeCount; ++i)
        if (text == kPremadeTexts[i]) return i;
    return kPremadeCount;
}

// The record of a text, checked at compile time to be among the pre-made ones.
template <std::size_t I>
symbol *record() {
    static_assert(I < kPremadeCount, "no pre-made record has this text");
    return &g_records[I];
}

}  // namespace

symbol *premade_symbols() { return g_records.data(); }

std::size_t premade_symbol_count() { return kPremadeCount; }

void symbols_init() {
    ps_int = record<premade_index("int")>();
    ps_bang = record<premade_index("bang")>();
    ps_float = record<premade_index("float")>();
    ps_list = record<premade_index("list")>();
    ps_set = record<premade_index("set")>();
    ps_in1 = record<premade_index("in1")>();
    ps_in2 = record<premade_index("in2")>();
    ps_ft1 = record<premade_index("ft1")>();
    ps_ft2 = record<premade_index("ft2")>();
    ps_assist = record<premade_index("assist")>();
    ps_anything = record<premade_index("anything")>();
    ps_dblclick = record<premade_index("dblclick")>();
    ps_click = record<premade_index("click")>();
    ps_enable = record<premade_index("enable")>();
    ps_update = record<premade_index("update")>();
    ps_ = record<premade_index("")>();
    ps_symbol = record<premade_index("symbol")>();
    ps_monitor = record<premade_index("monitor")>();
}

}  // namespace qor::kernel
