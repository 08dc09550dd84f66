// The common symbols table: one block of 1455 eight-byte slots, slot 0 the
// number 500 and slots 1 to 1454 the symbols of the texts below, in slot order.
// The slots and their texts are part of the programming interface: never
// reorder, remove or merge entries (the duplicated texts at 269/270, 569/781
// and 644/646 are deliberate).
#include <cstddef>
#include <iterator>

#include "qor/qor_commonsyms.h"
#include "qor/qor_memory.h"
#include "qor/qor_symbols.h"

namespace {

// The texts become a table of symbols in one pass: the compiler checks their number and the byte
// layout of the struct, and the first successful call of common_symbols_gettable allocates one
// block, puts a number in slot 0 and runs each text through gensym into the slot that matches its
// position. The block's address is then kept in a function static and in the library's
// _common_symbols, so both routes lead to the same slots. Callers reach an entry by member name or
// slot number, so a text's position here decides which member receives it. The function has to
// succeed once before _common_symbols is set by this code.
constexpr const char *kCommonSymbolTexts[] = {
    // 1-10
    "_preset", "abbrev", "abbrev_rowcomponent", "abbrev_setvalue", "acceptsdrag",
    "acceptsdrag_locked", "acceptsdrag_unlocked", "action", "action_rowcomponent",
    "action_setvalue",
    // 11-20
    "activate", "active", "activetab", "activetabname", "activewindow", "adapt", "add", "addattr",
    "addattr_enable", "addclient",
    // 21-30
    "addfolder", "addfolderandsave", "addquerydict", "addquerydictfromfile", "addslot",
    "addtopresentation", "addwiretap", "adornments", "alias", "alignboxes",
    // 31-40
    "alignconnections", "alignlines", "all", "allkinds", "allowmod", "alpha", "annotation",
    "annotation_name", "anydate", "anykind",
    // 41-50
    "anything", "append", "append_sql", "appendatoms", "appendtodictionary", "apply",
    "applyboxprototype", "applydeep", "applydeepif", "applyif",
    // 51-60
    "args", "argument", "arguments", "argv", "ascending", "aspect", "assist", "assoc", "atbclick",
    "atom",
    // 61-70
    "atomarray", "attach", "attr_filter_clip", "attr_get", "attr_getnames", "attr_gettarget",
    "attr_modified", "attr_offset_array", "attr_renamed", "attr_setdisabled",
    // 71-80
    "attr_setinvisible", "attribute", "attributes", "attrname", "audiofile", "audioplugin",
    "author", "autocompletion", "autocompletion_query", "autofixwidth",
    // 81-90
    "autoheightchanged", "autoscroll", "back", "background", "bang", "bbu", "bclear", "bcopy",
    "bcut", "begineditbox",
    // 91-100
    "beginswith", "beginswithorcontains", "bfixwidth", "bfont", "bgcolor", "bgcount", "bghidden",
    "bglocked", "bgmode", "blue",
    // 101-110
    "bogus", "bold", "border", "borderchanged", "bottom_inset", "boundingbox", "bounds", "box",
    "box1", "box2",
    // 111-120
    "boxalpha", "boxanimatetime", "boxcomponent", "boxcontextitems", "boxcontextmenu", "boxes",
    "boxlayer", "boxnotify", "boxscreenrectchanged", "bpaste",
    // 121-130
    "bpastepic", "bpatcher", "bpatcher_holder", "bpm", "<default>", "<none>", "break", "bredo",
    "brgba", "bringforward",
    // 131-140
    "bringtofront", "bubblesize", "build", "buildcolumns", "bundo", "button", "yorvobject",
    "canback", "cancopychanged", "candropfiles",
    // 141-150
    "canforward", "canhilite", "canmovebackward", "canmoveforward", "canpastechanged", "canremove",
    "cansave", "canschedule", "canselectchanged", "canvastoscreen",
    // 151-160
    "caption", "catcolors", "category", "category_first", "cell", "cell_clue", "cellclue",
    "cellenabled", "cellschanged", "char",
    // 161-170
    ",", "-", ";", " ", "charset_converter", "checkbox", "choose", "chord", "chuck", "chuckindex",
    // 171-180
    "class", "class_brz_attribute", "class_brz_matrix", "class_brz_namespace", "classname",
    "classsym", "clear", "clearactions", "clearcolumns", "clearitem",
    // 181-190
    "clearslots", "click", "clickaction", "clientcontext", "clipboard", "clipping", "clock",
    "close", "closebang", "clue_cell",
    // 191-200
    "clue_header", "clueclass", "cluelookupattr", "cluename", "clues", "colhead", "coll",
    "collectfiles", "collective", "color",
    // 201-210
    "colorvalue", "columnadded", "columnclue", "columndeleted", "columnheaderclue",
    "columnminmaxchanged", "columnnamechanged", "columns", "columnwidthchanged", "com",
    // 211-220
    "command", "command_enable", "commandgroup", "commands", "comment", "comparison", "comparisons",
    "completeconnection", "connect", "connectcolor",
    // 221-230
    "containersizechange", "contains", "contextmenu", "contextualpaste", "controller", "convert",
    "copy", "copyatoms", "copyjundo", "coremidi",
    // 231-240
    "count", "create_backup", "createbpatcher", "createsubpatcher", "current", "cut", "data",
    "date_created", "date_lastaccessed", "date_modified",
    // 241-250
    "days", "dblclick", "debugwindow_show", "decorator", "default", "default_fontface",
    "default_fontname", "default_fontsize", "default_matrixplcolor", "default_plcolor",
    // 251-260
    "default_query", "default_sigplcolor", "defaultcommand", "defaultfocusbox", "defaultname",
    "defaultquery", "defaults", "defaultvaluechanged", "definearg", "defineargument",
    // 261-270
    "definecomparison", "definefield", "definefolder", "definequantifier", "definequery",
    "defineslot", "definesort", "defrect", "delete", "delete",
    // 271-280
    "deletemetadata", "deletequery", "depthbuffer", "descending", "description", "dest_closing",
    "destination", "destrect", "destroy", "detach",
    // 281-290
    "devicerects", "dictionary", "digest", "dim", "dimlink", "dirty", "disabled", "disablewiretap",
    "disconnect", "do_get_shared_context",
    // 291-300
    "document", "docwindow_docrect", "docwindow_refrect", "docwindow_searchrect",
    "docwindow_tocrect", "docwindow_tutrect", "domain", "done", "donewobj", "dontsave",
    // 301-310
    "doublebuffer", "doubleclick", "doubleclickaction", "doubleclicked", "down", "downcaption",
    "downicon", "drag", "dragactive", "dragdrop",
    // 311-320
    "dragenter", "dragexit", "draggablechanged", "dragmove", "dragrole", "dragtarget",
    "drawfirstin", "drawinlast", "drawsresizer", "dropaction",
    // 321-330
    "dropaction_addapplyprototype", "dropaction_addconnectedmessage", "dropaction_addcustom",
    "dropaction_addcustom_extended", "dropaction_addobjectcreation",
    "dropaction_addopeninnewwindow", "dropaction_addprototypeobjectcreation", "dropfiles",
    "droprole", "droprole_locked",
    // 331-340
    "droprole_unlocked", "dsp", "dump", "dumpboxes", "dumpout", "duplicate", "edit",
    "edit_framecolor", "editactive", "editbox",
    // 341-350
    "editcell", "editing_bgcolor", "editmetadata", "editonclick", "editor", "elements", "embed",
    "emptytext", "enable", "enable_rowcomponent",
    // 351-360
    "enable_setvalue", "enablehscroll", "enabler", "enablevscroll", "enddrag", "endmoveboxes",
    "endpoint", "endprobe", "endswith", "endtransaction",
    // 361-370
    "enter", "entertext", "enum", "enumindex", "enummsg", "enumtarget", "enumvals", "equalto",
    "error", "eventinterval",
    // 371-380
    "everything", "excludebg", "exec", "execstring", "execstring_safe", "execute", "executefind",
    "extension", "extra", "ezquery",
    // 381-390
    "fadetinge", "fgcolor", "fghidden", "field", "fieldnamebyindex", "fields", "file", "filefolder",
    "fileformat", "filename",
    // 391-400
    "filepath", "filetypemessage", "fileusage", "filter", "filterget", "filterset", "find",
    "find_enableselectall", "findall", "finddoneclicked",
    // 401-410
    "findfirst", "findmaster", "findnextclicked", "findprevclicked", "findreturnkeypressed",
    "findselectallclicked", "findsize", "findtextchanged", "first", "firstline",
    // 411-420
    "firstobject", "firstview", "five", "fixed", "fixwidth", "flags", "flat", "float", "float32",
    "float64",
    // 421-430
    "floating", "flonum", "flush", "focusgained", "focuslost", "focusonvis", "fold", "folder",
    "folderdropped", "folderpath",
    // 431-440
    "font", "fontchanged", "fontface", "fontfixwidth", "fontinfochanged", "fontname",
    "fontnamechanged", "fontpanel_isclientwindow", "fontpanelfontcolor", "fontpanelfontface",
    // 441-450
    "fontpanelfontname", "fontpanelfontsize", "fontsize", "fontsizechanged", "fonttarget",
    "forbidclose", "forward", "four", "fpic", "free",
    // 451-460
    "freebang", "freekeys", "freepatcherview", "frgb", "frgba", "fromdictionary", "fromgworld",
    "frommatrix", "frommatrix_trunc", "front",
    // 461-470
    "frozen", "frozen_box_attributes", "frozen_object_attributes", "frozen_pendingattrs",
    "frozen_text", "fsaa", "fullname", "fullscreen", "funall", "function",
    // 471-480
    "g_inout_binlet", "g_qor_newest", "g_qor_newest_box", "gb", "treskframe", "get", "get_brz_ob",
    "getargumentlabel", "getassoc", "getatoms",
    // 481-490
    "getattrtext", "getbounds", "getboxlayer", "getcaptioninfo", "getcellcolor",
    "getcelldescription", "getcelleditable", "getcellfiletypes", "getcellicon",
    "getcellindentlevel",
    // 491-500
    "getcellmenu", "getcelltext", "getcelltextlength", "getcellunits", "getcellunitsyms",
    "getcellvalue", "getcolumnnames", "getcomparisonlabel", "getcomponent", "getcontainedcomponent",
    // 501-510
    "getdata", "getdefaultfocuscomponent", "getdefext", "getdeftype", "getdrawparams", "getdst",
    "getfieldlabel", "getfindtext", "getflags", "getfolderpath",
    // 511-520
    "getfonttarget", "getfontview", "getformat", "gethintdelay", "getholder", "getimage",
    "getindex", "getinfo", "getinports", "getinput",
    // 521-530
    "getinputlist", "getioproc", "getkeys", "getlastinsertid", "getlayoutinfo", "getlogical",
    "getmatrix", "getmethod", "getname", "getnamed",
    // 531-540
    "getnamedbox", "getnextrecord", "getnthview", "getobject", "getoffset", "getoutports",
    "getoutput", "getoutputlist", "getprobevalue", "getptr",
    // 541-550
    "getptr_forview", "getquantifierlabel", "getquery", "getquerydict", "getquerynames",
    "getquerytype", "getrect", "getrowcolor", "getrowobject", "getselected",
    // 551-560
    "getsize", "getsort", "getspecial", "getsrc", "getstackbase", "getsyswind", "gettextptr",
    "gettitle", "gettype", "gettypelist",
    // 561-570
    "getunitstext", "getunitsyms", "getvalueof", "getvisiblecanvasrect", "getwind", "getwindowrect",
    "line_loop", "line_strip", "lines", "points",
    // 571-580
    "polygon", "quad_grid", "quad_strip", "quads", "tri_fan", "tri_grid", "tri_strip", "triangles",
    "global", "globalpatchername",
    // 581-590
    "go", "grabfocus", "greaterthan", "green", "grid", "gridonopen", "gridsize", "gridsnap",
    "gridsnaponopen", "group",
    // 591-600
    "grow", "growboth", "growy", "hasclose", "hasdatatype", "hasgrow", "hashorizscroll",
    "hashtab_entry_free", "hashtab_entry_new", "hashtab_free",
    // 601-610
    "hasmenu", "hasminimize", "hastitlebar", "hasvertscroll", "haszoom", "head", "height", "help",
    "helpfile", "helpmenu",
    // 611-620
    "helpname", "hidden", "hiddenconnect", "hide", "hideablechanged", "hidecaption", "hidewindow",
    "hint", "hint_disabled", "hinttrack",
    // 621-630
    "history", "history_entry", "hittest", "holderoptions", "hz", "icon", "id", "identifier",
    "ignoreclick", "image",
    // 631-640
    "imagefile", "imbed", "imprint", "includebg", "index", "info", "init", "inlet", "inletinfo",
    "inletnum",
    // 641-650
    "inletoutlet", "inletscaleratio", "inputcount", "insert", "insertboxtext", "insert",
    "insertpatcher", "insertsegment", "insetchanged", "insp",
    // 651-660
    "inspectee", "inspectees", "inspector", "inspector_clueclass", "inspector_color",
    "inspector_customize", "inspector_editor", "inspector_fontattr", "inspector_rect",
    "inspector_tab",
    // 661-670
    "inspector_tabheight", "inspector_title", "inspector_toolbarid", "inspectorchange",
    "instance_attributes", "instanceattr", "int", "int16", "int24", "int32",
    // 671-680
    "int8", "interface", "interp", "interp_arg", "interval", "invalidate", "invalidateallboxlayers",
    "invalidateboxlayer", "invalidatetoolbar", "invis",
    // 681-690
    "invisaction", "invisible", "invlabel", "invmsg", "ioname", "ioproc", "is", "iscolumnvisible",
    "isfile", "isfirstin",
    // 691-700
    "isfolder", "iso-8859-1", "isproto", "isselectedqueryremovable", "isselectionvalid",
    "issystemquery", "italic", "items", "iterate", "javascript",
    // 701-710
    "jbogus", "jbox", "jbox_bytecount", "jbox_instances", "jboxattr", "jdrag", "jed", "jgraphics",
    "brz_attr_offset", "brz_attr_offset_array",
    // 711-720
    "brz_attribute", "brz_gl_texture", "brz_linklist", "brz_matrix", "brz_mop", "brz_namespace",
    "jpatcher", "jpatcher_bytecount", "jpatcher_instances", "jpatchercontroller",
    // 721-730
    "jpatcherholder", "jpatchline", "jpg", "jsave", "JSON", "jsonreader", "jsonwriter", "juibogus",
    "juiobject", "jundo_command",
    // 731-740
    "jundo_commandgroup", "jweb_history", "jwind", "kb", "key", "key_backslash", "key_backspace",
    "key_clear", "key_delete", "key_downarrow",
    // 741-750
    "key_end", "key_enter", "key_esc", "key_grave", "key_helpkey", "key_home", "key_insert",
    "key_leftarrow", "key_optionspace", "key_pagedown",
    // 751-760
    "key_pageup", "key_return", "key_rightarrow", "key_spacebar", "key_tab", "key_tilde",
    "key_uparrow", "key_vertbar", "keyaction", "keyfilter",
    // 761-770
    "keyfocuschanged", "keymessage", "kind", "kindenum", "kindis", "kindmenu", "label", "labels",
    "last", "last_access",
    // 771-780
    "lastmessage", "lastmodified", "lastobject", "latency", "lessthan", "linear", "linechanged",
    "linecontextmenu", "linecount", "linenotify",
    // 781-790
    "lines", "lineup", "list", "list_rowcomponent", "list_setvalue", "listboxprototype",
    "listfiles", "listwindow", "loadbang", "local",
    // 791-800
    "lock", "locked", "locked_iocolor", "lockeddragscroll", "lockedpatchercontextmenu", "log",
    "long", "lookup", "lookupcommand", "loop",
    // 801-810
    "macroman", "mainsearchentry", "makearray", "makeview", "margin", "matchdragrole",
    "matchinspectees", "matrix", "matrix_calc", "matrixctrl",
    // 811-820
    "matrixname", "qor", "qor_brz_classex", "qorapplication", "qorclass", "qordebug", "maxdim",
    "maximize", "qormessage", "maxplanecount",
    // 821-830
    "qorwindow", "mb", "measuretext", "menu", "menubar", "menus", "menus_runtime", "message",
    "messages", "metadata",
    // 831-840
    "metadatalist", "metadatawindow", "methodall", "methodindex", "methods", "midpoints", "min",
    "mindim", "minimize", "minplanecount",
    // 841-850
    "minus", "mode", "modified", "monitor", "months", "mousedoubleclick", "mousedown",
    "mousedownonchar", "mousedrag", "mousedragdelta",
    // 851-860
    "mouseenter", "mouseleave", "mousemove", "mousescale", "mouseup", "mousewheel", "move",
    "moveboxes", "moved", "moveifoffdisplay",
    // 861-870
    "movelines", "movesegment", "moviedim", "moviefile", "ms", "ms-ansi", "mulaw", "mult",
    "multiboxcontextmenu", "multilinecontextmenu",
    // 871-880
    "mute", "name", "name_changed", "name_rowcomponent", "name_setvalue", "name_textcolor",
    "name_textstyle", "name_width", "nameinspector", "nativewindow",
    // 881-890
    "navkey", "new", "newcopy", "newdefault", "newex", "newfilebrowser", "newfolder", "newlines",
    "newobj", "newobject",
    // 891-900
    "newobjects", "newpatcherview", "newpatchline", "newquery", "next", "nextline", "nextobject",
    "nextrecord", "nextview", "nfilters",
    // 901-910
    "No", "noactivate", "nobox", "noclipse", "noclose", "noedit", "noeval", "nofloat",
    "nofontpanel", "nogrow",
    // 911-920
    "nomad", "nomenu", "nominimize", "none", "nonomad", "normalheight", "normalwidth", "noscroll",
    "not", "notevalues",
    // 921-930
    "", "notify", "notifyall", "notifyall_delete", "notifyall_new", "notitle", "nozoom", "nth",
    "number", "number_paint",
    // 931-940
    "number_rowcomponent", "number_setvalue", "numfields", "nummidpoints", "numrecords",
    "numresults", "numrowschanged", "numtabs", "numviews", "numwindowviews",
    // 941-950
    "ob_sym", "obex_container", "objargs", "object", "object_id", "objectcount", "objectfilename",
    "objectlist", "objectpalette", "objectview_doubleclick",
    // 951-960
    "objectview_selected", "objptr2index", "objtype", "obtrusiveerror", "offset",
    "offset_rowcomponent", "offset_setvalue", "offsetfrom", "offsetmidpoints", "okclose",
    // 961-970
    "oksize", "one", "onoff", "opaque", "open", "openassoc", "openfile", "openinpresentation",
    "openquery", "openrect",
    // 971-980
    "openweb", "optional", "optionsdirty", "order", "order_by", "orderbefore", "orderfront",
    "orientation", "outlet", "outletnum",
    // 981-990
    "outline", "outmode", "output", "outputcount", "outputmatrix", "outputmode", "overdrive",
    "owner", "ownervis", "p",
    // 991-1000
    "paint", "paintsbackground", "palette_action", "palette_caption", "palette_category",
    "palette_numerical_order", "palette_order", "palette_protocount", "palette_tab_action",
    "parameter_enable",
    // 1001-1010
    "parent", "parentclass", "parentpatcher", "parse", "parsefile", "paste", "pastefileintoobject",
    "pastefrom", "pastereplace", "patcher",
    // 1011-1020
    "patchercomponent", "patchercontextmenu", "patchereditor", "patchername", "patchernotify",
    "patcherview", "patcherview_instances", "patcherview_invis", "patcherview_notify_locked",
    "patcherview_notify_presentation",
    // 1021-1030
    "patcherview_vis", "patching_position", "patching_rect", "patching_size", "patchline", "path",
    "pattrstorage", "pclose", "pending", "pic",
    // 1031-1040
    "pictctrl", "plane", "planecount", "planelink", "plugconfig", "plus", "png", "pointer",
    "popupmenu", "portenable",
    // 1041-1050
    "position", "postname", "#B", "#D", "#N", "#P", "#X", "preferences", "preload", "presentation",
    // 1051-1060
    "presentation_linecount", "presentation_position", "presentation_rect", "presentation_size",
    "preset", "preset_data", "preview", "preview_image", "previewheight", "previewimagedata",
    // 1061-1070
    "prevobject", "print", "priority", "prototype", "prototype_binbuf", "prototypename", "psave",
    "pulsate", "pupdate", "quantifier",
    // 1071-1080
    "quantifier_exists", "quantifiers", "quantize", "queries", "query", "query_selected",
    "querycontroller", "queryid", "querylist", "queryname",
    // 1081-1090
    "querypreview", "querysearch", "quickmap", "quit", "quitting", "radial", "range", "rawfind",
    "rawwindsave", "rawwindsaveas",
    // 1091-1100
    "read", "readonly", "realclass", "rebuilding", "recordbyindex", "recreate_invis",
    "recreate_vis", "rect", "rectangle", "rectangular",
    // 1101-1110
    "red", "redostack", "redraw", "redrawcontents", "reference", "reffile", "refinequery",
    "refresh", "register", "remove",
    // 1111-1120
    "removeattr", "removeattr_enable", "removeboxlayer", "removeclient", "removefrompresentation",
    "removelines", "removeobjects", "removesegment", "removeslot", "removewiretap",
    // 1121-1130
    "rename", "renumberslot", "replace", "replaced_args", "reschedule", "reset", "resize",
    "resizeaction", "resized", "resizelimits",
    // 1131-1140
    "resizenotify", "resolve_name", "resolve_raw", "resort", "resource", "respondtoclick",
    "restore", "restrict_dim", "restrict_planecount", "restrict_type",
    // 1141-1150
    "result", "retain", "revealinfinder", "reverse", "rgb", "rgba", "rolename", "rotate", "rounded",
    "rowcolorchanged",
    // 1151-1160
    "rowcomponent", "rowenabled", "rowhead", "rowheightchanged", "safebang", "safeclear", "samples",
    "save", "save2", "saveas",
    // 1161-1170
    "saveboxprototype", "saved_object_attributes", "savefilepath", "savelasttab", "savequery",
    "saveto", "savewindow", "savingdefault", "scale", "script",
    // 1171-1180
    "scrollanimatetime", "scrolloffset", "scrollorigin", "scrollposition",
    "scrollselectedobjectsintoview", "scrollto", "scrollviewtoshow", "search", "searchterm",
    "searchtext",
    // 1181-1190
    "select", "selectallonedit", "selectbox", "selectcategory", "selectcell", "selectdropped",
    "selected", "selectedboxes", "selectedlines", "selectedrow",
    // 1191-1200
    "selectedrow_contextual", "selfsave", "selmode", "send", "sendbackward", "sendbox",
    "sendboxmsg", "senderclasssym", "sendtoback", "session_usage_count",
    // 1201-1210
    "set", "setall", "setassoc", "setatoms", "setattr", "setboxrect", "setcellunits",
    "setcellvalue", "setcontainedcomponent", "setdata",
    // 1211-1220
    "setdefaults", "setdirty", "seteditboxcaretposition", "seteditboxhighlightedregion",
    "seteditview", "setfilter", "setflags", "setfont", "setglobalcoords", "setinfo",
    // 1221-1230
    "setinfo_ex", "setmethod", "setmidpoint", "setpatcherattr", "setptr", "setrect",
    "setspecialrow", "settext", "setunitsym", "setvalue",
    // 1231-1240
    "setvalueof", "setvaluetext", "setwindowrect", "setwindowsize", "setzorder", "shortcut", "show",
    "showcaption", "showdoc", "showfind",
    // 1241-1250
    "showpreview", "showrecent", "showrow", "showsaveable", "showtarget", "shuffle", "signal",
    "sinceyesterday", "singleinspector", "size",
    // 1251-1260
    "sizeboxes", "slot_definition", "slot_modified", "slots", "smpte", "snaptogrid", "sort",
    "sortablechanged", "sortcolumn", "sortdata",
    // 1261-1270
    "sorted", "sorted_by_column", "source", "spacing", "special", "specialclick", "specialcount",
    "sql", "sql2", "sqlite",
    // 1271-1280
    "sqlite_result", "sqlstring", "sr", "start", "startdrag", "startmoveboxes", "startpoint",
    "startprobe", "starttransaction", "startwindow",
    // 1281-1290
    "state", "sticky_attr", "sticky_method", "stop", "store", "straighten", "straightend",
    "straightstart", "straightthresh", "string",
    // 1291-1300
    "style", "sub", "subpatcher", "surfacebuffer", "svg", "swap", "swatches", "symbol", "sysqelem",
    "t",
    // 1301-1310
    "tab_bgcolor", "table", "tabledata", "tag", "tags", "tapcontroller_show", "tapwindow", "target",
    "template", "tempo",
    // 1311-1320
    "text", "text_commaseparated", "text_large", "text_onesymbol", "textchanged", "textcolor",
    "textfield", "textfile", "textmargins", "textstyle",
    // 1321-1330
    "thismonth", "thisweek", "threadpriority", "threadsafe", "three", "ticks", "time", "timeobj",
    "timesigchanged", "timeupdate",
    // 1331-1340
    "tinge", "title", "titleassoc", "tobinbuf", "toc", "today", "todictionary", "togworld", "tool",
    "tool_paint",
    // 1341-1350
    "tool_rowcomponent", "tool_setvalue", "tool_sort", "toolbarheight", "toolbarid", "toolbars",
    "toolbarvisible", "top_inset", "topmost", "toppatcher",
    // 1351-1360
    "topredoname", "topundoname", "trackaction", "transparent", "transport", "traverse", "triangle",
    "tutorial", "two", "twobytecomment",
    // 1361-1370
    "type", "typed_usage_count", "typedwrapper", "typelink", "types", "underline", "understands",
    "undo", "undostack", "unimbed",
    // 1371-1380
    "uninitialized", "unique", "unit", "units", "unlocked_iocolor", "unlockedinteraction", "unset",
    "up", "update", "update_metadata",
    // 1381-1390
    "updatecommand", "updatecontent", "updatefind", "updatelookandfeel", "updatemenu",
    "updateprototypes", "updatequery", "updatequerydict", "updaterect", "url",
    // 1391-1400
    "us-ascii", "usage_count", "usedslotlist", "useellipsis", "useimagebuffer", "usemax", "usemin",
    "user", "usercanget", "usercanset",
    // 1401-1410
    "utf-16", "utf-16be", "utf-16le", "utf-8", "val", "value", "value_endchange",
    "value_rowcomponent", "valuebyindex", "varname",
    // 1411-1420
    "varname_set", "varname_unset", "version", "videofile", "views", "viewspan", "vignette", "vis",
    "visibilitychanged", "visible",
    // 1421-1430
    "visiblecanvasrect", "vol", "vpicture", "vpreset", "wantfree", "wantsreturn", "wantstab",
    "watch", "watchpoint_flags", "watchpoint_id",
    // 1431-1440
    "wclose", "webpage", "weeks", "wind", "window", "windowbounds", "windowrect", "windsave",
    "wiretap", "withinlast",
    // 1441-1450
    "wobjectname", "wordwrap", "workspace", "write", "writedictionary", "xmlfile", "years", "zero",
    "zoom", "zoombox",
    // 1451-1454
    "zoomfactor", "zorder", "zzz", "Sans Serif",
};
// Ties the list to the count that bounds the fill loop, so the loop can neither read past the last
// text nor leave one out. It also catches a dropped comma: two neighbouring literals such as
// "abbrev" "action" would join into one string, the array would be one entry short, and the build
// would stop here. Only the number of entries is compared, so two swapped texts, or a dropped
// comma made up for by an extra entry elsewhere, still compile and put wrong symbols under the
// member names.
static_assert(std::size(kCommonSymbolTexts) == COMMON_SYMBOLS_COUNT);

// Worked out from the slot count and the eight-byte slot rather than taken from sizeof, so that
// the next check compares two independent figures: 1455 * 8 = 11640. The slot count is one more
// than the text count because slot 0 holds no text. The two constants therefore have to change
// together: raising only the text count would make the fill loop write one slot beyond this block.
// The same value is the allocation size further down.
constexpr long kTableBytes = COMMON_SYMBOLS_SLOTS * 8;
// The first half proves that the struct is exactly as large as the block allocated for it, with no
// padding, no missing member and no slot of another width; a target with four-byte slots would
// give 5820 and fail. The second half pins the absolute size, so changing the slot constant and
// the struct together is still noticed: one more slot gives 11648. Whoever extends the table on
// purpose has to update this literal as well, along with the texts, both counts and the struct.
static_assert(sizeof(common_symbols_table) == kTableBytes && kTableBytes == 11640);
// Probes the member names in the middle of the table, which a size check cannot do. The text
// "patcher" is entry 1010, and 1010 * 8 = 8080, so the member and its text meet in the same slot.
// A member added ahead of it would push it to 8088, and a removed one would pull it back to 8072,
// while an opposite change later in the struct could leave the total size intact. It says nothing
// about two members swapped on the same side of it.
static_assert(offsetof(common_symbols_table, s_patcher) == 8080);
// Probes the last entry: 1454 * 8 = 11632, and the eight bytes of that slot end exactly at 11640,
// so no member follows it. Together with the check on s_patcher this also covers the 444 slots
// from there to the end. The member name cannot always equal the text, since the text here is
// "Sans Serif" with a space, so names and texts have to be matched by slot number. If entries are
// appended, this line still passes but no longer watches the end of the table.
static_assert(offsetof(common_symbols_table, s_Sans_Serif) == 1454 * 8);

}  // namespace

// Builds the table on the first successful call and hands out the same address from then on. The
// static starts as a constant null, so it is ready before any call and needs no run-time
// initialisation. Nothing here takes a lock, which is why the first call has to finish before
// other threads ask for the table. The result is null only when the allocation fails; once a call
// has succeeded, later ones cannot fail. C linkage keeps the exported name unmangled, so C code
// can link to it too.
extern "C" common_symbols_table *common_symbols_gettable(void) {
    // Built on the main thread during start-up, read-only afterwards.
    static common_symbols_table *table = nullptr;
    // Every call after the first successful one ends here, having read one pointer: no allocation,
    // no gensym calls and no new assignment to _common_symbols. The test looks at the address and
    // not at whether the slots are filled, so a call made from inside the fill loop, for example
    // through gensym, would get the same block with its later slots still unset. In return, such a
    // nested call cannot allocate a second table or start the loop again.
    if (table) return table;
    // The block is raw memory given the struct's type by the cast; no constructor runs and nothing
    // clears it here. That is enough because the code below writes all 1455 slots: slot 0 by
    // itself, then 1 to 1454 in the loop. A slot added to the struct without a matching write
    // would keep whatever the allocator left in it. The address goes into a local first, so that
    // the static is touched only after the null check.
    auto *t = reinterpret_cast<common_symbols_table *>(sysmem_newptr(kTableBytes));
    // Leaving before the static is assigned is what makes the retry possible: it stays null, so
    // the next call passes the early return and allocates again. On this path _common_symbols is
    // not assigned either, so neither route to the table points at a half-made block. Callers that
    // may run before the first success have to be ready for a null result.
    if (!t) return nullptr;  // the memory layer has logged the failure; try again next call
    // The address is published before the entries are filled.
    table = t;
    // Slot 0 is written through the number member and never holds a symbol, so code that walks the
    // slots as symbols must start at 1. The value is the fixed 500 of the table's layout and not
    // the number of entries, which is 1454; it cannot serve as a loop bound. Because slot 0 is
    // taken, the first text lands in slot 1, and each later text sits one slot higher than its
    // array index.
    t->slot[0].number = COMMON_SYMBOLS_NUMBER;
    // Slot numbers count from 1 and array indexes from 0, hence the n - 1. With n = 1, texts[0]
    // "_preset" goes to slot 1; with n = 1010, texts[1009] "patcher" goes to the slot at byte
    // 8080, which is s_patcher; with n = 1454, texts[1453] "Sans Serif" goes to the last slot. The
    // comparison has to be <=, since < would leave that last slot unset. Duplicated texts are not
    // skipped: "delete" is looked up for slot 269 and again for slot 270, so every slot has its
    // own value and later entries do not shift.
    for (long n = 1; n <= COMMON_SYMBOLS_COUNT; ++n) t->slot[n].sym = gensym(kCommonSymbolTexts[n - 1]);
    // The library's own copy, as its common_symbols_init would set it.
    _common_symbols = t;
    // The caller gets a shared address and not a copy: the static and _common_symbols hold the
    // same one. Freeing the block would leave both of them dangling, and the early return would go
    // on handing out the dead address. This function never frees or rebuilds the table, so a
    // pointer taken once can be kept. By this point _common_symbols is set too, and since that
    // assignment comes after the loop, it never exposes a partly filled table during the first
    // build, unlike the static.
    return t;
}
