/* The common symbols table: 1454 symbols interned once, at fixed slots.

   Slot 0 holds the number 500; slots 1 to 1454 hold symbol pointers. Slot
   numbers and their texts are part of the programming interface: an external
   built against this header reads the table of any later kernel by slot.

   Usage in a module (the application or an external):

       common_symbols_init();                  // once, e.g. from ext_main
       if (msg == _sym_patcher) ...            // named entry
       symbol *s = COMMON_SYMBOL(1010);        // entry by slot number

   Each module has its own `_common_symbols` pointer. The header defines it
   as a weak, module-private variable, so every translation unit of a module
   shares one copy and no source file has to define it. */
#ifndef QOR_COMMONSYMS_H
#define QOR_COMMONSYMS_H

#include "qor_export.h"
#include "qor_types.h"

/* Lets code test a message, key or type name by comparing symbol pointers instead of comparing
   text. A union lays one block of eight-byte slots out twice: as an array indexed by slot number
   and as a struct with a named field for each slot, so a field's position in the struct is its
   slot number. common_symbols_init stores the address from common_symbols_gettable in the module's
   own _common_symbols. The _sym_ macros and COMMON_SYMBOL read through that pointer without a
   check, so the init call must come before the first use of either. common_symbols_entry takes the
   table as an argument instead and checks both the pointer and the slot number. */
QOR_BEGIN_C

#define COMMON_SYMBOLS_SLOTS 1455   /* slot 0 and the 1454 symbols */
#define COMMON_SYMBOLS_COUNT 1454   /* symbols: slots 1 .. 1454 */
#define COMMON_SYMBOLS_NUMBER 500   /* the number in slot 0 */

/* One eight-byte slot. */
typedef union common_symbols_slot {
    /* Held as a 64-bit integer so that it fills the slot exactly as a pointer does on a 64-bit
       target. Reading slot 0 through sym instead would turn the number 500 into a pointer that
       leads nowhere. */
    int64_t number;     /* slot 0 only */
    /* The pointer is what gets compared. Because a symbol is interned, equal texts share one
       symbol, so == between two of these answers whether the texts are equal without reading them. */
    symbol *sym;        /* slots 1 .. 1454 */
} common_symbols_slot;

#if defined(__GNUC__) || defined(__clang__)
/* Unnamed structs inside a union are not part of older C or of standard C++. GCC and Clang accept
   them, and __extension__ keeps them from warning about it when a module is built with pedantic
   warnings. Without the unnamed struct, table->s_patcher would need an extra member name in
   between. */
#  define QOR_COMMONSYMS_ANONYMOUS __extension__
#else
#  define QOR_COMMONSYMS_ANONYMOUS
#endif

/* The table, readable by slot number (table->slot[n].sym) or by name
   (table->s_patcher). Names are "s_" and the text; texts that are not C
   identifiers: "<default>" s_bracket_default, "<none>" s_bracket_none,
   "," s_char_comma, "-" s_char_minus, ";" s_char_semi, " " s_char_space,
   "" s_empty, "#B" s_pound_B (and the other "#" names), "Sans Serif"
   s_Sans_Serif, other "-" replaced by "_" (s_utf_8). A text at two slots
   has the suffix 2 at the second (s_delete2, s_insert2, s_lines2). */
typedef union common_symbols_table {
    /* Indexed by slot number itself, not by number minus one: slot[1] is the first symbol and
       slot[1454] the last. Slot n begins 8 * n bytes into the table, so slot[1010] begins at byte
       8080. */
    common_symbols_slot slot[COMMON_SYMBOLS_SLOTS];
    /* Covers the same bytes as the array, so the order of the fields below is the numbering.
       Inserting a field in the middle moves the names after it one slot on, and code already built
       would then read its neighbours. The size check below notices a changed number of fields but
       not two fields that have changed places. */
    QOR_COMMONSYMS_ANONYMOUS struct {
        /* Stands for slot 0 and pushes the first symbol to byte 8. Leaving it out would shift the
           named fields one slot down against the array. It is not the symbol for the word
           "number", which is s_number in slot 929. */
        int64_t number;                                   /* 0: 500 */
        /* The text itself starts with an underscore, hence the two underscores in the field name:
           "s_" followed by "_preset". The plain word "preset" is another symbol, in slot 1055. */
        symbol *s__preset;                                /* 1 "_preset" */
        /* From here the names run largely in alphabetical order, with an underscore sorting before
           a letter and case ignored. That order is a help to the reader and not a rule of the
           table: several runs below stand elsewhere. A binary search by text would therefore miss
           entries. */
        symbol *s_abbrev;                                 /* 2 "abbrev" */
        /* The endings "_rowcomponent" and "_setvalue" belong to the text, so this is one symbol
           and not a pair of parts. Eight words carry both endings: abbrev, action, enable, list,
           name, number, offset and tool. "value" has just the first of them, in slot 1408. The
           bare endings are symbols too, in slots 1151 and 1230. */
        symbol *s_abbrev_rowcomponent;                    /* 3 "abbrev_rowcomponent" */
        symbol *s_abbrev_setvalue;                        /* 4 "abbrev_setvalue" */
        /* Three separate symbols: the plain text and its "_locked" and "_unlocked" forms. Pointer
           comparison looks at the whole text, so a test against this one does not match the other
           two. "droprole" in slots 329 to 331 is built the same way. */
        symbol *s_acceptsdrag;                            /* 5 "acceptsdrag" */
        symbol *s_acceptsdrag_locked;                     /* 6 "acceptsdrag_locked" */
        symbol *s_acceptsdrag_unlocked;                   /* 7 "acceptsdrag_unlocked" */
        symbol *s_action;                                 /* 8 "action" */
        symbol *s_action_rowcomponent;                    /* 9 "action_rowcomponent" */
        symbol *s_action_setvalue;                        /* 10 "action_setvalue" */
        /* "activate" and "active" are neighbours that differ by a few letters, and a mix-up
           compiles without complaint, since each field has the same type. The slot comment with
           the quoted text is the quickest way to check the choice. */
        symbol *s_activate;                               /* 11 "activate" */
        symbol *s_active;                                 /* 12 "active" */
        symbol *s_activetab;                              /* 13 "activetab" */
        symbol *s_activetabname;                          /* 14 "activetabname" */
        symbol *s_activewindow;                           /* 15 "activewindow" */
        symbol *s_adapt;                                  /* 16 "adapt" */
        /* The counterpart is "remove" in slot 1110, and several longer texts pair up likewise:
           addattr with removeattr (1111), addclient with removeclient (1114), addslot with
           removeslot (1119), addwiretap with removewiretap (1120). The wording is not fully
           regular: "addtopresentation" goes with "removefrompresentation" (1115), so a partner's
           name should be looked up and not derived. */
        symbol *s_add;                                    /* 17 "add" */
        symbol *s_addattr;                                /* 18 "addattr" */
        symbol *s_addattr_enable;                         /* 19 "addattr_enable" */
        symbol *s_addclient;                              /* 20 "addclient" */
        symbol *s_addfolder;                              /* 21 "addfolder" */
        symbol *s_addfolderandsave;                       /* 22 "addfolderandsave" */
        symbol *s_addquerydict;                           /* 23 "addquerydict" */
        symbol *s_addquerydictfromfile;                   /* 24 "addquerydictfromfile" */
        symbol *s_addslot;                                /* 25 "addslot" */
        symbol *s_addtopresentation;                      /* 26 "addtopresentation" */
        symbol *s_addwiretap;                             /* 27 "addwiretap" */
        symbol *s_adornments;                             /* 28 "adornments" */
        symbol *s_alias;                                  /* 29 "alias" */
        symbol *s_alignboxes;                             /* 30 "alignboxes" */
        symbol *s_alignconnections;                       /* 31 "alignconnections" */
        symbol *s_alignlines;                             /* 32 "alignlines" */
        symbol *s_all;                                    /* 33 "all" */
        symbol *s_allkinds;                               /* 34 "allkinds" */
        symbol *s_allowmod;                               /* 35 "allowmod" */
        symbol *s_alpha;                                  /* 36 "alpha" */
        symbol *s_annotation;                             /* 37 "annotation" */
        symbol *s_annotation_name;                        /* 38 "annotation_name" */
        symbol *s_anydate;                                /* 39 "anydate" */
        symbol *s_anykind;                                /* 40 "anykind" */
        symbol *s_anything;                               /* 41 "anything" */
        symbol *s_append;                                 /* 42 "append" */
        symbol *s_append_sql;                             /* 43 "append_sql" */
        symbol *s_appendatoms;                            /* 44 "appendatoms" */
        /* Ends in "dictionary" like "fromdictionary" (slot 456), "todictionary" (1337) and
           "writedictionary" (1445), but these are four different symbols. A method bound under one
           of the texts is not found under another. */
        symbol *s_appendtodictionary;                     /* 45 "appendtodictionary" */
        symbol *s_apply;                                  /* 46 "apply" */
        symbol *s_applyboxprototype;                      /* 47 "applyboxprototype" */
        symbol *s_applydeep;                              /* 48 "applydeep" */
        symbol *s_applydeepif;                            /* 49 "applydeepif" */
        symbol *s_applyif;                                /* 50 "applyif" */
        /* Four close texts follow one another: "args", "argument", "arguments" and "argv". A
           fifth, "objargs", is in slot 943. They are distinct symbols, so a dictionary key written
           with one cannot be read back with another. */
        symbol *s_args;                                   /* 51 "args" */
        symbol *s_argument;                               /* 52 "argument" */
        symbol *s_arguments;                              /* 53 "arguments" */
        symbol *s_argv;                                   /* 54 "argv" */
        symbol *s_ascending;                              /* 55 "ascending" */
        symbol *s_aspect;                                 /* 56 "aspect" */
        symbol *s_assist;                                 /* 57 "assist" */
        symbol *s_assoc;                                  /* 58 "assoc" */
        symbol *s_atbclick;                               /* 59 "atbclick" */
        symbol *s_atom;                                   /* 60 "atom" */
        symbol *s_atomarray;                              /* 61 "atomarray" */
        /* Its opposite "detach" is in slot 280. Opposites are placed by alphabet and not side by
           side, so the second of a pair cannot be reached by adding one to the slot number. */
        symbol *s_attach;                                 /* 62 "attach" */
        /* Nine texts with the prefix "attr_" fill slots 63 to 71. The spelled-out "attribute" and
           "attributes" that come after them are other symbols, and so is "brz_attribute" in slot
           711. */
        symbol *s_attr_filter_clip;                       /* 63 "attr_filter_clip" */
        symbol *s_attr_get;                               /* 64 "attr_get" */
        symbol *s_attr_getnames;                          /* 65 "attr_getnames" */
        symbol *s_attr_gettarget;                         /* 66 "attr_gettarget" */
        symbol *s_attr_modified;                          /* 67 "attr_modified" */
        symbol *s_attr_offset_array;                      /* 68 "attr_offset_array" */
        symbol *s_attr_renamed;                           /* 69 "attr_renamed" */
        symbol *s_attr_setdisabled;                       /* 70 "attr_setdisabled" */
        symbol *s_attr_setinvisible;                      /* 71 "attr_setinvisible" */
        symbol *s_attribute;                              /* 72 "attribute" */
        symbol *s_attributes;                             /* 73 "attributes" */
        symbol *s_attrname;                               /* 74 "attrname" */
        symbol *s_audiofile;                              /* 75 "audiofile" */
        symbol *s_audioplugin;                            /* 76 "audioplugin" */
        symbol *s_author;                                 /* 77 "author" */
        symbol *s_autocompletion;                         /* 78 "autocompletion" */
        symbol *s_autocompletion_query;                   /* 79 "autocompletion_query" */
        symbol *s_autofixwidth;                           /* 80 "autofixwidth" */
        symbol *s_autoheightchanged;                      /* 81 "autoheightchanged" */
        symbol *s_autoscroll;                             /* 82 "autoscroll" */
        symbol *s_back;                                   /* 83 "back" */
        symbol *s_background;                             /* 84 "background" */
        symbol *s_bang;                                   /* 85 "bang" */
        symbol *s_bbu;                                    /* 86 "bbu" */
        /* The leading "b" is part of the text. "bclear", "bcopy" and "bcut" are not the symbols
           "clear" (177), "copy" (227) and "cut" (236). The same holds for "bpaste" (120) against
           "paste" (1006) and "bundo" (135) against "undo" (1368). "bredo" (128) has no plain
           partner in the table. */
        symbol *s_bclear;                                 /* 87 "bclear" */
        symbol *s_bcopy;                                  /* 88 "bcopy" */
        symbol *s_bcut;                                   /* 89 "bcut" */
        symbol *s_begineditbox;                           /* 90 "begineditbox" */
        symbol *s_beginswith;                             /* 91 "beginswith" */
        /* The following slot holds "beginswithorcontains" as one text of its own. A test against
           "beginswith" or against "contains" (222) does not cover it, so code that handles the
           three cases needs three comparisons. */
        symbol *s_beginswithorcontains;                   /* 92 "beginswithorcontains" */
        symbol *s_bfixwidth;                              /* 93 "bfixwidth" */
        symbol *s_bfont;                                  /* 94 "bfont" */
        /* The matching "fgcolor" is far away in slot 382, as "fghidden" (383) is from "bghidden"
           (97). The two letters at the front are the whole difference between the texts of a pair. */
        symbol *s_bgcolor;                                /* 95 "bgcolor" */
        symbol *s_bgcount;                                /* 96 "bgcount" */
        symbol *s_bghidden;                               /* 97 "bghidden" */
        symbol *s_bglocked;                               /* 98 "bglocked" */
        symbol *s_bgmode;                                 /* 99 "bgmode" */
        /* The component words are spread by alphabet: "blue" here, "alpha" in slot 36, "green" in
           584 and "red" in 1101. A loop over colour components has to name the four, since their
           slots are not consecutive. */
        symbol *s_blue;                                   /* 100 "blue" */
        symbol *s_bogus;                                  /* 101 "bogus" */
        symbol *s_bold;                                   /* 102 "bold" */
        symbol *s_border;                                 /* 103 "border" */
        symbol *s_borderchanged;                          /* 104 "borderchanged" */
        symbol *s_bottom_inset;                           /* 105 "bottom_inset" */
        symbol *s_boundingbox;                            /* 106 "boundingbox" */
        symbol *s_bounds;                                 /* 107 "bounds" */
        symbol *s_box;                                    /* 108 "box" */
        /* The digit here belongs to the text: the symbol is "box1", and the next one is "box2".
           This differs from s_delete2, s_insert2 and s_lines2, where the 2 in the field name marks
           a text that appears a second time. */
        symbol *s_box1;                                   /* 109 "box1" */
        symbol *s_box2;                                   /* 110 "box2" */
        symbol *s_boxalpha;                               /* 111 "boxalpha" */
        symbol *s_boxanimatetime;                         /* 112 "boxanimatetime" */
        symbol *s_boxcomponent;                           /* 113 "boxcomponent" */
        symbol *s_boxcontextitems;                        /* 114 "boxcontextitems" */
        symbol *s_boxcontextmenu;                         /* 115 "boxcontextmenu" */
        symbol *s_boxes;                                  /* 116 "boxes" */
        symbol *s_boxlayer;                               /* 117 "boxlayer" */
        symbol *s_boxnotify;                              /* 118 "boxnotify" */
        symbol *s_boxscreenrectchanged;                   /* 119 "boxscreenrectchanged" */
        symbol *s_bpaste;                                 /* 120 "bpaste" */
        symbol *s_bpastepic;                              /* 121 "bpastepic" */
        symbol *s_bpatcher;                               /* 122 "bpatcher" */
        symbol *s_bpatcher_holder;                        /* 123 "bpatcher_holder" */
        symbol *s_bpm;                                    /* 124 "bpm" */
        symbol *s_bracket_default;                        /* 125 "<default>" */
        symbol *s_bracket_none;                           /* 126 "<none>" */
        /* A reserved word in C. The prefix "s_" is what allows such texts to be field names at
           all, and "_sym_" does the same for the macros. Others of the kind are char, default,
           enum, float, int, long and register. */
        symbol *s_break;                                  /* 127 "break" */
        symbol *s_bredo;                                  /* 128 "bredo" */
        /* The order of letters is part of the text. "brgba" is one symbol, "rgba" (1146), "rgb"
           (1145), "frgba" (455) and "frgb" (454) are four more, and a comparison with one says
           nothing about the rest. */
        symbol *s_brgba;                                  /* 129 "brgba" */
        /* Goes with three others whose wording is not symmetrical: "bringtofront" follows
           directly, while the opposite directions are "sendbackward" (1195) and "sendtoback"
           (1199). */
        symbol *s_bringforward;                           /* 130 "bringforward" */
        symbol *s_bringtofront;                           /* 131 "bringtofront" */
        symbol *s_bubblesize;                             /* 132 "bubblesize" */
        symbol *s_build;                                  /* 133 "build" */
        symbol *s_buildcolumns;                           /* 134 "buildcolumns" */
        symbol *s_bundo;                                  /* 135 "bundo" */
        symbol *s_button;                                 /* 136 "button" */
        /* Stands between "button" and "canback" although its text begins with a "y". The slot
           number is what counts, so it must stay at 137 and not be moved to where the alphabet
           would put it. */
        symbol *s_yorvobject;                             /* 137 "yorvobject" */
        symbol *s_canback;                                /* 138 "canback" */
        symbol *s_cancopychanged;                         /* 139 "cancopychanged" */
        symbol *s_candropfiles;                           /* 140 "candropfiles" */
        symbol *s_canforward;                             /* 141 "canforward" */
        symbol *s_canhilite;                              /* 142 "canhilite" */
        symbol *s_canmovebackward;                        /* 143 "canmovebackward" */
        symbol *s_canmoveforward;                         /* 144 "canmoveforward" */
        symbol *s_canpastechanged;                        /* 145 "canpastechanged" */
        symbol *s_canremove;                              /* 146 "canremove" */
        symbol *s_cansave;                                /* 147 "cansave" */
        symbol *s_canschedule;                            /* 148 "canschedule" */
        symbol *s_canselectchanged;                       /* 149 "canselectchanged" */
        symbol *s_canvastoscreen;                         /* 150 "canvastoscreen" */
        symbol *s_caption;                                /* 151 "caption" */
        symbol *s_catcolors;                              /* 152 "catcolors" */
        symbol *s_category;                               /* 153 "category" */
        symbol *s_category_first;                         /* 154 "category_first" */
        symbol *s_cell;                                   /* 155 "cell" */
        /* Three texts use the same two words: "cell_clue" here, "cellclue" in the next slot and
           "clue_cell" in slot 190. The underscore and the order of the words both matter, and each
           is its own symbol. */
        symbol *s_cell_clue;                              /* 156 "cell_clue" */
        symbol *s_cellclue;                               /* 157 "cellclue" */
        symbol *s_cellenabled;                            /* 158 "cellenabled" */
        symbol *s_cellschanged;                           /* 159 "cellschanged" */
        /* The word "char", not a one-character text. The four fields that follow use "s_char_" as
           a prefix for a text that consists of a single punctuation mark or a space. */
        symbol *s_char;                                   /* 160 "char" */
        /* The field name describes the text, which is a single comma. Since this is a symbol
           pointer, it is compared with another symbol and not with the character constant ','. */
        symbol *s_char_comma;                             /* 161 "," */
        /* The text is the one character "-". The written-out word "minus" is a different symbol,
           s_minus in slot 841. */
        symbol *s_char_minus;                             /* 162 "-" */
        symbol *s_char_semi;                              /* 163 ";" */
        symbol *s_char_space;                             /* 164 " " */
        symbol *s_charset_converter;                      /* 165 "charset_converter" */
        symbol *s_checkbox;                               /* 166 "checkbox" */
        symbol *s_choose;                                 /* 167 "choose" */
        symbol *s_chord;                                  /* 168 "chord" */
        symbol *s_chuck;                                  /* 169 "chuck" */
        symbol *s_chuckindex;                             /* 170 "chuckindex" */
        /* "class" is a keyword in C++, so a field of that bare name would keep the header from
           compiling there. The prefix avoids it. The same applies to new, delete, template and
           not. */
        symbol *s_class;                                  /* 171 "class" */
        /* With "class_" in front, these three texts are different symbols from "brz_attribute"
           (711), "brz_matrix" (714) and "brz_namespace" (716). They sit here because of their
           first word, far from the run of "brz_" names. */
        symbol *s_class_brz_attribute;                    /* 172 "class_brz_attribute" */
        symbol *s_class_brz_matrix;                       /* 173 "class_brz_matrix" */
        symbol *s_class_brz_namespace;                    /* 174 "class_brz_namespace" */
        symbol *s_classname;                              /* 175 "classname" */
        symbol *s_classsym;                               /* 176 "classsym" */
        /* The exact word "clear" and nothing longer. "clearactions", "clearcolumns", "clearitem"
           and "clearslots" follow as symbols of their own, and "safeclear" is in slot 1156. */
        symbol *s_clear;                                  /* 177 "clear" */
        symbol *s_clearactions;                           /* 178 "clearactions" */
        symbol *s_clearcolumns;                           /* 179 "clearcolumns" */
        symbol *s_clearitem;                              /* 180 "clearitem" */
        symbol *s_clearslots;                             /* 181 "clearslots" */
        symbol *s_click;                                  /* 182 "click" */
        symbol *s_clickaction;                            /* 183 "clickaction" */
        symbol *s_clientcontext;                          /* 184 "clientcontext" */
        symbol *s_clipboard;                              /* 185 "clipboard" */
        symbol *s_clipping;                               /* 186 "clipping" */
        symbol *s_clock;                                  /* 187 "clock" */
        symbol *s_close;                                  /* 188 "close" */
        symbol *s_closebang;                              /* 189 "closebang" */
        symbol *s_clue_cell;                              /* 190 "clue_cell" */
        symbol *s_clue_header;                            /* 191 "clue_header" */
        symbol *s_clueclass;                              /* 192 "clueclass" */
        symbol *s_cluelookupattr;                         /* 193 "cluelookupattr" */
        symbol *s_cluename;                               /* 194 "cluename" */
        symbol *s_clues;                                  /* 195 "clues" */
        symbol *s_colhead;                                /* 196 "colhead" */
        symbol *s_coll;                                   /* 197 "coll" */
        symbol *s_collectfiles;                           /* 198 "collectfiles" */
        symbol *s_collective;                             /* 199 "collective" */
        symbol *s_color;                                  /* 200 "color" */
        symbol *s_colorvalue;                             /* 201 "colorvalue" */
        symbol *s_columnadded;                            /* 202 "columnadded" */
        /* "columnclue" and "columnheaderclue" (205) are two symbols, as are "clue_header" (191)
           and "clue_cell" (190). The names overlap in words but not in identity. */
        symbol *s_columnclue;                             /* 203 "columnclue" */
        symbol *s_columndeleted;                          /* 204 "columndeleted" */
        symbol *s_columnheaderclue;                       /* 205 "columnheaderclue" */
        symbol *s_columnminmaxchanged;                    /* 206 "columnminmaxchanged" */
        symbol *s_columnnamechanged;                      /* 207 "columnnamechanged" */
        /* The table has the plural "columns" but no entry "column". The same is true of items,
           methods, slots and views. Code that needs one of those singular texts has to obtain the
           symbol itself and cannot take it from here. */
        symbol *s_columns;                                /* 208 "columns" */
        symbol *s_columnwidthchanged;                     /* 209 "columnwidthchanged" */
        symbol *s_com;                                    /* 210 "com" */
        symbol *s_command;                                /* 211 "command" */
        symbol *s_command_enable;                         /* 212 "command_enable" */
        symbol *s_commandgroup;                           /* 213 "commandgroup" */
        symbol *s_commands;                               /* 214 "commands" */
        symbol *s_comment;                                /* 215 "comment" */
        symbol *s_comparison;                             /* 216 "comparison" */
        symbol *s_comparisons;                            /* 217 "comparisons" */
        symbol *s_completeconnection;                     /* 218 "completeconnection" */
        /* "disconnect" is in slot 289, and "hiddenconnect" in 613 is a third symbol and not a flag
           on this one. */
        symbol *s_connect;                                /* 219 "connect" */
        symbol *s_connectcolor;                           /* 220 "connectcolor" */
        symbol *s_containersizechange;                    /* 221 "containersizechange" */
        symbol *s_contains;                               /* 222 "contains" */
        symbol *s_contextmenu;                            /* 223 "contextmenu" */
        symbol *s_contextualpaste;                        /* 224 "contextualpaste" */
        symbol *s_controller;                             /* 225 "controller" */
        symbol *s_convert;                                /* 226 "convert" */
        symbol *s_copy;                                   /* 227 "copy" */
        symbol *s_copyatoms;                              /* 228 "copyatoms" */
        symbol *s_copyjundo;                              /* 229 "copyjundo" */
        symbol *s_coremidi;                               /* 230 "coremidi" */
        symbol *s_count;                                  /* 231 "count" */
        symbol *s_create_backup;                          /* 232 "create_backup" */
        symbol *s_createbpatcher;                         /* 233 "createbpatcher" */
        symbol *s_createsubpatcher;                       /* 234 "createsubpatcher" */
        symbol *s_current;                                /* 235 "current" */
        symbol *s_cut;                                    /* 236 "cut" */
        symbol *s_data;                                   /* 237 "data" */
        /* Dates are spelled in more than one way in the table. "date_lastaccessed" and
           "date_modified" follow here, while "last_access" is in slot 770, "lastmodified" in 772
           and "modified" in 843. A key must use the same spelling on the writing and the reading
           side, as these do not compare equal. */
        symbol *s_date_created;                           /* 238 "date_created" */
        symbol *s_date_lastaccessed;                      /* 239 "date_lastaccessed" */
        symbol *s_date_modified;                          /* 240 "date_modified" */
        symbol *s_days;                                   /* 241 "days" */
        /* One of several similar texts: "doubleclick" is in slot 302, "doubleclicked" in 304 and
           "mousedoubleclick" in 846. They are unrelated as symbols, so the right one depends on
           the exact text that the other side sends or binds. */
        symbol *s_dblclick;                               /* 242 "dblclick" */
        symbol *s_debugwindow_show;                       /* 243 "debugwindow_show" */
        symbol *s_decorator;                              /* 244 "decorator" */
        /* The bare word, and a reserved word in C. The text with angle brackets is
           s_bracket_default in slot 125, and the two do not compare equal. */
        symbol *s_default;                                /* 245 "default" */
        symbol *s_default_fontface;                       /* 246 "default_fontface" */
        symbol *s_default_fontname;                       /* 247 "default_fontname" */
        symbol *s_default_fontsize;                       /* 248 "default_fontsize" */
        symbol *s_default_matrixplcolor;                  /* 249 "default_matrixplcolor" */
        symbol *s_default_plcolor;                        /* 250 "default_plcolor" */
        /* With the underscore. The same two words without it, "defaultquery", form another symbol
           in slot 256. */
        symbol *s_default_query;                          /* 251 "default_query" */
        symbol *s_default_sigplcolor;                     /* 252 "default_sigplcolor" */
        symbol *s_defaultcommand;                         /* 253 "defaultcommand" */
        symbol *s_defaultfocusbox;                        /* 254 "defaultfocusbox" */
        symbol *s_defaultname;                            /* 255 "defaultname" */
        symbol *s_defaultquery;                           /* 256 "defaultquery" */
        symbol *s_defaults;                               /* 257 "defaults" */
        symbol *s_defaultvaluechanged;                    /* 258 "defaultvaluechanged" */
        /* The short form. "defineargument" in the next slot is a separate symbol, so a method
           bound under one name does not answer to the other. */
        symbol *s_definearg;                              /* 259 "definearg" */
        symbol *s_defineargument;                         /* 260 "defineargument" */
        symbol *s_definecomparison;                       /* 261 "definecomparison" */
        symbol *s_definefield;                            /* 262 "definefield" */
        symbol *s_definefolder;                           /* 263 "definefolder" */
        symbol *s_definequantifier;                       /* 264 "definequantifier" */
        symbol *s_definequery;                            /* 265 "definequery" */
        symbol *s_defineslot;                             /* 266 "defineslot" */
        symbol *s_definesort;                             /* 267 "definesort" */
        symbol *s_defrect;                                /* 268 "defrect" */
        /* First of two slots with the text "delete". This one carries the plain field name, so new
           code would normally use it. */
        symbol *s_delete;                                 /* 269 "delete" */
        /* Same text as the slot before. Equal texts are interned as one symbol, so both slots hold
           the same pointer and a comparison against either gives the same answer. The slot cannot
           be dropped as a repeat: removing it would shift slots 271 to 1454 down by one. */
        symbol *s_delete2;                                /* 270 "delete" */
        symbol *s_deletemetadata;                         /* 271 "deletemetadata" */
        symbol *s_deletequery;                            /* 272 "deletequery" */
        symbol *s_depthbuffer;                            /* 273 "depthbuffer" */
        symbol *s_descending;                             /* 274 "descending" */
        symbol *s_description;                            /* 275 "description" */
        symbol *s_dest_closing;                           /* 276 "dest_closing" */
        symbol *s_destination;                            /* 277 "destination" */
        symbol *s_destrect;                               /* 278 "destrect" */
        symbol *s_destroy;                                /* 279 "destroy" */
        symbol *s_detach;                                 /* 280 "detach" */
        symbol *s_devicerects;                            /* 281 "devicerects" */
        symbol *s_dictionary;                             /* 282 "dictionary" */
        symbol *s_digest;                                 /* 283 "digest" */
        symbol *s_dim;                                    /* 284 "dim" */
        symbol *s_dimlink;                                /* 285 "dimlink" */
        symbol *s_dirty;                                  /* 286 "dirty" */
        symbol *s_disabled;                               /* 287 "disabled" */
        symbol *s_disablewiretap;                         /* 288 "disablewiretap" */
        symbol *s_disconnect;                             /* 289 "disconnect" */
        symbol *s_do_get_shared_context;                  /* 290 "do_get_shared_context" */
        symbol *s_document;                               /* 291 "document" */
        symbol *s_docwindow_docrect;                      /* 292 "docwindow_docrect" */
        symbol *s_docwindow_refrect;                      /* 293 "docwindow_refrect" */
        symbol *s_docwindow_searchrect;                   /* 294 "docwindow_searchrect" */
        symbol *s_docwindow_tocrect;                      /* 295 "docwindow_tocrect" */
        symbol *s_docwindow_tutrect;                      /* 296 "docwindow_tutrect" */
        symbol *s_domain;                                 /* 297 "domain" */
        symbol *s_done;                                   /* 298 "done" */
        /* "donewobj" holds "newobj" (889) inside it, but symbols are not matched by parts. A test
           for "newobj" does not catch it. */
        symbol *s_donewobj;                               /* 299 "donewobj" */
        symbol *s_dontsave;                               /* 300 "dontsave" */
        symbol *s_doublebuffer;                           /* 301 "doublebuffer" */
        symbol *s_doubleclick;                            /* 302 "doubleclick" */
        symbol *s_doubleclickaction;                      /* 303 "doubleclickaction" */
        symbol *s_doubleclicked;                          /* 304 "doubleclicked" */
        symbol *s_down;                                   /* 305 "down" */
        symbol *s_downcaption;                            /* 306 "downcaption" */
        symbol *s_downicon;                               /* 307 "downicon" */
        symbol *s_drag;                                   /* 308 "drag" */
        symbol *s_dragactive;                             /* 309 "dragactive" */
        symbol *s_dragdrop;                               /* 310 "dragdrop" */
        symbol *s_dragenter;                              /* 311 "dragenter" */
        symbol *s_dragexit;                               /* 312 "dragexit" */
        symbol *s_draggablechanged;                       /* 313 "draggablechanged" */
        symbol *s_dragmove;                               /* 314 "dragmove" */
        symbol *s_dragrole;                               /* 315 "dragrole" */
        symbol *s_dragtarget;                             /* 316 "dragtarget" */
        symbol *s_drawfirstin;                            /* 317 "drawfirstin" */
        symbol *s_drawinlast;                             /* 318 "drawinlast" */
        symbol *s_drawsresizer;                           /* 319 "drawsresizer" */
        /* The bare text, followed by seven longer ones that begin "dropaction_add". No prefix test
           takes place in a pointer comparison, so a handler for the whole group has to name the
           members one by one. */
        symbol *s_dropaction;                             /* 320 "dropaction" */
        symbol *s_dropaction_addapplyprototype;           /* 321 "dropaction_addapplyprototype" */
        symbol *s_dropaction_addconnectedmessage;         /* 322 "dropaction_addconnectedmessage" */
        symbol *s_dropaction_addcustom;                   /* 323 "dropaction_addcustom" */
        symbol *s_dropaction_addcustom_extended;          /* 324 "dropaction_addcustom_extended" */
        symbol *s_dropaction_addobjectcreation;           /* 325 "dropaction_addobjectcreation" */
        symbol *s_dropaction_addopeninnewwindow;          /* 326 "dropaction_addopeninnewwindow" */
        symbol *s_dropaction_addprototypeobjectcreation;  /* 327 "dropaction_addprototypeobjectcreation" */
        symbol *s_dropfiles;                              /* 328 "dropfiles" */
        /* Like "acceptsdrag" this comes in three forms, plain, "_locked" and "_unlocked", in slots
           329 to 331. They are three symbols with no link between them in the table. */
        symbol *s_droprole;                               /* 329 "droprole" */
        symbol *s_droprole_locked;                        /* 330 "droprole_locked" */
        symbol *s_droprole_unlocked;                      /* 331 "droprole_unlocked" */
        symbol *s_dsp;                                    /* 332 "dsp" */
        symbol *s_dump;                                   /* 333 "dump" */
        symbol *s_dumpboxes;                              /* 334 "dumpboxes" */
        symbol *s_dumpout;                                /* 335 "dumpout" */
        symbol *s_duplicate;                              /* 336 "duplicate" */
        symbol *s_edit;                                   /* 337 "edit" */
        symbol *s_edit_framecolor;                        /* 338 "edit_framecolor" */
        symbol *s_editactive;                             /* 339 "editactive" */
        symbol *s_editbox;                                /* 340 "editbox" */
        symbol *s_editcell;                               /* 341 "editcell" */
        symbol *s_editing_bgcolor;                        /* 342 "editing_bgcolor" */
        symbol *s_editmetadata;                           /* 343 "editmetadata" */
        symbol *s_editonclick;                            /* 344 "editonclick" */
        symbol *s_editor;                                 /* 345 "editor" */
        symbol *s_elements;                               /* 346 "elements" */
        symbol *s_embed;                                  /* 347 "embed" */
        symbol *s_emptytext;                              /* 348 "emptytext" */
        symbol *s_enable;                                 /* 349 "enable" */
        symbol *s_enable_rowcomponent;                    /* 350 "enable_rowcomponent" */
        symbol *s_enable_setvalue;                        /* 351 "enable_setvalue" */
        symbol *s_enablehscroll;                          /* 352 "enablehscroll" */
        symbol *s_enabler;                                /* 353 "enabler" */
        symbol *s_enablevscroll;                          /* 354 "enablevscroll" */
        /* The starting partner is "startdrag" in slot 1275. Other pairs are endmoveboxes with
           startmoveboxes (1276), endprobe with startprobe (1278), endtransaction with
           starttransaction (1279) and endpoint with startpoint (1277). */
        symbol *s_enddrag;                                /* 355 "enddrag" */
        symbol *s_endmoveboxes;                           /* 356 "endmoveboxes" */
        symbol *s_endpoint;                               /* 357 "endpoint" */
        symbol *s_endprobe;                               /* 358 "endprobe" */
        symbol *s_endswith;                               /* 359 "endswith" */
        symbol *s_endtransaction;                         /* 360 "endtransaction" */
        symbol *s_enter;                                  /* 361 "enter" */
        symbol *s_entertext;                              /* 362 "entertext" */
        /* The word is reserved in C, hence usable just with the prefix. "enumindex", "enummsg",
           "enumtarget" and "enumvals" follow as separate texts. */
        symbol *s_enum;                                   /* 363 "enum" */
        symbol *s_enumindex;                              /* 364 "enumindex" */
        symbol *s_enummsg;                                /* 365 "enummsg" */
        symbol *s_enumtarget;                             /* 366 "enumtarget" */
        symbol *s_enumvals;                               /* 367 "enumvals" */
        symbol *s_equalto;                                /* 368 "equalto" */
        symbol *s_error;                                  /* 369 "error" */
        symbol *s_eventinterval;                          /* 370 "eventinterval" */
        symbol *s_everything;                             /* 371 "everything" */
        /* "includebg" in slot 634 is its opposite. Both are symbols of their own, so the absence
           of one does not show that the other was meant. */
        symbol *s_excludebg;                              /* 372 "excludebg" */
        symbol *s_exec;                                   /* 373 "exec" */
        symbol *s_execstring;                             /* 374 "execstring" */
        symbol *s_execstring_safe;                        /* 375 "execstring_safe" */
        symbol *s_execute;                                /* 376 "execute" */
        symbol *s_executefind;                            /* 377 "executefind" */
        symbol *s_extension;                              /* 378 "extension" */
        symbol *s_extra;                                  /* 379 "extra" */
        symbol *s_ezquery;                                /* 380 "ezquery" */
        symbol *s_fadetinge;                              /* 381 "fadetinge" */
        symbol *s_fgcolor;                                /* 382 "fgcolor" */
        symbol *s_fghidden;                               /* 383 "fghidden" */
        symbol *s_field;                                  /* 384 "field" */
        symbol *s_fieldnamebyindex;                       /* 385 "fieldnamebyindex" */
        symbol *s_fields;                                 /* 386 "fields" */
        symbol *s_file;                                   /* 387 "file" */
        symbol *s_filefolder;                             /* 388 "filefolder" */
        symbol *s_fileformat;                             /* 389 "fileformat" */
        /* "filename" here, "objectfilename" in slot 947, and "filepath" (391) and "savefilepath"
           (1163) for texts ending in "path". The exact text decides which symbol it is. */
        symbol *s_filename;                               /* 390 "filename" */
        symbol *s_filepath;                               /* 391 "filepath" */
        symbol *s_filetypemessage;                        /* 392 "filetypemessage" */
        symbol *s_fileusage;                              /* 393 "fileusage" */
        symbol *s_filter;                                 /* 394 "filter" */
        symbol *s_filterget;                              /* 395 "filterget" */
        symbol *s_filterset;                              /* 396 "filterset" */
        symbol *s_find;                                   /* 397 "find" */
        /* Comes before "findall" since an underscore sorts ahead of a letter. That is the rule to
           keep in mind when looking for a name with an underscore by eye. */
        symbol *s_find_enableselectall;                   /* 398 "find_enableselectall" */
        symbol *s_findall;                                /* 399 "findall" */
        symbol *s_finddoneclicked;                        /* 400 "finddoneclicked" */
        symbol *s_findfirst;                              /* 401 "findfirst" */
        symbol *s_findmaster;                             /* 402 "findmaster" */
        symbol *s_findnextclicked;                        /* 403 "findnextclicked" */
        symbol *s_findprevclicked;                        /* 404 "findprevclicked" */
        symbol *s_findreturnkeypressed;                   /* 405 "findreturnkeypressed" */
        symbol *s_findselectallclicked;                   /* 406 "findselectallclicked" */
        symbol *s_findsize;                               /* 407 "findsize" */
        symbol *s_findtextchanged;                        /* 408 "findtextchanged" */
        symbol *s_first;                                  /* 409 "first" */
        symbol *s_firstline;                              /* 410 "firstline" */
        symbol *s_firstobject;                            /* 411 "firstobject" */
        symbol *s_firstview;                              /* 412 "firstview" */
        /* Number words are stored by spelling: "five" here, "four" in 448, "one" in 962, "three"
           in 1325, "two" in 1359 and "zero" in 1448. The texts are words and not digits, and their
           slots do not follow their values, so a value cannot be turned into a slot by arithmetic. */
        symbol *s_five;                                   /* 413 "five" */
        symbol *s_fixed;                                  /* 414 "fixed" */
        symbol *s_fixwidth;                               /* 415 "fixwidth" */
        symbol *s_flags;                                  /* 416 "flags" */
        symbol *s_flat;                                   /* 417 "flat" */
        /* The text "float", a reserved word in C. "float32", "float64", "floating" and "flonum"
           follow as four other symbols, so a check for this one does not include the sized forms. */
        symbol *s_float;                                  /* 418 "float" */
        symbol *s_float32;                                /* 419 "float32" */
        symbol *s_float64;                                /* 420 "float64" */
        symbol *s_floating;                               /* 421 "floating" */
        symbol *s_flonum;                                 /* 422 "flonum" */
        symbol *s_flush;                                  /* 423 "flush" */
        symbol *s_focusgained;                            /* 424 "focusgained" */
        symbol *s_focuslost;                              /* 425 "focuslost" */
        symbol *s_focusonvis;                             /* 426 "focusonvis" */
        symbol *s_fold;                                   /* 427 "fold" */
        symbol *s_folder;                                 /* 428 "folder" */
        symbol *s_folderdropped;                          /* 429 "folderdropped" */
        symbol *s_folderpath;                             /* 430 "folderpath" */
        symbol *s_font;                                   /* 431 "font" */
        symbol *s_fontchanged;                            /* 432 "fontchanged" */
        /* Texts ending in these font words exist with several prefixes: "fontface" here,
           "default_fontface" in 246 and "fontpanelfontface" in 440. The same three forms exist for
           "fontname" and "fontsize". */
        symbol *s_fontface;                               /* 433 "fontface" */
        symbol *s_fontfixwidth;                           /* 434 "fontfixwidth" */
        symbol *s_fontinfochanged;                        /* 435 "fontinfochanged" */
        symbol *s_fontname;                               /* 436 "fontname" */
        symbol *s_fontnamechanged;                        /* 437 "fontnamechanged" */
        symbol *s_fontpanel_isclientwindow;               /* 438 "fontpanel_isclientwindow" */
        symbol *s_fontpanelfontcolor;                     /* 439 "fontpanelfontcolor" */
        symbol *s_fontpanelfontface;                      /* 440 "fontpanelfontface" */
        symbol *s_fontpanelfontname;                      /* 441 "fontpanelfontname" */
        symbol *s_fontpanelfontsize;                      /* 442 "fontpanelfontsize" */
        symbol *s_fontsize;                               /* 443 "fontsize" */
        symbol *s_fontsizechanged;                        /* 444 "fontsizechanged" */
        symbol *s_fonttarget;                             /* 445 "fonttarget" */
        symbol *s_forbidclose;                            /* 446 "forbidclose" */
        symbol *s_forward;                                /* 447 "forward" */
        symbol *s_four;                                   /* 448 "four" */
        symbol *s_fpic;                                   /* 449 "fpic" */
        /* "free" is also a C library function. Neither the field s_free nor the macro _sym_free
           touches that name, so sources that include this header can go on calling free as usual. */
        symbol *s_free;                                   /* 450 "free" */
        symbol *s_freebang;                               /* 451 "freebang" */
        symbol *s_freekeys;                               /* 452 "freekeys" */
        symbol *s_freepatcherview;                        /* 453 "freepatcherview" */
        symbol *s_frgb;                                   /* 454 "frgb" */
        symbol *s_frgba;                                  /* 455 "frgba" */
        /* The reverse direction is "todictionary" in slot 1337. In the same way "fromgworld" (457)
           goes with "togworld" (1338). For "frommatrix" (458) the table has no "tomatrix". */
        symbol *s_fromdictionary;                         /* 456 "fromdictionary" */
        symbol *s_fromgworld;                             /* 457 "fromgworld" */
        symbol *s_frommatrix;                             /* 458 "frommatrix" */
        symbol *s_frommatrix_trunc;                       /* 459 "frommatrix_trunc" */
        symbol *s_front;                                  /* 460 "front" */
        /* Four longer texts with the prefix "frozen_" follow in slots 462 to 465.
           "frozen_object_attributes" (463) and "saved_object_attributes" (1162) end alike but are
           different keys. */
        symbol *s_frozen;                                 /* 461 "frozen" */
        symbol *s_frozen_box_attributes;                  /* 462 "frozen_box_attributes" */
        symbol *s_frozen_object_attributes;               /* 463 "frozen_object_attributes" */
        symbol *s_frozen_pendingattrs;                    /* 464 "frozen_pendingattrs" */
        symbol *s_frozen_text;                            /* 465 "frozen_text" */
        symbol *s_fsaa;                                   /* 466 "fsaa" */
        symbol *s_fullname;                               /* 467 "fullname" */
        symbol *s_fullscreen;                             /* 468 "fullscreen" */
        symbol *s_funall;                                 /* 469 "funall" */
        symbol *s_function;                               /* 470 "function" */
        /* The prefix "g_" is part of these three texts. They stand before "gb" because the
           underscore sorts ahead of the letters. */
        symbol *s_g_inout_binlet;                         /* 471 "g_inout_binlet" */
        symbol *s_g_qor_newest;                           /* 472 "g_qor_newest" */
        symbol *s_g_qor_newest_box;                       /* 473 "g_qor_newest_box" */
        symbol *s_gb;                                     /* 474 "gb" */
        /* Out of alphabetical place, between "gb" and "get". It holds slot 475 and must keep it,
           since the names after it are counted from here. */
        symbol *s_treskframe;                             /* 475 "treskframe" */
        symbol *s_get;                                    /* 476 "get" */
        symbol *s_get_brz_ob;                             /* 477 "get_brz_ob" */
        symbol *s_getargumentlabel;                       /* 478 "getargumentlabel" */
        symbol *s_getassoc;                               /* 479 "getassoc" */
        symbol *s_getatoms;                               /* 480 "getatoms" */
        symbol *s_getattrtext;                            /* 481 "getattrtext" */
        symbol *s_getbounds;                              /* 482 "getbounds" */
        symbol *s_getboxlayer;                            /* 483 "getboxlayer" */
        symbol *s_getcaptioninfo;                         /* 484 "getcaptioninfo" */
        symbol *s_getcellcolor;                           /* 485 "getcellcolor" */
        symbol *s_getcelldescription;                     /* 486 "getcelldescription" */
        symbol *s_getcelleditable;                        /* 487 "getcelleditable" */
        symbol *s_getcellfiletypes;                       /* 488 "getcellfiletypes" */
        symbol *s_getcellicon;                            /* 489 "getcellicon" */
        symbol *s_getcellindentlevel;                     /* 490 "getcellindentlevel" */
        symbol *s_getcellmenu;                            /* 491 "getcellmenu" */
        symbol *s_getcelltext;                            /* 492 "getcelltext" */
        symbol *s_getcelltextlength;                      /* 493 "getcelltextlength" */
        symbol *s_getcellunits;                           /* 494 "getcellunits" */
        symbol *s_getcellunitsyms;                        /* 495 "getcellunitsyms" */
        /* The setter "setcellvalue" is in slot 1208, and "setcellunits" (1207) goes with
           "getcellunits" (494). "getcelltext" (492) has no "setcelltext" in the table. */
        symbol *s_getcellvalue;                           /* 496 "getcellvalue" */
        symbol *s_getcolumnnames;                         /* 497 "getcolumnnames" */
        symbol *s_getcomparisonlabel;                     /* 498 "getcomparisonlabel" */
        symbol *s_getcomponent;                           /* 499 "getcomponent" */
        symbol *s_getcontainedcomponent;                  /* 500 "getcontainedcomponent" */
        symbol *s_getdata;                                /* 501 "getdata" */
        symbol *s_getdefaultfocuscomponent;               /* 502 "getdefaultfocuscomponent" */
        symbol *s_getdefext;                              /* 503 "getdefext" */
        symbol *s_getdeftype;                             /* 504 "getdeftype" */
        symbol *s_getdrawparams;                          /* 505 "getdrawparams" */
        symbol *s_getdst;                                 /* 506 "getdst" */
        symbol *s_getfieldlabel;                          /* 507 "getfieldlabel" */
        symbol *s_getfindtext;                            /* 508 "getfindtext" */
        symbol *s_getflags;                               /* 509 "getflags" */
        symbol *s_getfolderpath;                          /* 510 "getfolderpath" */
        symbol *s_getfonttarget;                          /* 511 "getfonttarget" */
        symbol *s_getfontview;                            /* 512 "getfontview" */
        symbol *s_getformat;                              /* 513 "getformat" */
        symbol *s_gethintdelay;                           /* 514 "gethintdelay" */
        symbol *s_getholder;                              /* 515 "getholder" */
        symbol *s_getimage;                               /* 516 "getimage" */
        symbol *s_getindex;                               /* 517 "getindex" */
        symbol *s_getinfo;                                /* 518 "getinfo" */
        symbol *s_getinports;                             /* 519 "getinports" */
        symbol *s_getinput;                               /* 520 "getinput" */
        symbol *s_getinputlist;                           /* 521 "getinputlist" */
        symbol *s_getioproc;                              /* 522 "getioproc" */
        symbol *s_getkeys;                                /* 523 "getkeys" */
        symbol *s_getlastinsertid;                        /* 524 "getlastinsertid" */
        symbol *s_getlayoutinfo;                          /* 525 "getlayoutinfo" */
        symbol *s_getlogical;                             /* 526 "getlogical" */
        symbol *s_getmatrix;                              /* 527 "getmatrix" */
        symbol *s_getmethod;                              /* 528 "getmethod" */
        symbol *s_getname;                                /* 529 "getname" */
        symbol *s_getnamed;                               /* 530 "getnamed" */
        symbol *s_getnamedbox;                            /* 531 "getnamedbox" */
        symbol *s_getnextrecord;                          /* 532 "getnextrecord" */
        symbol *s_getnthview;                             /* 533 "getnthview" */
        symbol *s_getobject;                              /* 534 "getobject" */
        symbol *s_getoffset;                              /* 535 "getoffset" */
        symbol *s_getoutports;                            /* 536 "getoutports" */
        symbol *s_getoutput;                              /* 537 "getoutput" */
        symbol *s_getoutputlist;                          /* 538 "getoutputlist" */
        symbol *s_getprobevalue;                          /* 539 "getprobevalue" */
        /* The next slot, "getptr_forview", is a separate text. The setter "setptr" is in slot
           1225. */
        symbol *s_getptr;                                 /* 540 "getptr" */
        symbol *s_getptr_forview;                         /* 541 "getptr_forview" */
        symbol *s_getquantifierlabel;                     /* 542 "getquantifierlabel" */
        symbol *s_getquery;                               /* 543 "getquery" */
        symbol *s_getquerydict;                           /* 544 "getquerydict" */
        symbol *s_getquerynames;                          /* 545 "getquerynames" */
        symbol *s_getquerytype;                           /* 546 "getquerytype" */
        /* "setrect" is in slot 1226, 679 slots on. For "getvalueof" (563) and "setvalueof" (1231)
           the distance is 668. There is no fixed step from a getter to its setter, so both must be
           named. */
        symbol *s_getrect;                                /* 547 "getrect" */
        symbol *s_getrowcolor;                            /* 548 "getrowcolor" */
        symbol *s_getrowobject;                           /* 549 "getrowobject" */
        symbol *s_getselected;                            /* 550 "getselected" */
        symbol *s_getsize;                                /* 551 "getsize" */
        symbol *s_getsort;                                /* 552 "getsort" */
        symbol *s_getspecial;                             /* 553 "getspecial" */
        symbol *s_getsrc;                                 /* 554 "getsrc" */
        symbol *s_getstackbase;                           /* 555 "getstackbase" */
        symbol *s_getsyswind;                             /* 556 "getsyswind" */
        symbol *s_gettextptr;                             /* 557 "gettextptr" */
        symbol *s_gettitle;                               /* 558 "gettitle" */
        symbol *s_gettype;                                /* 559 "gettype" */
        symbol *s_gettypelist;                            /* 560 "gettypelist" */
        symbol *s_getunitstext;                           /* 561 "getunitstext" */
        symbol *s_getunitsyms;                            /* 562 "getunitsyms" */
        symbol *s_getvalueof;                             /* 563 "getvalueof" */
        symbol *s_getvisiblecanvasrect;                   /* 564 "getvisiblecanvasrect" */
        symbol *s_getwind;                                /* 565 "getwind" */
        /* Last of the "get" run. "setwindowrect" is in slot 1233, and the text without a verb,
           "windowrect", is in slot 1437. */
        symbol *s_getwindowrect;                          /* 566 "getwindowrect" */
        /* Twelve texts that break the alphabetical order stand here, slots 567 to 578, between
           "getwindowrect" and "global". They are sorted among themselves. Looking for them under
           l, p, q or t in the rest of the list leads nowhere, except for "lines", which has a
           second slot there. */
        symbol *s_line_loop;                              /* 567 "line_loop" */
        symbol *s_line_strip;                             /* 568 "line_strip" */
        /* First slot with the text "lines". The second is s_lines2 in slot 781, in its
           alphabetical place, and both hold the same symbol. */
        symbol *s_lines;                                  /* 569 "lines" */
        symbol *s_points;                                 /* 570 "points" */
        symbol *s_polygon;                                /* 571 "polygon" */
        symbol *s_quad_grid;                              /* 572 "quad_grid" */
        symbol *s_quad_strip;                             /* 573 "quad_strip" */
        symbol *s_quads;                                  /* 574 "quads" */
        symbol *s_tri_fan;                                /* 575 "tri_fan" */
        symbol *s_tri_grid;                               /* 576 "tri_grid" */
        symbol *s_tri_strip;                              /* 577 "tri_strip" */
        symbol *s_triangles;                              /* 578 "triangles" */
        /* Alphabetical order resumes here after the run of twelve. The first of those began at
           byte 4536 (567 * 8), and this field begins at byte 4632 (579 * 8). */
        symbol *s_global;                                 /* 579 "global" */
        symbol *s_globalpatchername;                      /* 580 "globalpatchername" */
        symbol *s_go;                                     /* 581 "go" */
        symbol *s_grabfocus;                              /* 582 "grabfocus" */
        symbol *s_greaterthan;                            /* 583 "greaterthan" */
        symbol *s_green;                                  /* 584 "green" */
        symbol *s_grid;                                   /* 585 "grid" */
        symbol *s_gridonopen;                             /* 586 "gridonopen" */
        symbol *s_gridsize;                               /* 587 "gridsize" */
        /* "gridsnap" and "snaptogrid" (1256) are two symbols, and "gridsnaponopen" (589) is a
           third. "gridonopen" (586) lacks the word "snap" altogether. */
        symbol *s_gridsnap;                               /* 588 "gridsnap" */
        symbol *s_gridsnaponopen;                         /* 589 "gridsnaponopen" */
        symbol *s_group;                                  /* 590 "group" */
        symbol *s_grow;                                   /* 591 "grow" */
        symbol *s_growboth;                               /* 592 "growboth" */
        symbol *s_growy;                                  /* 593 "growy" */
        /* Texts with "has" have partners with "no" in other slots: hasclose with "noclose" (905),
           hasgrow with "nogrow" (910), hasmenu with "nomenu" (912), hasminimize with "nominimize"
           (913), haszoom with "nozoom" (927). The title pair is uneven: "hastitlebar" (603)
           against "notitle" (926). One is not the negated value of the other, just another symbol. */
        symbol *s_hasclose;                               /* 594 "hasclose" */
        symbol *s_hasdatatype;                            /* 595 "hasdatatype" */
        symbol *s_hasgrow;                                /* 596 "hasgrow" */
        symbol *s_hashorizscroll;                         /* 597 "hashorizscroll" */
        /* The three "hashtab_" texts fall among the "has" texts by spelling alone. They come after
           "hashorizscroll" and before "hasmenu". */
        symbol *s_hashtab_entry_free;                     /* 598 "hashtab_entry_free" */
        symbol *s_hashtab_entry_new;                      /* 599 "hashtab_entry_new" */
        symbol *s_hashtab_free;                           /* 600 "hashtab_free" */
        symbol *s_hasmenu;                                /* 601 "hasmenu" */
        symbol *s_hasminimize;                            /* 602 "hasminimize" */
        symbol *s_hastitlebar;                            /* 603 "hastitlebar" */
        symbol *s_hasvertscroll;                          /* 604 "hasvertscroll" */
        symbol *s_haszoom;                                /* 605 "haszoom" */
        symbol *s_head;                                   /* 606 "head" */
        symbol *s_height;                                 /* 607 "height" */
        symbol *s_help;                                   /* 608 "help" */
        symbol *s_helpfile;                               /* 609 "helpfile" */
        symbol *s_helpmenu;                               /* 610 "helpmenu" */
        symbol *s_helpname;                               /* 611 "helpname" */
        /* Visibility words exist in many spellings: "hidden" here, "hide" in 614, "invis" in 680,
           "invisible" in 682, "vis" in 1418 and "visible" in 1420. None compares equal to another,
           so sender and receiver have to agree on the spelling. */
        symbol *s_hidden;                                 /* 612 "hidden" */
        symbol *s_hiddenconnect;                          /* 613 "hiddenconnect" */
        symbol *s_hide;                                   /* 614 "hide" */
        symbol *s_hideablechanged;                        /* 615 "hideablechanged" */
        symbol *s_hidecaption;                            /* 616 "hidecaption" */
        symbol *s_hidewindow;                             /* 617 "hidewindow" */
        symbol *s_hint;                                   /* 618 "hint" */
        symbol *s_hint_disabled;                          /* 619 "hint_disabled" */
        symbol *s_hinttrack;                              /* 620 "hinttrack" */
        symbol *s_history;                                /* 621 "history" */
        symbol *s_history_entry;                          /* 622 "history_entry" */
        symbol *s_hittest;                                /* 623 "hittest" */
        symbol *s_holderoptions;                          /* 624 "holderoptions" */
        symbol *s_hz;                                     /* 625 "hz" */
        symbol *s_icon;                                   /* 626 "icon" */
        symbol *s_id;                                     /* 627 "id" */
        symbol *s_identifier;                             /* 628 "identifier" */
        symbol *s_ignoreclick;                            /* 629 "ignoreclick" */
        symbol *s_image;                                  /* 630 "image" */
        symbol *s_imagefile;                              /* 631 "imagefile" */
        /* Spelled with an "i", which is not a slip for "embed": that text has its own slot, 347.
           "unimbed" in slot 1370 follows the spelling used here. */
        symbol *s_imbed;                                  /* 632 "imbed" */
        symbol *s_imprint;                                /* 633 "imprint" */
        symbol *s_includebg;                              /* 634 "includebg" */
        symbol *s_index;                                  /* 635 "index" */
        symbol *s_info;                                   /* 636 "info" */
        symbol *s_init;                                   /* 637 "init" */
        /* The counterparts "outlet" and "outletnum" are in slots 979 and 980. "inletoutlet" (641)
           is one text of its own and matches neither "inlet" nor "outlet". */
        symbol *s_inlet;                                  /* 638 "inlet" */
        symbol *s_inletinfo;                              /* 639 "inletinfo" */
        symbol *s_inletnum;                               /* 640 "inletnum" */
        symbol *s_inletoutlet;                            /* 641 "inletoutlet" */
        symbol *s_inletscaleratio;                        /* 642 "inletscaleratio" */
        symbol *s_inputcount;                             /* 643 "inputcount" */
        /* First slot with the text "insert". */
        symbol *s_insert;                                 /* 644 "insert" */
        symbol *s_insertboxtext;                          /* 645 "insertboxtext" */
        /* The text "insert" again, now after "insertboxtext" and so not beside its first slot,
           644. The 2 is there because two fields of one struct cannot share a name. The pointer is
           the same as in slot 644. */
        symbol *s_insert2;                                /* 646 "insert" */
        symbol *s_insertpatcher;                          /* 647 "insertpatcher" */
        symbol *s_insertsegment;                          /* 648 "insertsegment" */
        symbol *s_insetchanged;                           /* 649 "insetchanged" */
        symbol *s_insp;                                   /* 650 "insp" */
        /* "inspectee", "inspectees" and "inspector" follow each other and differ in their last
           letters. The compiler cannot tell a wrong choice, as the three have the same type. */
        symbol *s_inspectee;                              /* 651 "inspectee" */
        symbol *s_inspectees;                             /* 652 "inspectees" */
        symbol *s_inspector;                              /* 653 "inspector" */
        /* Ten texts with the prefix "inspector_" fill slots 654 to 663. "inspectorchange" after
           them has no underscore and does not belong to the prefix group. */
        symbol *s_inspector_clueclass;                    /* 654 "inspector_clueclass" */
        symbol *s_inspector_color;                        /* 655 "inspector_color" */
        symbol *s_inspector_customize;                    /* 656 "inspector_customize" */
        symbol *s_inspector_editor;                       /* 657 "inspector_editor" */
        symbol *s_inspector_fontattr;                     /* 658 "inspector_fontattr" */
        symbol *s_inspector_rect;                         /* 659 "inspector_rect" */
        symbol *s_inspector_tab;                          /* 660 "inspector_tab" */
        symbol *s_inspector_tabheight;                    /* 661 "inspector_tabheight" */
        symbol *s_inspector_title;                        /* 662 "inspector_title" */
        symbol *s_inspector_toolbarid;                    /* 663 "inspector_toolbarid" */
        symbol *s_inspectorchange;                        /* 664 "inspectorchange" */
        symbol *s_instance_attributes;                    /* 665 "instance_attributes" */
        symbol *s_instanceattr;                           /* 666 "instanceattr" */
        /* The text "int", a reserved word in C. Sized forms are separate symbols, so code that
           accepts "int" and "int32" has to test for both. */
        symbol *s_int;                                    /* 667 "int" */
        /* The sized texts are sorted as text and not by width: "int16", "int24", "int32", then
           "int8" in slot 671. Counting upward from here therefore does not give increasing sizes. */
        symbol *s_int16;                                  /* 668 "int16" */
        symbol *s_int24;                                  /* 669 "int24" */
        symbol *s_int32;                                  /* 670 "int32" */
        symbol *s_int8;                                   /* 671 "int8" */
        symbol *s_interface;                              /* 672 "interface" */
        symbol *s_interp;                                 /* 673 "interp" */
        symbol *s_interp_arg;                             /* 674 "interp_arg" */
        symbol *s_interval;                               /* 675 "interval" */
        /* The longer texts "invalidateallboxlayers", "invalidateboxlayer" and "invalidatetoolbar"
           are distinct from this one and from one another. */
        symbol *s_invalidate;                             /* 676 "invalidate" */
        symbol *s_invalidateallboxlayers;                 /* 677 "invalidateallboxlayers" */
        symbol *s_invalidateboxlayer;                     /* 678 "invalidateboxlayer" */
        symbol *s_invalidatetoolbar;                      /* 679 "invalidatetoolbar" */
        symbol *s_invis;                                  /* 680 "invis" */
        symbol *s_invisaction;                            /* 681 "invisaction" */
        symbol *s_invisible;                              /* 682 "invisible" */
        symbol *s_invlabel;                               /* 683 "invlabel" */
        symbol *s_invmsg;                                 /* 684 "invmsg" */
        symbol *s_ioname;                                 /* 685 "ioname" */
        symbol *s_ioproc;                                 /* 686 "ioproc" */
        symbol *s_is;                                     /* 687 "is" */
        symbol *s_iscolumnvisible;                        /* 688 "iscolumnvisible" */
        symbol *s_isfile;                                 /* 689 "isfile" */
        symbol *s_isfirstin;                              /* 690 "isfirstin" */
        symbol *s_isfolder;                               /* 691 "isfolder" */
        /* The text has hyphens where the field has underscores. Looking the symbol up by the
           spelling of the field, "iso_8859_1", would give a different symbol. The other such names
           are s_ms_ansi, s_us_ascii and the four s_utf_ fields. */
        symbol *s_iso_8859_1;                             /* 692 "iso-8859-1" */
        symbol *s_isproto;                                /* 693 "isproto" */
        symbol *s_isselectedqueryremovable;               /* 694 "isselectedqueryremovable" */
        symbol *s_isselectionvalid;                       /* 695 "isselectionvalid" */
        symbol *s_issystemquery;                          /* 696 "issystemquery" */
        symbol *s_italic;                                 /* 697 "italic" */
        symbol *s_items;                                  /* 698 "items" */
        symbol *s_iterate;                                /* 699 "iterate" */
        symbol *s_javascript;                             /* 700 "javascript" */
        /* "bogus" (101), "jbogus" and "juibogus" (728) are three separate symbols. The letters in
           front are part of the text. */
        symbol *s_jbogus;                                 /* 701 "jbogus" */
        /* A leading "j" makes another symbol: "jbox" is not "box" (108), "jpatcher" (717) is not
           "patcher" (1010), "jpatchline" (722) is not "patchline" (1025) and "jsave" (724) is not
           "save" (1158). */
        symbol *s_jbox;                                   /* 702 "jbox" */
        symbol *s_jbox_bytecount;                         /* 703 "jbox_bytecount" */
        symbol *s_jbox_instances;                         /* 704 "jbox_instances" */
        symbol *s_jboxattr;                               /* 705 "jboxattr" */
        symbol *s_jdrag;                                  /* 706 "jdrag" */
        symbol *s_jed;                                    /* 707 "jed" */
        symbol *s_jgraphics;                              /* 708 "jgraphics" */
        /* Eight texts with the prefix "brz_" stand among the "j" names, in slots 709 to 716. They
           stay here because their numbers are fixed. The first of them begins at byte 5672 of the
           table (709 * 8). */
        symbol *s_brz_attr_offset;                        /* 709 "brz_attr_offset" */
        symbol *s_brz_attr_offset_array;                  /* 710 "brz_attr_offset_array" */
        symbol *s_brz_attribute;                          /* 711 "brz_attribute" */
        symbol *s_brz_gl_texture;                         /* 712 "brz_gl_texture" */
        symbol *s_brz_linklist;                           /* 713 "brz_linklist" */
        /* Not the same as "matrix" (808) or "class_brz_matrix" (173). The three differ in their
           prefixes, which count as text. */
        symbol *s_brz_matrix;                             /* 714 "brz_matrix" */
        symbol *s_brz_mop;                                /* 715 "brz_mop" */
        symbol *s_brz_namespace;                          /* 716 "brz_namespace" */
        /* The "j" names go on from here after the eight "brz_" entries. */
        symbol *s_jpatcher;                               /* 717 "jpatcher" */
        symbol *s_jpatcher_bytecount;                     /* 718 "jpatcher_bytecount" */
        symbol *s_jpatcher_instances;                     /* 719 "jpatcher_instances" */
        symbol *s_jpatchercontroller;                     /* 720 "jpatchercontroller" */
        symbol *s_jpatcherholder;                         /* 721 "jpatcherholder" */
        symbol *s_jpatchline;                             /* 722 "jpatchline" */
        symbol *s_jpg;                                    /* 723 "jpg" */
        symbol *s_jsave;                                  /* 724 "jsave" */
        /* In capitals, unlike its neighbours "jsonreader" and "jsonwriter". Symbols keep the case
           of their text, so "json" in small letters would be another symbol, and the table has
           none. */
        symbol *s_JSON;                                   /* 725 "JSON" */
        symbol *s_jsonreader;                             /* 726 "jsonreader" */
        symbol *s_jsonwriter;                             /* 727 "jsonwriter" */
        symbol *s_juibogus;                               /* 728 "juibogus" */
        symbol *s_juiobject;                              /* 729 "juiobject" */
        symbol *s_jundo_command;                          /* 730 "jundo_command" */
        symbol *s_jundo_commandgroup;                     /* 731 "jundo_commandgroup" */
        symbol *s_jweb_history;                           /* 732 "jweb_history" */
        symbol *s_jwind;                                  /* 733 "jwind" */
        symbol *s_kb;                                     /* 734 "kb" */
        /* The bare word "key". The 23 fields that follow, slots 736 to 758, have the prefix "key_"
           and name single keys. */
        symbol *s_key;                                    /* 735 "key" */
        symbol *s_key_backslash;                          /* 736 "key_backslash" */
        symbol *s_key_backspace;                          /* 737 "key_backspace" */
        /* A symbol for a key and not for an action: "clear" is in slot 177. "key_delete" in the
           next slot is likewise not "delete". */
        symbol *s_key_clear;                              /* 738 "key_clear" */
        symbol *s_key_delete;                             /* 739 "key_delete" */
        symbol *s_key_downarrow;                          /* 740 "key_downarrow" */
        symbol *s_key_end;                                /* 741 "key_end" */
        /* "key_enter" and "key_return" (752) are two texts, so code that treats the two keys alike
           has to compare with both. */
        symbol *s_key_enter;                              /* 742 "key_enter" */
        /* The spelling is short, "esc", and "key_helpkey" (745) repeats the word "key". The names
           copy the texts exactly, so an expected longer or shorter form will not be found. */
        symbol *s_key_esc;                                /* 743 "key_esc" */
        symbol *s_key_grave;                              /* 744 "key_grave" */
        symbol *s_key_helpkey;                            /* 745 "key_helpkey" */
        symbol *s_key_home;                               /* 746 "key_home" */
        symbol *s_key_insert;                             /* 747 "key_insert" */
        symbol *s_key_leftarrow;                          /* 748 "key_leftarrow" */
        symbol *s_key_optionspace;                        /* 749 "key_optionspace" */
        symbol *s_key_pagedown;                           /* 750 "key_pagedown" */
        symbol *s_key_pageup;                             /* 751 "key_pageup" */
        symbol *s_key_return;                             /* 752 "key_return" */
        symbol *s_key_rightarrow;                         /* 753 "key_rightarrow" */
        symbol *s_key_spacebar;                           /* 754 "key_spacebar" */
        symbol *s_key_tab;                                /* 755 "key_tab" */
        symbol *s_key_tilde;                              /* 756 "key_tilde" */
        symbol *s_key_uparrow;                            /* 757 "key_uparrow" */
        symbol *s_key_vertbar;                            /* 758 "key_vertbar" */
        symbol *s_keyaction;                              /* 759 "keyaction" */
        symbol *s_keyfilter;                              /* 760 "keyfilter" */
        symbol *s_keyfocuschanged;                        /* 761 "keyfocuschanged" */
        symbol *s_keymessage;                             /* 762 "keymessage" */
        symbol *s_kind;                                   /* 763 "kind" */
        symbol *s_kindenum;                               /* 764 "kindenum" */
        symbol *s_kindis;                                 /* 765 "kindis" */
        symbol *s_kindmenu;                               /* 766 "kindmenu" */
        symbol *s_label;                                  /* 767 "label" */
        symbol *s_labels;                                 /* 768 "labels" */
        symbol *s_last;                                   /* 769 "last" */
        /* "last_access" has an underscore, while "lastmessage", "lastmodified" and "lastobject"
           after it have none. */
        symbol *s_last_access;                            /* 770 "last_access" */
        symbol *s_lastmessage;                            /* 771 "lastmessage" */
        symbol *s_lastmodified;                           /* 772 "lastmodified" */
        symbol *s_lastobject;                             /* 773 "lastobject" */
        symbol *s_latency;                                /* 774 "latency" */
        /* Comparison words in the table are "lessthan" here, "greaterthan" in 583 and "equalto" in
           368. They are the words and not the signs, which have no slots. */
        symbol *s_lessthan;                               /* 775 "lessthan" */
        symbol *s_linear;                                 /* 776 "linear" */
        symbol *s_linechanged;                            /* 777 "linechanged" */
        symbol *s_linecontextmenu;                        /* 778 "linecontextmenu" */
        symbol *s_linecount;                              /* 779 "linecount" */
        symbol *s_linenotify;                             /* 780 "linenotify" */
        /* The second slot of "lines", in its alphabetical place. It holds the same pointer as
           s_lines in slot 569, so either field may be used in a comparison. Both slots are needed
           to keep the numbers after them. */
        symbol *s_lines2;                                 /* 781 "lines" */
        symbol *s_lineup;                                 /* 782 "lineup" */
        /* "list" itself. "listwindow", "listfiles" and "listboxprototype" merely begin with it. */
        symbol *s_list;                                   /* 783 "list" */
        symbol *s_list_rowcomponent;                      /* 784 "list_rowcomponent" */
        symbol *s_list_setvalue;                          /* 785 "list_setvalue" */
        symbol *s_listboxprototype;                       /* 786 "listboxprototype" */
        symbol *s_listfiles;                              /* 787 "listfiles" */
        symbol *s_listwindow;                             /* 788 "listwindow" */
        symbol *s_loadbang;                               /* 789 "loadbang" */
        symbol *s_local;                                  /* 790 "local" */
        /* "lock" and "locked" are two symbols. "lockeddragscroll" and "lockedpatchercontextmenu"
           are written without an underscore, unlike "locked_iocolor". */
        symbol *s_lock;                                   /* 791 "lock" */
        symbol *s_locked;                                 /* 792 "locked" */
        symbol *s_locked_iocolor;                         /* 793 "locked_iocolor" */
        symbol *s_lockeddragscroll;                       /* 794 "lockeddragscroll" */
        symbol *s_lockedpatchercontextmenu;               /* 795 "lockedpatchercontextmenu" */
        symbol *s_log;                                    /* 796 "log" */
        /* Reserved in C and therefore in need of the prefix. It is a symbol apart from "int" in
           slot 667, even where the two words are taken to mean the same thing. */
        symbol *s_long;                                   /* 797 "long" */
        symbol *s_lookup;                                 /* 798 "lookup" */
        symbol *s_lookupcommand;                          /* 799 "lookupcommand" */
        symbol *s_loop;                                   /* 800 "loop" */
        symbol *s_macroman;                               /* 801 "macroman" */
        symbol *s_mainsearchentry;                        /* 802 "mainsearchentry" */
        symbol *s_makearray;                              /* 803 "makearray" */
        symbol *s_makeview;                               /* 804 "makeview" */
        symbol *s_margin;                                 /* 805 "margin" */
        symbol *s_matchdragrole;                          /* 806 "matchdragrole" */
        symbol *s_matchinspectees;                        /* 807 "matchinspectees" */
        /* "matrix_calc" and "matrixname" follow as other texts, and the forms with a "brz_" prefix
           are in slots 173 and 714. */
        symbol *s_matrix;                                 /* 808 "matrix" */
        symbol *s_matrix_calc;                            /* 809 "matrix_calc" */
        symbol *s_matrixctrl;                             /* 810 "matrixctrl" */
        symbol *s_matrixname;                             /* 811 "matrixname" */
        /* Five texts that begin with "qor" stand between "matrixname" and "maxdim", slots 812 to
           816. They are not sorted under "q". The run begins at byte 6496 (812 * 8). */
        symbol *s_qor;                                    /* 812 "qor" */
        symbol *s_qor_brz_classex;                        /* 813 "qor_brz_classex" */
        symbol *s_qorapplication;                         /* 814 "qorapplication" */
        symbol *s_qorclass;                               /* 815 "qorclass" */
        symbol *s_qordebug;                               /* 816 "qordebug" */
        symbol *s_maxdim;                                 /* 817 "maxdim" */
        symbol *s_maximize;                               /* 818 "maximize" */
        /* Again a "qor" text outside its alphabetical place, alone between "maximize" and
           "maxplanecount". The plain "message" is in slot 828. */
        symbol *s_qormessage;                             /* 819 "qormessage" */
        symbol *s_maxplanecount;                          /* 820 "maxplanecount" */
        /* The last text that begins with "qor", two slots after the one before. "window" without
           the prefix is in slot 1435. */
        symbol *s_qorwindow;                              /* 821 "qorwindow" */
        symbol *s_mb;                                     /* 822 "mb" */
        symbol *s_measuretext;                            /* 823 "measuretext" */
        symbol *s_menu;                                   /* 824 "menu" */
        symbol *s_menubar;                                /* 825 "menubar" */
        symbol *s_menus;                                  /* 826 "menus" */
        symbol *s_menus_runtime;                          /* 827 "menus_runtime" */
        /* "message" and "messages" are adjacent and differ in one letter. Other pairs of singular
           and plural in the table are box and boxes, command and commands, field and fields, menu
           and menus, tag and tags, type and types, unit and units. */
        symbol *s_message;                                /* 828 "message" */
        symbol *s_messages;                               /* 829 "messages" */
        symbol *s_metadata;                               /* 830 "metadata" */
        symbol *s_metadatalist;                           /* 831 "metadatalist" */
        symbol *s_metadatawindow;                         /* 832 "metadatawindow" */
        symbol *s_methodall;                              /* 833 "methodall" */
        symbol *s_methodindex;                            /* 834 "methodindex" */
        /* The plural has a slot, the singular "method" has none. "methodall" and "methodindex" are
           longer texts and no replacement for it. */
        symbol *s_methods;                                /* 835 "methods" */
        symbol *s_midpoints;                              /* 836 "midpoints" */
        symbol *s_min;                                    /* 837 "min" */
        symbol *s_mindim;                                 /* 838 "mindim" */
        symbol *s_minimize;                               /* 839 "minimize" */
        symbol *s_minplanecount;                          /* 840 "minplanecount" */
        /* The written-out word. The sign "-" is s_char_minus in slot 162. Taking one for the other
           compiles and simply fails to match. */
        symbol *s_minus;                                  /* 841 "minus" */
        symbol *s_mode;                                   /* 842 "mode" */
        symbol *s_modified;                               /* 843 "modified" */
        symbol *s_monitor;                                /* 844 "monitor" */
        symbol *s_months;                                 /* 845 "months" */
        /* First of eleven texts that begin with "mouse", slots 846 to 856. "mousedrag" and
           "mousedragdelta" are among those where one text is the beginning of another. */
        symbol *s_mousedoubleclick;                       /* 846 "mousedoubleclick" */
        symbol *s_mousedown;                              /* 847 "mousedown" */
        symbol *s_mousedownonchar;                        /* 848 "mousedownonchar" */
        symbol *s_mousedrag;                              /* 849 "mousedrag" */
        symbol *s_mousedragdelta;                         /* 850 "mousedragdelta" */
        symbol *s_mouseenter;                             /* 851 "mouseenter" */
        symbol *s_mouseleave;                             /* 852 "mouseleave" */
        symbol *s_mousemove;                              /* 853 "mousemove" */
        symbol *s_mousescale;                             /* 854 "mousescale" */
        symbol *s_mouseup;                                /* 855 "mouseup" */
        symbol *s_mousewheel;                             /* 856 "mousewheel" */
        symbol *s_move;                                   /* 857 "move" */
        symbol *s_moveboxes;                              /* 858 "moveboxes" */
        symbol *s_moved;                                  /* 859 "moved" */
        symbol *s_moveifoffdisplay;                       /* 860 "moveifoffdisplay" */
        symbol *s_movelines;                              /* 861 "movelines" */
        symbol *s_movesegment;                            /* 862 "movesegment" */
        symbol *s_moviedim;                               /* 863 "moviedim" */
        symbol *s_moviefile;                              /* 864 "moviefile" */
        symbol *s_ms;                                     /* 865 "ms" */
        /* The text is "ms-ansi" with a hyphen, and the field has an underscore in its place.
           Together with "macroman" (801), "iso-8859-1" (692), "us-ascii" (1391) and the "utf-"
           texts it is one of the character set names in the table. */
        symbol *s_ms_ansi;                                /* 866 "ms-ansi" */
        symbol *s_mulaw;                                  /* 867 "mulaw" */
        symbol *s_mult;                                   /* 868 "mult" */
        symbol *s_multiboxcontextmenu;                    /* 869 "multiboxcontextmenu" */
        symbol *s_multilinecontextmenu;                   /* 870 "multilinecontextmenu" */
        symbol *s_mute;                                   /* 871 "mute" */
        /* The bare word "name". Its compounds with an underscore follow in slots 873 to 878, while
           "filename" (390), "classname" (175) and "varname" (1410) are sorted by their first
           letters. */
        symbol *s_name;                                   /* 872 "name" */
        symbol *s_name_changed;                           /* 873 "name_changed" */
        symbol *s_name_rowcomponent;                      /* 874 "name_rowcomponent" */
        symbol *s_name_setvalue;                          /* 875 "name_setvalue" */
        symbol *s_name_textcolor;                         /* 876 "name_textcolor" */
        symbol *s_name_textstyle;                         /* 877 "name_textstyle" */
        symbol *s_name_width;                             /* 878 "name_width" */
        symbol *s_nameinspector;                          /* 879 "nameinspector" */
        symbol *s_nativewindow;                           /* 880 "nativewindow" */
        symbol *s_navkey;                                 /* 881 "navkey" */
        /* A C++ keyword, which the prefix makes usable as a field name. The longer texts after it,
           from "newcopy" to "newquery", are symbols of their own. */
        symbol *s_new;                                    /* 882 "new" */
        symbol *s_newcopy;                                /* 883 "newcopy" */
        symbol *s_newdefault;                             /* 884 "newdefault" */
        symbol *s_newex;                                  /* 885 "newex" */
        symbol *s_newfilebrowser;                         /* 886 "newfilebrowser" */
        symbol *s_newfolder;                              /* 887 "newfolder" */
        symbol *s_newlines;                               /* 888 "newlines" */
        /* "newobj", "newobject" and "newobjects" follow each other in slots 889 to 891, and
           "newex" is in 885. The short form is not an abbreviation that the table resolves: each
           text stands for itself. */
        symbol *s_newobj;                                 /* 889 "newobj" */
        symbol *s_newobject;                              /* 890 "newobject" */
        symbol *s_newobjects;                             /* 891 "newobjects" */
        symbol *s_newpatcherview;                         /* 892 "newpatcherview" */
        symbol *s_newpatchline;                           /* 893 "newpatchline" */
        symbol *s_newquery;                               /* 894 "newquery" */
        symbol *s_next;                                   /* 895 "next" */
        symbol *s_nextline;                               /* 896 "nextline" */
        symbol *s_nextobject;                             /* 897 "nextobject" */
        symbol *s_nextrecord;                             /* 898 "nextrecord" */
        symbol *s_nextview;                               /* 899 "nextview" */
        symbol *s_nfilters;                               /* 900 "nfilters" */
        /* Written with a capital N. A symbol keeps its case, so the text "no" in small letters
           does not match this entry, and the table has no slot for it. */
        symbol *s_No;                                     /* 901 "No" */
        symbol *s_noactivate;                             /* 902 "noactivate" */
        /* Texts with "no" in front begin here. They have no underscore after the prefix, so
           "nobox" is one word and not a negated form of the symbol "box" in slot 108. */
        symbol *s_nobox;                                  /* 903 "nobox" */
        symbol *s_noclipse;                               /* 904 "noclipse" */
        symbol *s_noclose;                                /* 905 "noclose" */
        symbol *s_noedit;                                 /* 906 "noedit" */
        symbol *s_noeval;                                 /* 907 "noeval" */
        symbol *s_nofloat;                                /* 908 "nofloat" */
        symbol *s_nofontpanel;                            /* 909 "nofontpanel" */
        symbol *s_nogrow;                                 /* 910 "nogrow" */
        symbol *s_nomad;                                  /* 911 "nomad" */
        symbol *s_nomenu;                                 /* 912 "nomenu" */
        symbol *s_nominimize;                             /* 913 "nominimize" */
        symbol *s_none;                                   /* 914 "none" */
        symbol *s_nonomad;                                /* 915 "nonomad" */
        symbol *s_normalheight;                           /* 916 "normalheight" */
        symbol *s_normalwidth;                            /* 917 "normalwidth" */
        symbol *s_noscroll;                               /* 918 "noscroll" */
        /* In C++ "not" is another spelling of the operator "!", so the bare word could not be a
           field name there. */
        symbol *s_not;                                    /* 919 "not" */
        symbol *s_notevalues;                             /* 920 "notevalues" */
        /* The field name is a description, since the text offers no letters to build one from. It
           stands between "notevalues" and "notify", not under "e", so it is easy to overlook when
           searching the list by eye. */
        symbol *s_empty;                                  /* 921 "" */
        symbol *s_notify;                                 /* 922 "notify" */
        symbol *s_notifyall;                              /* 923 "notifyall" */
        symbol *s_notifyall_delete;                       /* 924 "notifyall_delete" */
        symbol *s_notifyall_new;                          /* 925 "notifyall_new" */
        symbol *s_notitle;                                /* 926 "notitle" */
        symbol *s_nozoom;                                 /* 927 "nozoom" */
        symbol *s_nth;                                    /* 928 "nth" */
        /* The symbol for the word "number". The field called just number, without "s_", is the
           integer in slot 0. Writing table->number for table->s_number gives the value 500 instead
           of a symbol. */
        symbol *s_number;                                 /* 929 "number" */
        symbol *s_number_paint;                           /* 930 "number_paint" */
        symbol *s_number_rowcomponent;                    /* 931 "number_rowcomponent" */
        symbol *s_number_setvalue;                        /* 932 "number_setvalue" */
        symbol *s_numfields;                              /* 933 "numfields" */
        symbol *s_nummidpoints;                           /* 934 "nummidpoints" */
        symbol *s_numrecords;                             /* 935 "numrecords" */
        symbol *s_numresults;                             /* 936 "numresults" */
        symbol *s_numrowschanged;                         /* 937 "numrowschanged" */
        symbol *s_numtabs;                                /* 938 "numtabs" */
        symbol *s_numviews;                               /* 939 "numviews" */
        symbol *s_numwindowviews;                         /* 940 "numwindowviews" */
        symbol *s_ob_sym;                                 /* 941 "ob_sym" */
        symbol *s_obex_container;                         /* 942 "obex_container" */
        symbol *s_objargs;                                /* 943 "objargs" */
        symbol *s_object;                                 /* 944 "object" */
        symbol *s_object_id;                              /* 945 "object_id" */
        symbol *s_objectcount;                            /* 946 "objectcount" */
        symbol *s_objectfilename;                         /* 947 "objectfilename" */
        symbol *s_objectlist;                             /* 948 "objectlist" */
        symbol *s_objectpalette;                          /* 949 "objectpalette" */
        symbol *s_objectview_doubleclick;                 /* 950 "objectview_doubleclick" */
        symbol *s_objectview_selected;                    /* 951 "objectview_selected" */
        /* The 2 is in the middle of the text and part of it. It has nothing to do with the suffix
           that marks a repeated text. */
        symbol *s_objptr2index;                           /* 952 "objptr2index" */
        symbol *s_objtype;                                /* 953 "objtype" */
        symbol *s_obtrusiveerror;                         /* 954 "obtrusiveerror" */
        symbol *s_offset;                                 /* 955 "offset" */
        symbol *s_offset_rowcomponent;                    /* 956 "offset_rowcomponent" */
        symbol *s_offset_setvalue;                        /* 957 "offset_setvalue" */
        symbol *s_offsetfrom;                             /* 958 "offsetfrom" */
        symbol *s_offsetmidpoints;                        /* 959 "offsetmidpoints" */
        symbol *s_okclose;                                /* 960 "okclose" */
        symbol *s_oksize;                                 /* 961 "oksize" */
        symbol *s_one;                                    /* 962 "one" */
        symbol *s_onoff;                                  /* 963 "onoff" */
        symbol *s_opaque;                                 /* 964 "opaque" */
        symbol *s_open;                                   /* 965 "open" */
        symbol *s_openassoc;                              /* 966 "openassoc" */
        symbol *s_openfile;                               /* 967 "openfile" */
        symbol *s_openinpresentation;                     /* 968 "openinpresentation" */
        symbol *s_openquery;                              /* 969 "openquery" */
        symbol *s_openrect;                               /* 970 "openrect" */
        symbol *s_openweb;                                /* 971 "openweb" */
        symbol *s_optional;                               /* 972 "optional" */
        symbol *s_optionsdirty;                           /* 973 "optionsdirty" */
        /* "order" and "order_by" are two symbols, followed by "orderbefore" and "orderfront",
           which are written without an underscore. */
        symbol *s_order;                                  /* 974 "order" */
        symbol *s_order_by;                               /* 975 "order_by" */
        symbol *s_orderbefore;                            /* 976 "orderbefore" */
        symbol *s_orderfront;                             /* 977 "orderfront" */
        symbol *s_orientation;                            /* 978 "orientation" */
        /* "inlet" is in slot 638. The distance from "inlet" to "outlet" is 341 slots and from
           "inletnum" (640) to "outletnum" (980) it is 340, so one cannot be computed from the
           other. */
        symbol *s_outlet;                                 /* 979 "outlet" */
        symbol *s_outletnum;                              /* 980 "outletnum" */
        symbol *s_outline;                                /* 981 "outline" */
        /* Not a short form that equals "outputmode": that text is a separate symbol in slot 986. */
        symbol *s_outmode;                                /* 982 "outmode" */
        symbol *s_output;                                 /* 983 "output" */
        symbol *s_outputcount;                            /* 984 "outputcount" */
        symbol *s_outputmatrix;                           /* 985 "outputmatrix" */
        symbol *s_outputmode;                             /* 986 "outputmode" */
        symbol *s_overdrive;                              /* 987 "overdrive" */
        symbol *s_owner;                                  /* 988 "owner" */
        symbol *s_ownervis;                               /* 989 "ownervis" */
        symbol *s_p;                                      /* 990 "p" */
        symbol *s_paint;                                  /* 991 "paint" */
        symbol *s_paintsbackground;                       /* 992 "paintsbackground" */
        symbol *s_palette_action;                         /* 993 "palette_action" */
        symbol *s_palette_caption;                        /* 994 "palette_caption" */
        symbol *s_palette_category;                       /* 995 "palette_category" */
        symbol *s_palette_numerical_order;                /* 996 "palette_numerical_order" */
        symbol *s_palette_order;                          /* 997 "palette_order" */
        symbol *s_palette_protocount;                     /* 998 "palette_protocount" */
        symbol *s_palette_tab_action;                     /* 999 "palette_tab_action" */
        /* A handy mark for checking the layout by hand: slot 1000 begins at byte 8000, and both
           &table->s_parameter_enable and &table->slot[1000] lie there. */
        symbol *s_parameter_enable;                       /* 1000 "parameter_enable" */
        symbol *s_parent;                                 /* 1001 "parent" */
        symbol *s_parentclass;                            /* 1002 "parentclass" */
        symbol *s_parentpatcher;                          /* 1003 "parentpatcher" */
        symbol *s_parse;                                  /* 1004 "parse" */
        symbol *s_parsefile;                              /* 1005 "parsefile" */
        symbol *s_paste;                                  /* 1006 "paste" */
        symbol *s_pastefileintoobject;                    /* 1007 "pastefileintoobject" */
        symbol *s_pastefrom;                              /* 1008 "pastefrom" */
        symbol *s_pastereplace;                           /* 1009 "pastereplace" */
        /* The entry used in the example at the top. _sym_patcher and COMMON_SYMBOL(1010) read the
           same eight bytes, which begin at byte 8080 (1010 * 8). */
        symbol *s_patcher;                                /* 1010 "patcher" */
        symbol *s_patchercomponent;                       /* 1011 "patchercomponent" */
        symbol *s_patchercontextmenu;                     /* 1012 "patchercontextmenu" */
        symbol *s_patchereditor;                          /* 1013 "patchereditor" */
        symbol *s_patchername;                            /* 1014 "patchername" */
        symbol *s_patchernotify;                          /* 1015 "patchernotify" */
        symbol *s_patcherview;                            /* 1016 "patcherview" */
        /* Texts beginning "patcherview_" fill slots 1017 to 1021. Two of them, "patcherview_invis"
           and "patcherview_vis", use the short words and not "invisible" and "visible". */
        symbol *s_patcherview_instances;                  /* 1017 "patcherview_instances" */
        symbol *s_patcherview_invis;                      /* 1018 "patcherview_invis" */
        symbol *s_patcherview_notify_locked;              /* 1019 "patcherview_notify_locked" */
        symbol *s_patcherview_notify_presentation;        /* 1020 "patcherview_notify_presentation" */
        symbol *s_patcherview_vis;                        /* 1021 "patcherview_vis" */
        /* Position, rect and size exist once with "patching_" here and once with "presentation_"
           in slots 1052 to 1054. "presentation_linecount" (1051) has no "patching_" partner,
           though "linecount" alone is in slot 779. */
        symbol *s_patching_position;                      /* 1022 "patching_position" */
        symbol *s_patching_rect;                          /* 1023 "patching_rect" */
        symbol *s_patching_size;                          /* 1024 "patching_size" */
        symbol *s_patchline;                              /* 1025 "patchline" */
        symbol *s_path;                                   /* 1026 "path" */
        symbol *s_pattrstorage;                           /* 1027 "pattrstorage" */
        symbol *s_pclose;                                 /* 1028 "pclose" */
        symbol *s_pending;                                /* 1029 "pending" */
        symbol *s_pic;                                    /* 1030 "pic" */
        symbol *s_pictctrl;                               /* 1031 "pictctrl" */
        symbol *s_plane;                                  /* 1032 "plane" */
        symbol *s_planecount;                             /* 1033 "planecount" */
        symbol *s_planelink;                              /* 1034 "planelink" */
        symbol *s_plugconfig;                             /* 1035 "plugconfig" */
        /* The word and not the sign "+", for which the table has no slot. "minus" in 841 has a
           sign beside it, in slot 162, but "plus" has none. */
        symbol *s_plus;                                   /* 1036 "plus" */
        symbol *s_png;                                    /* 1037 "png" */
        symbol *s_pointer;                                /* 1038 "pointer" */
        symbol *s_popupmenu;                              /* 1039 "popupmenu" */
        symbol *s_portenable;                             /* 1040 "portenable" */
        symbol *s_position;                               /* 1041 "position" */
        symbol *s_postname;                               /* 1042 "postname" */
        /* "#" cannot appear in an identifier, so it is written "pound_" and sorted under that
           word. The letter after it is a capital in the text as well. The five texts of this kind
           are in slots 1043 to 1047. */
        symbol *s_pound_B;                                /* 1043 "#B" */
        symbol *s_pound_D;                                /* 1044 "#D" */
        symbol *s_pound_N;                                /* 1045 "#N" */
        symbol *s_pound_P;                                /* 1046 "#P" */
        symbol *s_pound_X;                                /* 1047 "#X" */
        symbol *s_preferences;                            /* 1048 "preferences" */
        symbol *s_preload;                                /* 1049 "preload" */
        symbol *s_presentation;                           /* 1050 "presentation" */
        symbol *s_presentation_linecount;                 /* 1051 "presentation_linecount" */
        symbol *s_presentation_position;                  /* 1052 "presentation_position" */
        symbol *s_presentation_rect;                      /* 1053 "presentation_rect" */
        symbol *s_presentation_size;                      /* 1054 "presentation_size" */
        /* Three texts share this word: "_preset" in slot 1, "preset" here and "vpreset" in slot
           1424. "preset_data" in the next slot is a fourth symbol. */
        symbol *s_preset;                                 /* 1055 "preset" */
        symbol *s_preset_data;                            /* 1056 "preset_data" */
        symbol *s_preview;                                /* 1057 "preview" */
        symbol *s_preview_image;                          /* 1058 "preview_image" */
        symbol *s_previewheight;                          /* 1059 "previewheight" */
        symbol *s_previewimagedata;                       /* 1060 "previewimagedata" */
        symbol *s_prevobject;                             /* 1061 "prevobject" */
        symbol *s_print;                                  /* 1062 "print" */
        symbol *s_priority;                               /* 1063 "priority" */
        symbol *s_prototype;                              /* 1064 "prototype" */
        symbol *s_prototype_binbuf;                       /* 1065 "prototype_binbuf" */
        symbol *s_prototypename;                          /* 1066 "prototypename" */
        symbol *s_psave;                                  /* 1067 "psave" */
        symbol *s_pulsate;                                /* 1068 "pulsate" */
        symbol *s_pupdate;                                /* 1069 "pupdate" */
        symbol *s_quantifier;                             /* 1070 "quantifier" */
        symbol *s_quantifier_exists;                      /* 1071 "quantifier_exists" */
        symbol *s_quantifiers;                            /* 1072 "quantifiers" */
        symbol *s_quantize;                               /* 1073 "quantize" */
        symbol *s_queries;                                /* 1074 "queries" */
        symbol *s_query;                                  /* 1075 "query" */
        symbol *s_query_selected;                         /* 1076 "query_selected" */
        symbol *s_querycontroller;                        /* 1077 "querycontroller" */
        symbol *s_queryid;                                /* 1078 "queryid" */
        symbol *s_querylist;                              /* 1079 "querylist" */
        symbol *s_queryname;                              /* 1080 "queryname" */
        symbol *s_querypreview;                           /* 1081 "querypreview" */
        symbol *s_querysearch;                            /* 1082 "querysearch" */
        symbol *s_quickmap;                               /* 1083 "quickmap" */
        symbol *s_quit;                                   /* 1084 "quit" */
        symbol *s_quitting;                               /* 1085 "quitting" */
        symbol *s_radial;                                 /* 1086 "radial" */
        symbol *s_range;                                  /* 1087 "range" */
        symbol *s_rawfind;                                /* 1088 "rawfind" */
        symbol *s_rawwindsave;                            /* 1089 "rawwindsave" */
        symbol *s_rawwindsaveas;                          /* 1090 "rawwindsaveas" */
        symbol *s_read;                                   /* 1091 "read" */
        symbol *s_readonly;                               /* 1092 "readonly" */
        symbol *s_realclass;                              /* 1093 "realclass" */
        symbol *s_rebuilding;                             /* 1094 "rebuilding" */
        symbol *s_recordbyindex;                          /* 1095 "recordbyindex" */
        symbol *s_recreate_invis;                         /* 1096 "recreate_invis" */
        symbol *s_recreate_vis;                           /* 1097 "recreate_vis" */
        /* "rect", "rectangle" and "rectangular" come one after the other. They are different
           symbols, and a key saved under one is not found under another. */
        symbol *s_rect;                                   /* 1098 "rect" */
        symbol *s_rectangle;                              /* 1099 "rectangle" */
        symbol *s_rectangular;                            /* 1100 "rectangular" */
        symbol *s_red;                                    /* 1101 "red" */
        symbol *s_redostack;                              /* 1102 "redostack" */
        symbol *s_redraw;                                 /* 1103 "redraw" */
        symbol *s_redrawcontents;                         /* 1104 "redrawcontents" */
        symbol *s_reference;                              /* 1105 "reference" */
        symbol *s_reffile;                                /* 1106 "reffile" */
        symbol *s_refinequery;                            /* 1107 "refinequery" */
        symbol *s_refresh;                                /* 1108 "refresh" */
        /* A keyword in C, so the bare word could not be used for a field. */
        symbol *s_register;                               /* 1109 "register" */
        symbol *s_remove;                                 /* 1110 "remove" */
        symbol *s_removeattr;                             /* 1111 "removeattr" */
        symbol *s_removeattr_enable;                      /* 1112 "removeattr_enable" */
        symbol *s_removeboxlayer;                         /* 1113 "removeboxlayer" */
        symbol *s_removeclient;                           /* 1114 "removeclient" */
        symbol *s_removefrompresentation;                 /* 1115 "removefrompresentation" */
        symbol *s_removelines;                            /* 1116 "removelines" */
        symbol *s_removeobjects;                          /* 1117 "removeobjects" */
        symbol *s_removesegment;                          /* 1118 "removesegment" */
        symbol *s_removeslot;                             /* 1119 "removeslot" */
        symbol *s_removewiretap;                          /* 1120 "removewiretap" */
        symbol *s_rename;                                 /* 1121 "rename" */
        symbol *s_renumberslot;                           /* 1122 "renumberslot" */
        symbol *s_replace;                                /* 1123 "replace" */
        symbol *s_replaced_args;                          /* 1124 "replaced_args" */
        symbol *s_reschedule;                             /* 1125 "reschedule" */
        symbol *s_reset;                                  /* 1126 "reset" */
        symbol *s_resize;                                 /* 1127 "resize" */
        symbol *s_resizeaction;                           /* 1128 "resizeaction" */
        symbol *s_resized;                                /* 1129 "resized" */
        symbol *s_resizelimits;                           /* 1130 "resizelimits" */
        symbol *s_resizenotify;                           /* 1131 "resizenotify" */
        symbol *s_resolve_name;                           /* 1132 "resolve_name" */
        symbol *s_resolve_raw;                            /* 1133 "resolve_raw" */
        symbol *s_resort;                                 /* 1134 "resort" */
        symbol *s_resource;                               /* 1135 "resource" */
        symbol *s_respondtoclick;                         /* 1136 "respondtoclick" */
        symbol *s_restore;                                /* 1137 "restore" */
        symbol *s_restrict_dim;                           /* 1138 "restrict_dim" */
        symbol *s_restrict_planecount;                    /* 1139 "restrict_planecount" */
        symbol *s_restrict_type;                          /* 1140 "restrict_type" */
        symbol *s_result;                                 /* 1141 "result" */
        symbol *s_retain;                                 /* 1142 "retain" */
        symbol *s_revealinfinder;                         /* 1143 "revealinfinder" */
        symbol *s_reverse;                                /* 1144 "reverse" */
        symbol *s_rgb;                                    /* 1145 "rgb" */
        symbol *s_rgba;                                   /* 1146 "rgba" */
        symbol *s_rolename;                               /* 1147 "rolename" */
        symbol *s_rotate;                                 /* 1148 "rotate" */
        symbol *s_rounded;                                /* 1149 "rounded" */
        symbol *s_rowcolorchanged;                        /* 1150 "rowcolorchanged" */
        symbol *s_rowcomponent;                           /* 1151 "rowcomponent" */
        symbol *s_rowenabled;                             /* 1152 "rowenabled" */
        symbol *s_rowhead;                                /* 1153 "rowhead" */
        symbol *s_rowheightchanged;                       /* 1154 "rowheightchanged" */
        symbol *s_safebang;                               /* 1155 "safebang" */
        symbol *s_safeclear;                              /* 1156 "safeclear" */
        symbol *s_samples;                                /* 1157 "samples" */
        /* The exact text "save". Many other texts contain it, such as "jsave" (724), "psave"
           (1067) and "selfsave" (1192), and none of them matches this pointer. */
        symbol *s_save;                                   /* 1158 "save" */
        /* Here the 2 belongs to the text: the symbol is "save2" and its pointer differs from that
           of "save". The same goes for s_sql2. Just s_delete2, s_insert2 and s_lines2 use the 2 to
           mark a repeated text, so the quoted text has to be read before drawing a conclusion from
           the field name. */
        symbol *s_save2;                                  /* 1159 "save2" */
        symbol *s_saveas;                                 /* 1160 "saveas" */
        symbol *s_saveboxprototype;                       /* 1161 "saveboxprototype" */
        /* Differs from "frozen_object_attributes" in slot 463 by its first word. Both are complete
           keys. */
        symbol *s_saved_object_attributes;                /* 1162 "saved_object_attributes" */
        symbol *s_savefilepath;                           /* 1163 "savefilepath" */
        symbol *s_savelasttab;                            /* 1164 "savelasttab" */
        symbol *s_savequery;                              /* 1165 "savequery" */
        symbol *s_saveto;                                 /* 1166 "saveto" */
        /* "savewindow" here, "windsave" in slot 1438 and "rawwindsave" in 1089. The order of the
           words and the short form "wind" make them different symbols. */
        symbol *s_savewindow;                             /* 1167 "savewindow" */
        symbol *s_savingdefault;                          /* 1168 "savingdefault" */
        symbol *s_scale;                                  /* 1169 "scale" */
        symbol *s_script;                                 /* 1170 "script" */
        symbol *s_scrollanimatetime;                      /* 1171 "scrollanimatetime" */
        symbol *s_scrolloffset;                           /* 1172 "scrolloffset" */
        symbol *s_scrollorigin;                           /* 1173 "scrollorigin" */
        symbol *s_scrollposition;                         /* 1174 "scrollposition" */
        symbol *s_scrollselectedobjectsintoview;          /* 1175 "scrollselectedobjectsintoview" */
        symbol *s_scrollto;                               /* 1176 "scrollto" */
        symbol *s_scrollviewtoshow;                       /* 1177 "scrollviewtoshow" */
        symbol *s_search;                                 /* 1178 "search" */
        symbol *s_searchterm;                             /* 1179 "searchterm" */
        symbol *s_searchtext;                             /* 1180 "searchtext" */
        symbol *s_select;                                 /* 1181 "select" */
        symbol *s_selectallonedit;                        /* 1182 "selectallonedit" */
        symbol *s_selectbox;                              /* 1183 "selectbox" */
        symbol *s_selectcategory;                         /* 1184 "selectcategory" */
        symbol *s_selectcell;                             /* 1185 "selectcell" */
        symbol *s_selectdropped;                          /* 1186 "selectdropped" */
        symbol *s_selected;                               /* 1187 "selected" */
        symbol *s_selectedboxes;                          /* 1188 "selectedboxes" */
        symbol *s_selectedlines;                          /* 1189 "selectedlines" */
        symbol *s_selectedrow;                            /* 1190 "selectedrow" */
        symbol *s_selectedrow_contextual;                 /* 1191 "selectedrow_contextual" */
        symbol *s_selfsave;                               /* 1192 "selfsave" */
        symbol *s_selmode;                                /* 1193 "selmode" */
        symbol *s_send;                                   /* 1194 "send" */
        symbol *s_sendbackward;                           /* 1195 "sendbackward" */
        symbol *s_sendbox;                                /* 1196 "sendbox" */
        symbol *s_sendboxmsg;                             /* 1197 "sendboxmsg" */
        symbol *s_senderclasssym;                         /* 1198 "senderclasssym" */
        symbol *s_sendtoback;                             /* 1199 "sendtoback" */
        symbol *s_session_usage_count;                    /* 1200 "session_usage_count" */
        /* Starts an unbroken run of 35 texts that begin with "set", slots 1201 to 1235. It is
           sorted like the "get" run but has other members: "setall" has no "getall", for example. */
        symbol *s_set;                                    /* 1201 "set" */
        symbol *s_setall;                                 /* 1202 "setall" */
        symbol *s_setassoc;                               /* 1203 "setassoc" */
        symbol *s_setatoms;                               /* 1204 "setatoms" */
        symbol *s_setattr;                                /* 1205 "setattr" */
        symbol *s_setboxrect;                             /* 1206 "setboxrect" */
        symbol *s_setcellunits;                           /* 1207 "setcellunits" */
        symbol *s_setcellvalue;                           /* 1208 "setcellvalue" */
        symbol *s_setcontainedcomponent;                  /* 1209 "setcontainedcomponent" */
        symbol *s_setdata;                                /* 1210 "setdata" */
        symbol *s_setdefaults;                            /* 1211 "setdefaults" */
        symbol *s_setdirty;                               /* 1212 "setdirty" */
        symbol *s_seteditboxcaretposition;                /* 1213 "seteditboxcaretposition" */
        symbol *s_seteditboxhighlightedregion;            /* 1214 "seteditboxhighlightedregion" */
        symbol *s_seteditview;                            /* 1215 "seteditview" */
        symbol *s_setfilter;                              /* 1216 "setfilter" */
        symbol *s_setflags;                               /* 1217 "setflags" */
        symbol *s_setfont;                                /* 1218 "setfont" */
        symbol *s_setglobalcoords;                        /* 1219 "setglobalcoords" */
        /* "setinfo" and "setinfo_ex" are neighbours and separate symbols. A lookup of one does not
           fall back to the other. */
        symbol *s_setinfo;                                /* 1220 "setinfo" */
        symbol *s_setinfo_ex;                             /* 1221 "setinfo_ex" */
        symbol *s_setmethod;                              /* 1222 "setmethod" */
        symbol *s_setmidpoint;                            /* 1223 "setmidpoint" */
        symbol *s_setpatcherattr;                         /* 1224 "setpatcherattr" */
        symbol *s_setptr;                                 /* 1225 "setptr" */
        symbol *s_setrect;                                /* 1226 "setrect" */
        symbol *s_setspecialrow;                          /* 1227 "setspecialrow" */
        symbol *s_settext;                                /* 1228 "settext" */
        symbol *s_setunitsym;                             /* 1229 "setunitsym" */
        symbol *s_setvalue;                               /* 1230 "setvalue" */
        symbol *s_setvalueof;                             /* 1231 "setvalueof" */
        symbol *s_setvaluetext;                           /* 1232 "setvaluetext" */
        symbol *s_setwindowrect;                          /* 1233 "setwindowrect" */
        symbol *s_setwindowsize;                          /* 1234 "setwindowsize" */
        symbol *s_setzorder;                              /* 1235 "setzorder" */
        symbol *s_shortcut;                               /* 1236 "shortcut" */
        symbol *s_show;                                   /* 1237 "show" */
        symbol *s_showcaption;                            /* 1238 "showcaption" */
        symbol *s_showdoc;                                /* 1239 "showdoc" */
        symbol *s_showfind;                               /* 1240 "showfind" */
        symbol *s_showpreview;                            /* 1241 "showpreview" */
        symbol *s_showrecent;                             /* 1242 "showrecent" */
        symbol *s_showrow;                                /* 1243 "showrow" */
        symbol *s_showsaveable;                           /* 1244 "showsaveable" */
        symbol *s_showtarget;                             /* 1245 "showtarget" */
        symbol *s_shuffle;                                /* 1246 "shuffle" */
        symbol *s_signal;                                 /* 1247 "signal" */
        symbol *s_sinceyesterday;                         /* 1248 "sinceyesterday" */
        symbol *s_singleinspector;                        /* 1249 "singleinspector" */
        symbol *s_size;                                   /* 1250 "size" */
        symbol *s_sizeboxes;                              /* 1251 "sizeboxes" */
        symbol *s_slot_definition;                        /* 1252 "slot_definition" */
        symbol *s_slot_modified;                          /* 1253 "slot_modified" */
        symbol *s_slots;                                  /* 1254 "slots" */
        symbol *s_smpte;                                  /* 1255 "smpte" */
        symbol *s_snaptogrid;                             /* 1256 "snaptogrid" */
        symbol *s_sort;                                   /* 1257 "sort" */
        symbol *s_sortablechanged;                        /* 1258 "sortablechanged" */
        symbol *s_sortcolumn;                             /* 1259 "sortcolumn" */
        symbol *s_sortdata;                               /* 1260 "sortdata" */
        symbol *s_sorted;                                 /* 1261 "sorted" */
        symbol *s_sorted_by_column;                       /* 1262 "sorted_by_column" */
        symbol *s_source;                                 /* 1263 "source" */
        symbol *s_spacing;                                /* 1264 "spacing" */
        symbol *s_special;                                /* 1265 "special" */
        symbol *s_specialclick;                           /* 1266 "specialclick" */
        symbol *s_specialcount;                           /* 1267 "specialcount" */
        /* "sql" here, and in the next slot "sql2", whose digit is part of the text. The two hold
           different pointers. */
        symbol *s_sql;                                    /* 1268 "sql" */
        symbol *s_sql2;                                   /* 1269 "sql2" */
        symbol *s_sqlite;                                 /* 1270 "sqlite" */
        symbol *s_sqlite_result;                          /* 1271 "sqlite_result" */
        symbol *s_sqlstring;                              /* 1272 "sqlstring" */
        symbol *s_sr;                                     /* 1273 "sr" */
        symbol *s_start;                                  /* 1274 "start" */
        symbol *s_startdrag;                              /* 1275 "startdrag" */
        symbol *s_startmoveboxes;                         /* 1276 "startmoveboxes" */
        symbol *s_startpoint;                             /* 1277 "startpoint" */
        symbol *s_startprobe;                             /* 1278 "startprobe" */
        symbol *s_starttransaction;                       /* 1279 "starttransaction" */
        symbol *s_startwindow;                            /* 1280 "startwindow" */
        symbol *s_state;                                  /* 1281 "state" */
        symbol *s_sticky_attr;                            /* 1282 "sticky_attr" */
        symbol *s_sticky_method;                          /* 1283 "sticky_method" */
        symbol *s_stop;                                   /* 1284 "stop" */
        symbol *s_store;                                  /* 1285 "store" */
        symbol *s_straighten;                             /* 1286 "straighten" */
        symbol *s_straightend;                            /* 1287 "straightend" */
        symbol *s_straightstart;                          /* 1288 "straightstart" */
        symbol *s_straightthresh;                         /* 1289 "straightthresh" */
        symbol *s_string;                                 /* 1290 "string" */
        symbol *s_style;                                  /* 1291 "style" */
        symbol *s_sub;                                    /* 1292 "sub" */
        symbol *s_subpatcher;                             /* 1293 "subpatcher" */
        symbol *s_surfacebuffer;                          /* 1294 "surfacebuffer" */
        symbol *s_svg;                                    /* 1295 "svg" */
        symbol *s_swap;                                   /* 1296 "swap" */
        symbol *s_swatches;                               /* 1297 "swatches" */
        /* The word "symbol", which is also the name of the type of these fields. The field name
           s_symbol keeps the two apart. */
        symbol *s_symbol;                                 /* 1298 "symbol" */
        symbol *s_sysqelem;                               /* 1299 "sysqelem" */
        symbol *s_t;                                      /* 1300 "t" */
        symbol *s_tab_bgcolor;                            /* 1301 "tab_bgcolor" */
        symbol *s_table;                                  /* 1302 "table" */
        symbol *s_tabledata;                              /* 1303 "tabledata" */
        symbol *s_tag;                                    /* 1304 "tag" */
        symbol *s_tags;                                   /* 1305 "tags" */
        symbol *s_tapcontroller_show;                     /* 1306 "tapcontroller_show" */
        symbol *s_tapwindow;                              /* 1307 "tapwindow" */
        symbol *s_target;                                 /* 1308 "target" */
        /* A C++ keyword again, made usable by the prefix. */
        symbol *s_template;                               /* 1309 "template" */
        symbol *s_tempo;                                  /* 1310 "tempo" */
        /* The plain text "text". The forms with an underscore, "text_commaseparated", "text_large"
           and "text_onesymbol", follow directly and are compared separately. */
        symbol *s_text;                                   /* 1311 "text" */
        symbol *s_text_commaseparated;                    /* 1312 "text_commaseparated" */
        symbol *s_text_large;                             /* 1313 "text_large" */
        symbol *s_text_onesymbol;                         /* 1314 "text_onesymbol" */
        symbol *s_textchanged;                            /* 1315 "textchanged" */
        symbol *s_textcolor;                              /* 1316 "textcolor" */
        /* "textfield" and "textfile" stand in neighbouring slots and look alike at a glance. They
           are different symbols. */
        symbol *s_textfield;                              /* 1317 "textfield" */
        symbol *s_textfile;                               /* 1318 "textfile" */
        symbol *s_textmargins;                            /* 1319 "textmargins" */
        symbol *s_textstyle;                              /* 1320 "textstyle" */
        symbol *s_thismonth;                              /* 1321 "thismonth" */
        symbol *s_thisweek;                               /* 1322 "thisweek" */
        symbol *s_threadpriority;                         /* 1323 "threadpriority" */
        symbol *s_threadsafe;                             /* 1324 "threadsafe" */
        symbol *s_three;                                  /* 1325 "three" */
        symbol *s_ticks;                                  /* 1326 "ticks" */
        symbol *s_time;                                   /* 1327 "time" */
        symbol *s_timeobj;                                /* 1328 "timeobj" */
        symbol *s_timesigchanged;                         /* 1329 "timesigchanged" */
        symbol *s_timeupdate;                             /* 1330 "timeupdate" */
        symbol *s_tinge;                                  /* 1331 "tinge" */
        symbol *s_title;                                  /* 1332 "title" */
        symbol *s_titleassoc;                             /* 1333 "titleassoc" */
        symbol *s_tobinbuf;                               /* 1334 "tobinbuf" */
        symbol *s_toc;                                    /* 1335 "toc" */
        symbol *s_today;                                  /* 1336 "today" */
        /* The reverse of "fromdictionary" in slot 456. The pair is 881 slots apart. */
        symbol *s_todictionary;                           /* 1337 "todictionary" */
        symbol *s_togworld;                               /* 1338 "togworld" */
        symbol *s_tool;                                   /* 1339 "tool" */
        symbol *s_tool_paint;                             /* 1340 "tool_paint" */
        symbol *s_tool_rowcomponent;                      /* 1341 "tool_rowcomponent" */
        symbol *s_tool_setvalue;                          /* 1342 "tool_setvalue" */
        symbol *s_tool_sort;                              /* 1343 "tool_sort" */
        symbol *s_toolbarheight;                          /* 1344 "toolbarheight" */
        symbol *s_toolbarid;                              /* 1345 "toolbarid" */
        symbol *s_toolbars;                               /* 1346 "toolbars" */
        symbol *s_toolbarvisible;                         /* 1347 "toolbarvisible" */
        symbol *s_top_inset;                              /* 1348 "top_inset" */
        symbol *s_topmost;                                /* 1349 "topmost" */
        symbol *s_toppatcher;                             /* 1350 "toppatcher" */
        /* "topredoname" and "topundoname" are adjacent, while the words "redostack" and
           "undostack" are apart, in slots 1102 and 1369. */
        symbol *s_topredoname;                            /* 1351 "topredoname" */
        symbol *s_topundoname;                            /* 1352 "topundoname" */
        symbol *s_trackaction;                            /* 1353 "trackaction" */
        symbol *s_transparent;                            /* 1354 "transparent" */
        symbol *s_transport;                              /* 1355 "transport" */
        symbol *s_traverse;                               /* 1356 "traverse" */
        symbol *s_triangle;                               /* 1357 "triangle" */
        symbol *s_tutorial;                               /* 1358 "tutorial" */
        symbol *s_two;                                    /* 1359 "two" */
        symbol *s_twobytecomment;                         /* 1360 "twobytecomment" */
        symbol *s_type;                                   /* 1361 "type" */
        symbol *s_typed_usage_count;                      /* 1362 "typed_usage_count" */
        symbol *s_typedwrapper;                           /* 1363 "typedwrapper" */
        symbol *s_typelink;                               /* 1364 "typelink" */
        symbol *s_types;                                  /* 1365 "types" */
        symbol *s_underline;                              /* 1366 "underline" */
        symbol *s_understands;                            /* 1367 "understands" */
        symbol *s_undo;                                   /* 1368 "undo" */
        symbol *s_undostack;                              /* 1369 "undostack" */
        symbol *s_unimbed;                                /* 1370 "unimbed" */
        symbol *s_uninitialized;                          /* 1371 "uninitialized" */
        symbol *s_unique;                                 /* 1372 "unique" */
        symbol *s_unit;                                   /* 1373 "unit" */
        symbol *s_units;                                  /* 1374 "units" */
        symbol *s_unlocked_iocolor;                       /* 1375 "unlocked_iocolor" */
        symbol *s_unlockedinteraction;                    /* 1376 "unlockedinteraction" */
        symbol *s_unset;                                  /* 1377 "unset" */
        symbol *s_up;                                     /* 1378 "up" */
        /* "update" is followed by ten texts that begin with it, slots 1380 to 1389. One has an
           underscore, "update_metadata", and the rest are written as one word. */
        symbol *s_update;                                 /* 1379 "update" */
        symbol *s_update_metadata;                        /* 1380 "update_metadata" */
        symbol *s_updatecommand;                          /* 1381 "updatecommand" */
        symbol *s_updatecontent;                          /* 1382 "updatecontent" */
        symbol *s_updatefind;                             /* 1383 "updatefind" */
        symbol *s_updatelookandfeel;                      /* 1384 "updatelookandfeel" */
        symbol *s_updatemenu;                             /* 1385 "updatemenu" */
        symbol *s_updateprototypes;                       /* 1386 "updateprototypes" */
        symbol *s_updatequery;                            /* 1387 "updatequery" */
        symbol *s_updatequerydict;                        /* 1388 "updatequerydict" */
        symbol *s_updaterect;                             /* 1389 "updaterect" */
        symbol *s_url;                                    /* 1390 "url" */
        /* The text is "us-ascii" with a hyphen. It is sorted between "url" and "usage_count". */
        symbol *s_us_ascii;                               /* 1391 "us-ascii" */
        symbol *s_usage_count;                            /* 1392 "usage_count" */
        symbol *s_usedslotlist;                           /* 1393 "usedslotlist" */
        symbol *s_useellipsis;                            /* 1394 "useellipsis" */
        symbol *s_useimagebuffer;                         /* 1395 "useimagebuffer" */
        symbol *s_usemax;                                 /* 1396 "usemax" */
        symbol *s_usemin;                                 /* 1397 "usemin" */
        symbol *s_user;                                   /* 1398 "user" */
        symbol *s_usercanget;                             /* 1399 "usercanget" */
        symbol *s_usercanset;                             /* 1400 "usercanset" */
        /* Four Unicode encodings in slots 1401 to 1404, sorted as text: "utf-16", "utf-16be",
           "utf-16le", "utf-8". The texts have hyphens and small letters, so "UTF-8" in capitals
           would be another symbol. "utf-16" does not match the two forms that state a byte order. */
        symbol *s_utf_16;                                 /* 1401 "utf-16" */
        symbol *s_utf_16be;                               /* 1402 "utf-16be" */
        symbol *s_utf_16le;                               /* 1403 "utf-16le" */
        symbol *s_utf_8;                                  /* 1404 "utf-8" */
        /* "val" and "value" are adjacent and are two symbols. The plural "enumvals" in slot 367
           uses the short form. */
        symbol *s_val;                                    /* 1405 "val" */
        symbol *s_value;                                  /* 1406 "value" */
        symbol *s_value_endchange;                        /* 1407 "value_endchange" */
        symbol *s_value_rowcomponent;                     /* 1408 "value_rowcomponent" */
        symbol *s_valuebyindex;                           /* 1409 "valuebyindex" */
        /* "varname_set" and "varname_unset" follow as texts of their own and do not compare equal
           to "varname". */
        symbol *s_varname;                                /* 1410 "varname" */
        symbol *s_varname_set;                            /* 1411 "varname_set" */
        symbol *s_varname_unset;                          /* 1412 "varname_unset" */
        symbol *s_version;                                /* 1413 "version" */
        symbol *s_videofile;                              /* 1414 "videofile" */
        symbol *s_views;                                  /* 1415 "views" */
        symbol *s_viewspan;                               /* 1416 "viewspan" */
        symbol *s_vignette;                               /* 1417 "vignette" */
        symbol *s_vis;                                    /* 1418 "vis" */
        symbol *s_visibilitychanged;                      /* 1419 "visibilitychanged" */
        symbol *s_visible;                                /* 1420 "visible" */
        symbol *s_visiblecanvasrect;                      /* 1421 "visiblecanvasrect" */
        symbol *s_vol;                                    /* 1422 "vol" */
        symbol *s_vpicture;                               /* 1423 "vpicture" */
        symbol *s_vpreset;                                /* 1424 "vpreset" */
        symbol *s_wantfree;                               /* 1425 "wantfree" */
        symbol *s_wantsreturn;                            /* 1426 "wantsreturn" */
        symbol *s_wantstab;                               /* 1427 "wantstab" */
        symbol *s_watch;                                  /* 1428 "watch" */
        symbol *s_watchpoint_flags;                       /* 1429 "watchpoint_flags" */
        symbol *s_watchpoint_id;                          /* 1430 "watchpoint_id" */
        symbol *s_wclose;                                 /* 1431 "wclose" */
        symbol *s_webpage;                                /* 1432 "webpage" */
        symbol *s_weeks;                                  /* 1433 "weeks" */
        /* "wind" is the short text and "window" in the next slot the full one. Both forms occur
           inside longer names, "getwind" (565) and "getwindowrect" (566) for instance. */
        symbol *s_wind;                                   /* 1434 "wind" */
        symbol *s_window;                                 /* 1435 "window" */
        symbol *s_windowbounds;                           /* 1436 "windowbounds" */
        symbol *s_windowrect;                             /* 1437 "windowrect" */
        symbol *s_windsave;                               /* 1438 "windsave" */
        symbol *s_wiretap;                                /* 1439 "wiretap" */
        symbol *s_withinlast;                             /* 1440 "withinlast" */
        symbol *s_wobjectname;                            /* 1441 "wobjectname" */
        symbol *s_wordwrap;                               /* 1442 "wordwrap" */
        symbol *s_workspace;                              /* 1443 "workspace" */
        symbol *s_write;                                  /* 1444 "write" */
        symbol *s_writedictionary;                        /* 1445 "writedictionary" */
        symbol *s_xmlfile;                                /* 1446 "xmlfile" */
        symbol *s_years;                                  /* 1447 "years" */
        symbol *s_zero;                                   /* 1448 "zero" */
        symbol *s_zoom;                                   /* 1449 "zoom" */
        symbol *s_zoombox;                                /* 1450 "zoombox" */
        symbol *s_zoomfactor;                             /* 1451 "zoomfactor" */
        symbol *s_zorder;                                 /* 1452 "zorder" */
        /* Last name in alphabetical order but not the last slot: one more follows. */
        symbol *s_zzz;                                    /* 1453 "zzz" */
        /* The text has a space and two capitals, and the field an underscore for the space. It
           stands after "zzz" and not under "s". Slot 1454 begins at byte 11632, and its eight
           bytes end at 11640, the size that the check below requires. */
        symbol *s_Sans_Serif;                             /* 1454 "Sans Serif" */
    };
} common_symbols_table;

/* 1455 slots of eight bytes: 11640 bytes (64-bit targets only). */
typedef char common_symbols_table_size_check[(sizeof(common_symbols_table) == 11640) ? 1 : -1];

/* The table, built on the first call; null only when its block cannot be
   allocated. */
QOR_API common_symbols_table *common_symbols_gettable(void);

/* This module's pointer to the table, set by common_symbols_init. */
#if defined(_MSC_VER)
__declspec(selectany) common_symbols_table *_common_symbols = 0;
#elif defined(__GNUC__) || defined(__clang__)
/* Each source file that includes the header defines this variable. "weak" lets the linker merge
   those definitions into one instead of reporting duplicates, and "hidden" keeps the name inside
   the module, so an external does not share the variable of the application that loads it. For
   that reason each module has to call common_symbols_init itself. Until then the pointer is 0. */
__attribute__((weak, visibility("hidden"))) common_symbols_table *_common_symbols = 0;
#else
/* Other compilers: exactly one source file of the module defines it with
   QOR_DEFINE_COMMON_SYMBOLS. */
extern common_symbols_table *_common_symbols;
/* Expands to the definition without a closing semicolon, which the using source file adds. Two
   files that use it in one module give a duplicate definition, and none leaves the extern
   declaration above without a definition. It exists just in this branch, so a source that uses it
   needs the same compiler condition. */
#  define QOR_DEFINE_COMMON_SYMBOLS common_symbols_table *_common_symbols = 0
#endif

/* Stores the table in this module's _common_symbols. */
static inline void common_symbols_init(void) { _common_symbols = common_symbols_gettable(); }

/* Slot n (1 .. 1454) of a table; null for another n or a null table. */
static inline symbol *common_symbols_entry(const common_symbols_table *table, long n) {
    /* The null test comes first, so the table is not read when there is none. Slot 0 is refused
       because it holds a number and no pointer. With 1455 slots, n = 1454 still returns a symbol
       and n = 1455 returns 0. COMMON_SYMBOL makes none of these tests, so a slot number that comes
       from outside the source belongs here. */
    return (table && n >= 1 && n < COMMON_SYMBOLS_SLOTS) ? table->slot[n].sym : 0;
}

/* Slot n of this module's table (after common_symbols_init). */
#define COMMON_SYMBOL(n) (_common_symbols->slot[(n)].sym)

/* Each entry of this module's table by name: _sym_ and the field name
   without its "s_". */
#define _sym__preset (_common_symbols->s__preset)
/* Expands to a read of the module's pointer followed by a read of the field, so its value is known
   at run time and not at compile time. Before common_symbols_init the pointer is 0 and the macro
   reads through it. The outer brackets let it stand inside a larger expression. It also names the
   slot itself, so an assignment to it would change the table. */
#define _sym_abbrev (_common_symbols->s_abbrev)
#define _sym_abbrev_rowcomponent (_common_symbols->s_abbrev_rowcomponent)
#define _sym_abbrev_setvalue (_common_symbols->s_abbrev_setvalue)
/* The macro takes no argument, and the part after "_sym_" is fixed in the source. A text known
   just at run time cannot be turned into one of these names, and has to be interned or read by
   slot number. */
#define _sym_acceptsdrag (_common_symbols->s_acceptsdrag)
#define _sym_acceptsdrag_locked (_common_symbols->s_acceptsdrag_locked)
#define _sym_acceptsdrag_unlocked (_common_symbols->s_acceptsdrag_unlocked)
#define _sym_action (_common_symbols->s_action)
#define _sym_action_rowcomponent (_common_symbols->s_action_rowcomponent)
#define _sym_action_setvalue (_common_symbols->s_action_setvalue)
#define _sym_activate (_common_symbols->s_activate)
#define _sym_active (_common_symbols->s_active)
#define _sym_activetab (_common_symbols->s_activetab)
#define _sym_activetabname (_common_symbols->s_activetabname)
#define _sym_activewindow (_common_symbols->s_activewindow)
#define _sym_adapt (_common_symbols->s_adapt)
#define _sym_add (_common_symbols->s_add)
#define _sym_addattr (_common_symbols->s_addattr)
#define _sym_addattr_enable (_common_symbols->s_addattr_enable)
#define _sym_addclient (_common_symbols->s_addclient)
#define _sym_addfolder (_common_symbols->s_addfolder)
#define _sym_addfolderandsave (_common_symbols->s_addfolderandsave)
/* Needs the full field name: _sym_addquerydict and _sym_addquerydictfromfile are two macros, and
   the preprocessor replaces whole names, so the shorter one does not disturb the longer. */
#define _sym_addquerydict (_common_symbols->s_addquerydict)
#define _sym_addquerydictfromfile (_common_symbols->s_addquerydictfromfile)
#define _sym_addslot (_common_symbols->s_addslot)
#define _sym_addtopresentation (_common_symbols->s_addtopresentation)
#define _sym_addwiretap (_common_symbols->s_addwiretap)
#define _sym_adornments (_common_symbols->s_adornments)
#define _sym_alias (_common_symbols->s_alias)
#define _sym_alignboxes (_common_symbols->s_alignboxes)
#define _sym_alignconnections (_common_symbols->s_alignconnections)
#define _sym_alignlines (_common_symbols->s_alignlines)
#define _sym_all (_common_symbols->s_all)
#define _sym_allkinds (_common_symbols->s_allkinds)
#define _sym_allowmod (_common_symbols->s_allowmod)
#define _sym_alpha (_common_symbols->s_alpha)
#define _sym_annotation (_common_symbols->s_annotation)
#define _sym_annotation_name (_common_symbols->s_annotation_name)
#define _sym_anydate (_common_symbols->s_anydate)
#define _sym_anykind (_common_symbols->s_anykind)
#define _sym_anything (_common_symbols->s_anything)
#define _sym_append (_common_symbols->s_append)
#define _sym_append_sql (_common_symbols->s_append_sql)
/* Compare the macro with a symbol pointer by ==. Comparing it with a string literal would compare
   addresses of two unrelated things and not the texts. */
#define _sym_appendatoms (_common_symbols->s_appendatoms)
#define _sym_appendtodictionary (_common_symbols->s_appendtodictionary)
#define _sym_apply (_common_symbols->s_apply)
#define _sym_applyboxprototype (_common_symbols->s_applyboxprototype)
#define _sym_applydeep (_common_symbols->s_applydeep)
#define _sym_applydeepif (_common_symbols->s_applydeepif)
#define _sym_applyif (_common_symbols->s_applyif)
#define _sym_args (_common_symbols->s_args)
#define _sym_argument (_common_symbols->s_argument)
#define _sym_arguments (_common_symbols->s_arguments)
#define _sym_argv (_common_symbols->s_argv)
#define _sym_ascending (_common_symbols->s_ascending)
#define _sym_aspect (_common_symbols->s_aspect)
#define _sym_assist (_common_symbols->s_assist)
#define _sym_assoc (_common_symbols->s_assoc)
#define _sym_atbclick (_common_symbols->s_atbclick)
#define _sym_atom (_common_symbols->s_atom)
#define _sym_atomarray (_common_symbols->s_atomarray)
#define _sym_attach (_common_symbols->s_attach)
#define _sym_attr_filter_clip (_common_symbols->s_attr_filter_clip)
#define _sym_attr_get (_common_symbols->s_attr_get)
#define _sym_attr_getnames (_common_symbols->s_attr_getnames)
#define _sym_attr_gettarget (_common_symbols->s_attr_gettarget)
#define _sym_attr_modified (_common_symbols->s_attr_modified)
#define _sym_attr_offset_array (_common_symbols->s_attr_offset_array)
#define _sym_attr_renamed (_common_symbols->s_attr_renamed)
#define _sym_attr_setdisabled (_common_symbols->s_attr_setdisabled)
#define _sym_attr_setinvisible (_common_symbols->s_attr_setinvisible)
#define _sym_attribute (_common_symbols->s_attribute)
#define _sym_attributes (_common_symbols->s_attributes)
#define _sym_attrname (_common_symbols->s_attrname)
#define _sym_audiofile (_common_symbols->s_audiofile)
#define _sym_audioplugin (_common_symbols->s_audioplugin)
#define _sym_author (_common_symbols->s_author)
#define _sym_autocompletion (_common_symbols->s_autocompletion)
#define _sym_autocompletion_query (_common_symbols->s_autocompletion_query)
#define _sym_autofixwidth (_common_symbols->s_autofixwidth)
#define _sym_autoheightchanged (_common_symbols->s_autoheightchanged)
#define _sym_autoscroll (_common_symbols->s_autoscroll)
#define _sym_back (_common_symbols->s_back)
#define _sym_background (_common_symbols->s_background)
#define _sym_bang (_common_symbols->s_bang)
#define _sym_bbu (_common_symbols->s_bbu)
#define _sym_bclear (_common_symbols->s_bclear)
#define _sym_bcopy (_common_symbols->s_bcopy)
#define _sym_bcut (_common_symbols->s_bcut)
#define _sym_begineditbox (_common_symbols->s_begineditbox)
#define _sym_beginswith (_common_symbols->s_beginswith)
#define _sym_beginswithorcontains (_common_symbols->s_beginswithorcontains)
#define _sym_bfixwidth (_common_symbols->s_bfixwidth)
#define _sym_bfont (_common_symbols->s_bfont)
#define _sym_bgcolor (_common_symbols->s_bgcolor)
#define _sym_bgcount (_common_symbols->s_bgcount)
#define _sym_bghidden (_common_symbols->s_bghidden)
#define _sym_bglocked (_common_symbols->s_bglocked)
#define _sym_bgmode (_common_symbols->s_bgmode)
#define _sym_blue (_common_symbols->s_blue)
#define _sym_bogus (_common_symbols->s_bogus)
#define _sym_bold (_common_symbols->s_bold)
#define _sym_border (_common_symbols->s_border)
#define _sym_borderchanged (_common_symbols->s_borderchanged)
#define _sym_bottom_inset (_common_symbols->s_bottom_inset)
#define _sym_boundingbox (_common_symbols->s_boundingbox)
#define _sym_bounds (_common_symbols->s_bounds)
#define _sym_box (_common_symbols->s_box)
/* Reads the text "box1", and _sym_box2 the text "box2". The digits are not repeat marks. */
#define _sym_box1 (_common_symbols->s_box1)
#define _sym_box2 (_common_symbols->s_box2)
#define _sym_boxalpha (_common_symbols->s_boxalpha)
#define _sym_boxanimatetime (_common_symbols->s_boxanimatetime)
#define _sym_boxcomponent (_common_symbols->s_boxcomponent)
#define _sym_boxcontextitems (_common_symbols->s_boxcontextitems)
#define _sym_boxcontextmenu (_common_symbols->s_boxcontextmenu)
#define _sym_boxes (_common_symbols->s_boxes)
#define _sym_boxlayer (_common_symbols->s_boxlayer)
#define _sym_boxnotify (_common_symbols->s_boxnotify)
#define _sym_boxscreenrectchanged (_common_symbols->s_boxscreenrectchanged)
#define _sym_bpaste (_common_symbols->s_bpaste)
#define _sym_bpastepic (_common_symbols->s_bpastepic)
#define _sym_bpatcher (_common_symbols->s_bpatcher)
#define _sym_bpatcher_holder (_common_symbols->s_bpatcher_holder)
#define _sym_bpm (_common_symbols->s_bpm)
/* Gives the symbol with the angle brackets, "<default>". For the bare word use _sym_default. */
#define _sym_bracket_default (_common_symbols->s_bracket_default)
#define _sym_bracket_none (_common_symbols->s_bracket_none)
/* A switch cannot use these macros as case labels, because a label must be a constant and this is
   read from memory. A choice among several symbols is written as a chain of if tests. */
#define _sym_break (_common_symbols->s_break)
#define _sym_bredo (_common_symbols->s_bredo)
#define _sym_brgba (_common_symbols->s_brgba)
#define _sym_bringforward (_common_symbols->s_bringforward)
#define _sym_bringtofront (_common_symbols->s_bringtofront)
#define _sym_bubblesize (_common_symbols->s_bubblesize)
#define _sym_build (_common_symbols->s_build)
#define _sym_buildcolumns (_common_symbols->s_buildcolumns)
#define _sym_bundo (_common_symbols->s_bundo)
#define _sym_button (_common_symbols->s_button)
#define _sym_yorvobject (_common_symbols->s_yorvobject)
#define _sym_canback (_common_symbols->s_canback)
#define _sym_cancopychanged (_common_symbols->s_cancopychanged)
#define _sym_candropfiles (_common_symbols->s_candropfiles)
#define _sym_canforward (_common_symbols->s_canforward)
#define _sym_canhilite (_common_symbols->s_canhilite)
#define _sym_canmovebackward (_common_symbols->s_canmovebackward)
#define _sym_canmoveforward (_common_symbols->s_canmoveforward)
#define _sym_canpastechanged (_common_symbols->s_canpastechanged)
#define _sym_canremove (_common_symbols->s_canremove)
#define _sym_cansave (_common_symbols->s_cansave)
#define _sym_canschedule (_common_symbols->s_canschedule)
#define _sym_canselectchanged (_common_symbols->s_canselectchanged)
#define _sym_canvastoscreen (_common_symbols->s_canvastoscreen)
#define _sym_caption (_common_symbols->s_caption)
#define _sym_catcolors (_common_symbols->s_catcolors)
#define _sym_category (_common_symbols->s_category)
#define _sym_category_first (_common_symbols->s_category_first)
#define _sym_cell (_common_symbols->s_cell)
#define _sym_cell_clue (_common_symbols->s_cell_clue)
#define _sym_cellclue (_common_symbols->s_cellclue)
#define _sym_cellenabled (_common_symbols->s_cellenabled)
#define _sym_cellschanged (_common_symbols->s_cellschanged)
#define _sym_char (_common_symbols->s_char)
/* The result is a symbol whose text is ",". To compare with a character from a text, use the
   character constant ',' and not this macro. */
#define _sym_char_comma (_common_symbols->s_char_comma)
#define _sym_char_minus (_common_symbols->s_char_minus)
#define _sym_char_semi (_common_symbols->s_char_semi)
#define _sym_char_space (_common_symbols->s_char_space)
#define _sym_charset_converter (_common_symbols->s_charset_converter)
#define _sym_checkbox (_common_symbols->s_checkbox)
#define _sym_choose (_common_symbols->s_choose)
#define _sym_chord (_common_symbols->s_chord)
#define _sym_chuck (_common_symbols->s_chuck)
#define _sym_chuckindex (_common_symbols->s_chuckindex)
/* Writing _sym_class is possible in C++ as well, since neither the macro name nor the field name
   is the keyword. */
#define _sym_class (_common_symbols->s_class)
#define _sym_class_brz_attribute (_common_symbols->s_class_brz_attribute)
#define _sym_class_brz_matrix (_common_symbols->s_class_brz_matrix)
#define _sym_class_brz_namespace (_common_symbols->s_class_brz_namespace)
#define _sym_classname (_common_symbols->s_classname)
#define _sym_classsym (_common_symbols->s_classsym)
#define _sym_clear (_common_symbols->s_clear)
#define _sym_clearactions (_common_symbols->s_clearactions)
#define _sym_clearcolumns (_common_symbols->s_clearcolumns)
#define _sym_clearitem (_common_symbols->s_clearitem)
#define _sym_clearslots (_common_symbols->s_clearslots)
#define _sym_click (_common_symbols->s_click)
#define _sym_clickaction (_common_symbols->s_clickaction)
#define _sym_clientcontext (_common_symbols->s_clientcontext)
#define _sym_clipboard (_common_symbols->s_clipboard)
#define _sym_clipping (_common_symbols->s_clipping)
#define _sym_clock (_common_symbols->s_clock)
#define _sym_close (_common_symbols->s_close)
#define _sym_closebang (_common_symbols->s_closebang)
#define _sym_clue_cell (_common_symbols->s_clue_cell)
#define _sym_clue_header (_common_symbols->s_clue_header)
#define _sym_clueclass (_common_symbols->s_clueclass)
#define _sym_cluelookupattr (_common_symbols->s_cluelookupattr)
#define _sym_cluename (_common_symbols->s_cluename)
#define _sym_clues (_common_symbols->s_clues)
#define _sym_colhead (_common_symbols->s_colhead)
#define _sym_coll (_common_symbols->s_coll)
#define _sym_collectfiles (_common_symbols->s_collectfiles)
#define _sym_collective (_common_symbols->s_collective)
#define _sym_color (_common_symbols->s_color)
#define _sym_colorvalue (_common_symbols->s_colorvalue)
#define _sym_columnadded (_common_symbols->s_columnadded)
#define _sym_columnclue (_common_symbols->s_columnclue)
#define _sym_columndeleted (_common_symbols->s_columndeleted)
#define _sym_columnheaderclue (_common_symbols->s_columnheaderclue)
#define _sym_columnminmaxchanged (_common_symbols->s_columnminmaxchanged)
#define _sym_columnnamechanged (_common_symbols->s_columnnamechanged)
#define _sym_columns (_common_symbols->s_columns)
#define _sym_columnwidthchanged (_common_symbols->s_columnwidthchanged)
#define _sym_com (_common_symbols->s_com)
#define _sym_command (_common_symbols->s_command)
#define _sym_command_enable (_common_symbols->s_command_enable)
#define _sym_commandgroup (_common_symbols->s_commandgroup)
#define _sym_commands (_common_symbols->s_commands)
#define _sym_comment (_common_symbols->s_comment)
#define _sym_comparison (_common_symbols->s_comparison)
#define _sym_comparisons (_common_symbols->s_comparisons)
#define _sym_completeconnection (_common_symbols->s_completeconnection)
#define _sym_connect (_common_symbols->s_connect)
#define _sym_connectcolor (_common_symbols->s_connectcolor)
#define _sym_containersizechange (_common_symbols->s_containersizechange)
#define _sym_contains (_common_symbols->s_contains)
#define _sym_contextmenu (_common_symbols->s_contextmenu)
#define _sym_contextualpaste (_common_symbols->s_contextualpaste)
#define _sym_controller (_common_symbols->s_controller)
#define _sym_convert (_common_symbols->s_convert)
#define _sym_copy (_common_symbols->s_copy)
#define _sym_copyatoms (_common_symbols->s_copyatoms)
#define _sym_copyjundo (_common_symbols->s_copyjundo)
#define _sym_coremidi (_common_symbols->s_coremidi)
#define _sym_count (_common_symbols->s_count)
#define _sym_create_backup (_common_symbols->s_create_backup)
#define _sym_createbpatcher (_common_symbols->s_createbpatcher)
#define _sym_createsubpatcher (_common_symbols->s_createsubpatcher)
#define _sym_current (_common_symbols->s_current)
#define _sym_cut (_common_symbols->s_cut)
#define _sym_data (_common_symbols->s_data)
#define _sym_date_created (_common_symbols->s_date_created)
#define _sym_date_lastaccessed (_common_symbols->s_date_lastaccessed)
#define _sym_date_modified (_common_symbols->s_date_modified)
#define _sym_days (_common_symbols->s_days)
#define _sym_dblclick (_common_symbols->s_dblclick)
#define _sym_debugwindow_show (_common_symbols->s_debugwindow_show)
#define _sym_decorator (_common_symbols->s_decorator)
#define _sym_default (_common_symbols->s_default)
#define _sym_default_fontface (_common_symbols->s_default_fontface)
#define _sym_default_fontname (_common_symbols->s_default_fontname)
#define _sym_default_fontsize (_common_symbols->s_default_fontsize)
#define _sym_default_matrixplcolor (_common_symbols->s_default_matrixplcolor)
#define _sym_default_plcolor (_common_symbols->s_default_plcolor)
#define _sym_default_query (_common_symbols->s_default_query)
#define _sym_default_sigplcolor (_common_symbols->s_default_sigplcolor)
#define _sym_defaultcommand (_common_symbols->s_defaultcommand)
#define _sym_defaultfocusbox (_common_symbols->s_defaultfocusbox)
#define _sym_defaultname (_common_symbols->s_defaultname)
#define _sym_defaultquery (_common_symbols->s_defaultquery)
#define _sym_defaults (_common_symbols->s_defaults)
#define _sym_defaultvaluechanged (_common_symbols->s_defaultvaluechanged)
#define _sym_definearg (_common_symbols->s_definearg)
#define _sym_defineargument (_common_symbols->s_defineargument)
#define _sym_definecomparison (_common_symbols->s_definecomparison)
#define _sym_definefield (_common_symbols->s_definefield)
#define _sym_definefolder (_common_symbols->s_definefolder)
#define _sym_definequantifier (_common_symbols->s_definequantifier)
#define _sym_definequery (_common_symbols->s_definequery)
#define _sym_defineslot (_common_symbols->s_defineslot)
#define _sym_definesort (_common_symbols->s_definesort)
#define _sym_defrect (_common_symbols->s_defrect)
/* With the field s_delete behind it, this reads slot 269. */
#define _sym_delete (_common_symbols->s_delete)
/* Reads slot 270, another address but the same stored pointer as _sym_delete. A test against both
   macros is therefore redundant: when the first comparison fails, the second does too. */
#define _sym_delete2 (_common_symbols->s_delete2)
#define _sym_deletemetadata (_common_symbols->s_deletemetadata)
#define _sym_deletequery (_common_symbols->s_deletequery)
#define _sym_depthbuffer (_common_symbols->s_depthbuffer)
#define _sym_descending (_common_symbols->s_descending)
#define _sym_description (_common_symbols->s_description)
#define _sym_dest_closing (_common_symbols->s_dest_closing)
#define _sym_destination (_common_symbols->s_destination)
#define _sym_destrect (_common_symbols->s_destrect)
#define _sym_destroy (_common_symbols->s_destroy)
#define _sym_detach (_common_symbols->s_detach)
#define _sym_devicerects (_common_symbols->s_devicerects)
#define _sym_dictionary (_common_symbols->s_dictionary)
#define _sym_digest (_common_symbols->s_digest)
#define _sym_dim (_common_symbols->s_dim)
#define _sym_dimlink (_common_symbols->s_dimlink)
#define _sym_dirty (_common_symbols->s_dirty)
#define _sym_disabled (_common_symbols->s_disabled)
#define _sym_disablewiretap (_common_symbols->s_disablewiretap)
#define _sym_disconnect (_common_symbols->s_disconnect)
#define _sym_do_get_shared_context (_common_symbols->s_do_get_shared_context)
#define _sym_document (_common_symbols->s_document)
#define _sym_docwindow_docrect (_common_symbols->s_docwindow_docrect)
#define _sym_docwindow_refrect (_common_symbols->s_docwindow_refrect)
#define _sym_docwindow_searchrect (_common_symbols->s_docwindow_searchrect)
#define _sym_docwindow_tocrect (_common_symbols->s_docwindow_tocrect)
#define _sym_docwindow_tutrect (_common_symbols->s_docwindow_tutrect)
#define _sym_domain (_common_symbols->s_domain)
#define _sym_done (_common_symbols->s_done)
#define _sym_donewobj (_common_symbols->s_donewobj)
#define _sym_dontsave (_common_symbols->s_dontsave)
#define _sym_doublebuffer (_common_symbols->s_doublebuffer)
#define _sym_doubleclick (_common_symbols->s_doubleclick)
#define _sym_doubleclickaction (_common_symbols->s_doubleclickaction)
#define _sym_doubleclicked (_common_symbols->s_doubleclicked)
#define _sym_down (_common_symbols->s_down)
#define _sym_downcaption (_common_symbols->s_downcaption)
#define _sym_downicon (_common_symbols->s_downicon)
#define _sym_drag (_common_symbols->s_drag)
#define _sym_dragactive (_common_symbols->s_dragactive)
#define _sym_dragdrop (_common_symbols->s_dragdrop)
#define _sym_dragenter (_common_symbols->s_dragenter)
#define _sym_dragexit (_common_symbols->s_dragexit)
#define _sym_draggablechanged (_common_symbols->s_draggablechanged)
#define _sym_dragmove (_common_symbols->s_dragmove)
#define _sym_dragrole (_common_symbols->s_dragrole)
#define _sym_dragtarget (_common_symbols->s_dragtarget)
#define _sym_drawfirstin (_common_symbols->s_drawfirstin)
#define _sym_drawinlast (_common_symbols->s_drawinlast)
#define _sym_drawsresizer (_common_symbols->s_drawsresizer)
#define _sym_dropaction (_common_symbols->s_dropaction)
#define _sym_dropaction_addapplyprototype (_common_symbols->s_dropaction_addapplyprototype)
#define _sym_dropaction_addconnectedmessage (_common_symbols->s_dropaction_addconnectedmessage)
#define _sym_dropaction_addcustom (_common_symbols->s_dropaction_addcustom)
#define _sym_dropaction_addcustom_extended (_common_symbols->s_dropaction_addcustom_extended)
#define _sym_dropaction_addobjectcreation (_common_symbols->s_dropaction_addobjectcreation)
#define _sym_dropaction_addopeninnewwindow (_common_symbols->s_dropaction_addopeninnewwindow)
#define _sym_dropaction_addprototypeobjectcreation (_common_symbols->s_dropaction_addprototypeobjectcreation)
#define _sym_dropfiles (_common_symbols->s_dropfiles)
#define _sym_droprole (_common_symbols->s_droprole)
#define _sym_droprole_locked (_common_symbols->s_droprole_locked)
#define _sym_droprole_unlocked (_common_symbols->s_droprole_unlocked)
#define _sym_dsp (_common_symbols->s_dsp)
#define _sym_dump (_common_symbols->s_dump)
#define _sym_dumpboxes (_common_symbols->s_dumpboxes)
#define _sym_dumpout (_common_symbols->s_dumpout)
#define _sym_duplicate (_common_symbols->s_duplicate)
#define _sym_edit (_common_symbols->s_edit)
#define _sym_edit_framecolor (_common_symbols->s_edit_framecolor)
#define _sym_editactive (_common_symbols->s_editactive)
#define _sym_editbox (_common_symbols->s_editbox)
#define _sym_editcell (_common_symbols->s_editcell)
#define _sym_editing_bgcolor (_common_symbols->s_editing_bgcolor)
#define _sym_editmetadata (_common_symbols->s_editmetadata)
#define _sym_editonclick (_common_symbols->s_editonclick)
#define _sym_editor (_common_symbols->s_editor)
#define _sym_elements (_common_symbols->s_elements)
#define _sym_embed (_common_symbols->s_embed)
#define _sym_emptytext (_common_symbols->s_emptytext)
#define _sym_enable (_common_symbols->s_enable)
#define _sym_enable_rowcomponent (_common_symbols->s_enable_rowcomponent)
#define _sym_enable_setvalue (_common_symbols->s_enable_setvalue)
#define _sym_enablehscroll (_common_symbols->s_enablehscroll)
#define _sym_enabler (_common_symbols->s_enabler)
#define _sym_enablevscroll (_common_symbols->s_enablevscroll)
#define _sym_enddrag (_common_symbols->s_enddrag)
#define _sym_endmoveboxes (_common_symbols->s_endmoveboxes)
#define _sym_endpoint (_common_symbols->s_endpoint)
#define _sym_endprobe (_common_symbols->s_endprobe)
#define _sym_endswith (_common_symbols->s_endswith)
#define _sym_endtransaction (_common_symbols->s_endtransaction)
#define _sym_enter (_common_symbols->s_enter)
#define _sym_entertext (_common_symbols->s_entertext)
/* The whole name is replaced by the preprocessor, so the reserved word inside it never reaches the
   compiler by itself. */
#define _sym_enum (_common_symbols->s_enum)
#define _sym_enumindex (_common_symbols->s_enumindex)
#define _sym_enummsg (_common_symbols->s_enummsg)
#define _sym_enumtarget (_common_symbols->s_enumtarget)
#define _sym_enumvals (_common_symbols->s_enumvals)
#define _sym_equalto (_common_symbols->s_equalto)
#define _sym_error (_common_symbols->s_error)
#define _sym_eventinterval (_common_symbols->s_eventinterval)
#define _sym_everything (_common_symbols->s_everything)
#define _sym_excludebg (_common_symbols->s_excludebg)
#define _sym_exec (_common_symbols->s_exec)
#define _sym_execstring (_common_symbols->s_execstring)
#define _sym_execstring_safe (_common_symbols->s_execstring_safe)
#define _sym_execute (_common_symbols->s_execute)
#define _sym_executefind (_common_symbols->s_executefind)
#define _sym_extension (_common_symbols->s_extension)
#define _sym_extra (_common_symbols->s_extra)
#define _sym_ezquery (_common_symbols->s_ezquery)
#define _sym_fadetinge (_common_symbols->s_fadetinge)
#define _sym_fgcolor (_common_symbols->s_fgcolor)
#define _sym_fghidden (_common_symbols->s_fghidden)
#define _sym_field (_common_symbols->s_field)
#define _sym_fieldnamebyindex (_common_symbols->s_fieldnamebyindex)
#define _sym_fields (_common_symbols->s_fields)
#define _sym_file (_common_symbols->s_file)
#define _sym_filefolder (_common_symbols->s_filefolder)
#define _sym_fileformat (_common_symbols->s_fileformat)
#define _sym_filename (_common_symbols->s_filename)
#define _sym_filepath (_common_symbols->s_filepath)
#define _sym_filetypemessage (_common_symbols->s_filetypemessage)
#define _sym_fileusage (_common_symbols->s_fileusage)
#define _sym_filter (_common_symbols->s_filter)
#define _sym_filterget (_common_symbols->s_filterget)
#define _sym_filterset (_common_symbols->s_filterset)
#define _sym_find (_common_symbols->s_find)
#define _sym_find_enableselectall (_common_symbols->s_find_enableselectall)
#define _sym_findall (_common_symbols->s_findall)
#define _sym_finddoneclicked (_common_symbols->s_finddoneclicked)
#define _sym_findfirst (_common_symbols->s_findfirst)
#define _sym_findmaster (_common_symbols->s_findmaster)
#define _sym_findnextclicked (_common_symbols->s_findnextclicked)
#define _sym_findprevclicked (_common_symbols->s_findprevclicked)
#define _sym_findreturnkeypressed (_common_symbols->s_findreturnkeypressed)
#define _sym_findselectallclicked (_common_symbols->s_findselectallclicked)
#define _sym_findsize (_common_symbols->s_findsize)
#define _sym_findtextchanged (_common_symbols->s_findtextchanged)
#define _sym_first (_common_symbols->s_first)
#define _sym_firstline (_common_symbols->s_firstline)
#define _sym_firstobject (_common_symbols->s_firstobject)
#define _sym_firstview (_common_symbols->s_firstview)
#define _sym_five (_common_symbols->s_five)
#define _sym_fixed (_common_symbols->s_fixed)
#define _sym_fixwidth (_common_symbols->s_fixwidth)
#define _sym_flags (_common_symbols->s_flags)
#define _sym_flat (_common_symbols->s_flat)
/* A symbol that carries the word "float" and not a type. It cannot be used in a declaration or in
   sizeof to mean the C type: sizeof(_sym_float) gives the size of a pointer. */
#define _sym_float (_common_symbols->s_float)
#define _sym_float32 (_common_symbols->s_float32)
#define _sym_float64 (_common_symbols->s_float64)
#define _sym_floating (_common_symbols->s_floating)
#define _sym_flonum (_common_symbols->s_flonum)
#define _sym_flush (_common_symbols->s_flush)
#define _sym_focusgained (_common_symbols->s_focusgained)
#define _sym_focuslost (_common_symbols->s_focuslost)
#define _sym_focusonvis (_common_symbols->s_focusonvis)
#define _sym_fold (_common_symbols->s_fold)
#define _sym_folder (_common_symbols->s_folder)
#define _sym_folderdropped (_common_symbols->s_folderdropped)
#define _sym_folderpath (_common_symbols->s_folderpath)
#define _sym_font (_common_symbols->s_font)
#define _sym_fontchanged (_common_symbols->s_fontchanged)
#define _sym_fontface (_common_symbols->s_fontface)
#define _sym_fontfixwidth (_common_symbols->s_fontfixwidth)
#define _sym_fontinfochanged (_common_symbols->s_fontinfochanged)
#define _sym_fontname (_common_symbols->s_fontname)
#define _sym_fontnamechanged (_common_symbols->s_fontnamechanged)
#define _sym_fontpanel_isclientwindow (_common_symbols->s_fontpanel_isclientwindow)
#define _sym_fontpanelfontcolor (_common_symbols->s_fontpanelfontcolor)
#define _sym_fontpanelfontface (_common_symbols->s_fontpanelfontface)
#define _sym_fontpanelfontname (_common_symbols->s_fontpanelfontname)
#define _sym_fontpanelfontsize (_common_symbols->s_fontpanelfontsize)
#define _sym_fontsize (_common_symbols->s_fontsize)
#define _sym_fontsizechanged (_common_symbols->s_fontsizechanged)
#define _sym_fonttarget (_common_symbols->s_fonttarget)
#define _sym_forbidclose (_common_symbols->s_forbidclose)
#define _sym_forward (_common_symbols->s_forward)
#define _sym_four (_common_symbols->s_four)
#define _sym_fpic (_common_symbols->s_fpic)
/* The library function free keeps its name, because the macro is called _sym_free and is not
   written as plain free. */
#define _sym_free (_common_symbols->s_free)
#define _sym_freebang (_common_symbols->s_freebang)
#define _sym_freekeys (_common_symbols->s_freekeys)
#define _sym_freepatcherview (_common_symbols->s_freepatcherview)
#define _sym_frgb (_common_symbols->s_frgb)
#define _sym_frgba (_common_symbols->s_frgba)
#define _sym_fromdictionary (_common_symbols->s_fromdictionary)
#define _sym_fromgworld (_common_symbols->s_fromgworld)
#define _sym_frommatrix (_common_symbols->s_frommatrix)
#define _sym_frommatrix_trunc (_common_symbols->s_frommatrix_trunc)
#define _sym_front (_common_symbols->s_front)
#define _sym_frozen (_common_symbols->s_frozen)
#define _sym_frozen_box_attributes (_common_symbols->s_frozen_box_attributes)
#define _sym_frozen_object_attributes (_common_symbols->s_frozen_object_attributes)
#define _sym_frozen_pendingattrs (_common_symbols->s_frozen_pendingattrs)
#define _sym_frozen_text (_common_symbols->s_frozen_text)
#define _sym_fsaa (_common_symbols->s_fsaa)
#define _sym_fullname (_common_symbols->s_fullname)
#define _sym_fullscreen (_common_symbols->s_fullscreen)
#define _sym_funall (_common_symbols->s_funall)
#define _sym_function (_common_symbols->s_function)
#define _sym_g_inout_binlet (_common_symbols->s_g_inout_binlet)
#define _sym_g_qor_newest (_common_symbols->s_g_qor_newest)
#define _sym_g_qor_newest_box (_common_symbols->s_g_qor_newest_box)
#define _sym_gb (_common_symbols->s_gb)
#define _sym_treskframe (_common_symbols->s_treskframe)
/* Code that sends a message by name passes this symbol pointer itself. It stays the same for as
   long as the table holds it, so it can be kept in a variable once read. */
#define _sym_get (_common_symbols->s_get)
#define _sym_get_brz_ob (_common_symbols->s_get_brz_ob)
#define _sym_getargumentlabel (_common_symbols->s_getargumentlabel)
#define _sym_getassoc (_common_symbols->s_getassoc)
#define _sym_getatoms (_common_symbols->s_getatoms)
#define _sym_getattrtext (_common_symbols->s_getattrtext)
#define _sym_getbounds (_common_symbols->s_getbounds)
#define _sym_getboxlayer (_common_symbols->s_getboxlayer)
#define _sym_getcaptioninfo (_common_symbols->s_getcaptioninfo)
#define _sym_getcellcolor (_common_symbols->s_getcellcolor)
#define _sym_getcelldescription (_common_symbols->s_getcelldescription)
#define _sym_getcelleditable (_common_symbols->s_getcelleditable)
#define _sym_getcellfiletypes (_common_symbols->s_getcellfiletypes)
#define _sym_getcellicon (_common_symbols->s_getcellicon)
#define _sym_getcellindentlevel (_common_symbols->s_getcellindentlevel)
#define _sym_getcellmenu (_common_symbols->s_getcellmenu)
#define _sym_getcelltext (_common_symbols->s_getcelltext)
#define _sym_getcelltextlength (_common_symbols->s_getcelltextlength)
#define _sym_getcellunits (_common_symbols->s_getcellunits)
#define _sym_getcellunitsyms (_common_symbols->s_getcellunitsyms)
#define _sym_getcellvalue (_common_symbols->s_getcellvalue)
#define _sym_getcolumnnames (_common_symbols->s_getcolumnnames)
#define _sym_getcomparisonlabel (_common_symbols->s_getcomparisonlabel)
#define _sym_getcomponent (_common_symbols->s_getcomponent)
#define _sym_getcontainedcomponent (_common_symbols->s_getcontainedcomponent)
#define _sym_getdata (_common_symbols->s_getdata)
#define _sym_getdefaultfocuscomponent (_common_symbols->s_getdefaultfocuscomponent)
#define _sym_getdefext (_common_symbols->s_getdefext)
#define _sym_getdeftype (_common_symbols->s_getdeftype)
#define _sym_getdrawparams (_common_symbols->s_getdrawparams)
#define _sym_getdst (_common_symbols->s_getdst)
#define _sym_getfieldlabel (_common_symbols->s_getfieldlabel)
#define _sym_getfindtext (_common_symbols->s_getfindtext)
#define _sym_getflags (_common_symbols->s_getflags)
#define _sym_getfolderpath (_common_symbols->s_getfolderpath)
#define _sym_getfonttarget (_common_symbols->s_getfonttarget)
#define _sym_getfontview (_common_symbols->s_getfontview)
#define _sym_getformat (_common_symbols->s_getformat)
#define _sym_gethintdelay (_common_symbols->s_gethintdelay)
#define _sym_getholder (_common_symbols->s_getholder)
#define _sym_getimage (_common_symbols->s_getimage)
#define _sym_getindex (_common_symbols->s_getindex)
#define _sym_getinfo (_common_symbols->s_getinfo)
#define _sym_getinports (_common_symbols->s_getinports)
#define _sym_getinput (_common_symbols->s_getinput)
#define _sym_getinputlist (_common_symbols->s_getinputlist)
#define _sym_getioproc (_common_symbols->s_getioproc)
#define _sym_getkeys (_common_symbols->s_getkeys)
#define _sym_getlastinsertid (_common_symbols->s_getlastinsertid)
#define _sym_getlayoutinfo (_common_symbols->s_getlayoutinfo)
#define _sym_getlogical (_common_symbols->s_getlogical)
#define _sym_getmatrix (_common_symbols->s_getmatrix)
#define _sym_getmethod (_common_symbols->s_getmethod)
#define _sym_getname (_common_symbols->s_getname)
#define _sym_getnamed (_common_symbols->s_getnamed)
#define _sym_getnamedbox (_common_symbols->s_getnamedbox)
#define _sym_getnextrecord (_common_symbols->s_getnextrecord)
#define _sym_getnthview (_common_symbols->s_getnthview)
#define _sym_getobject (_common_symbols->s_getobject)
#define _sym_getoffset (_common_symbols->s_getoffset)
#define _sym_getoutports (_common_symbols->s_getoutports)
#define _sym_getoutput (_common_symbols->s_getoutput)
#define _sym_getoutputlist (_common_symbols->s_getoutputlist)
#define _sym_getprobevalue (_common_symbols->s_getprobevalue)
#define _sym_getptr (_common_symbols->s_getptr)
#define _sym_getptr_forview (_common_symbols->s_getptr_forview)
#define _sym_getquantifierlabel (_common_symbols->s_getquantifierlabel)
#define _sym_getquery (_common_symbols->s_getquery)
#define _sym_getquerydict (_common_symbols->s_getquerydict)
#define _sym_getquerynames (_common_symbols->s_getquerynames)
#define _sym_getquerytype (_common_symbols->s_getquerytype)
#define _sym_getrect (_common_symbols->s_getrect)
#define _sym_getrowcolor (_common_symbols->s_getrowcolor)
#define _sym_getrowobject (_common_symbols->s_getrowobject)
#define _sym_getselected (_common_symbols->s_getselected)
#define _sym_getsize (_common_symbols->s_getsize)
#define _sym_getsort (_common_symbols->s_getsort)
#define _sym_getspecial (_common_symbols->s_getspecial)
#define _sym_getsrc (_common_symbols->s_getsrc)
#define _sym_getstackbase (_common_symbols->s_getstackbase)
#define _sym_getsyswind (_common_symbols->s_getsyswind)
#define _sym_gettextptr (_common_symbols->s_gettextptr)
#define _sym_gettitle (_common_symbols->s_gettitle)
#define _sym_gettype (_common_symbols->s_gettype)
#define _sym_gettypelist (_common_symbols->s_gettypelist)
#define _sym_getunitstext (_common_symbols->s_getunitstext)
#define _sym_getunitsyms (_common_symbols->s_getunitsyms)
#define _sym_getvalueof (_common_symbols->s_getvalueof)
#define _sym_getvisiblecanvasrect (_common_symbols->s_getvisiblecanvasrect)
#define _sym_getwind (_common_symbols->s_getwind)
#define _sym_getwindowrect (_common_symbols->s_getwindowrect)
/* The macros keep the order of the slots, so the twelve texts that break the alphabet in the table
   break it here too. _sym_line_loop reads slot 567. */
#define _sym_line_loop (_common_symbols->s_line_loop)
#define _sym_line_strip (_common_symbols->s_line_strip)
/* Reads slot 569. _sym_lines2 reads slot 781 and gives the same pointer. */
#define _sym_lines (_common_symbols->s_lines)
#define _sym_points (_common_symbols->s_points)
#define _sym_polygon (_common_symbols->s_polygon)
#define _sym_quad_grid (_common_symbols->s_quad_grid)
#define _sym_quad_strip (_common_symbols->s_quad_strip)
#define _sym_quads (_common_symbols->s_quads)
#define _sym_tri_fan (_common_symbols->s_tri_fan)
#define _sym_tri_grid (_common_symbols->s_tri_grid)
#define _sym_tri_strip (_common_symbols->s_tri_strip)
#define _sym_triangles (_common_symbols->s_triangles)
#define _sym_global (_common_symbols->s_global)
#define _sym_globalpatchername (_common_symbols->s_globalpatchername)
#define _sym_go (_common_symbols->s_go)
#define _sym_grabfocus (_common_symbols->s_grabfocus)
#define _sym_greaterthan (_common_symbols->s_greaterthan)
#define _sym_green (_common_symbols->s_green)
#define _sym_grid (_common_symbols->s_grid)
#define _sym_gridonopen (_common_symbols->s_gridonopen)
#define _sym_gridsize (_common_symbols->s_gridsize)
#define _sym_gridsnap (_common_symbols->s_gridsnap)
#define _sym_gridsnaponopen (_common_symbols->s_gridsnaponopen)
#define _sym_group (_common_symbols->s_group)
#define _sym_grow (_common_symbols->s_grow)
#define _sym_growboth (_common_symbols->s_growboth)
#define _sym_growy (_common_symbols->s_growy)
#define _sym_hasclose (_common_symbols->s_hasclose)
#define _sym_hasdatatype (_common_symbols->s_hasdatatype)
#define _sym_hasgrow (_common_symbols->s_hasgrow)
#define _sym_hashorizscroll (_common_symbols->s_hashorizscroll)
#define _sym_hashtab_entry_free (_common_symbols->s_hashtab_entry_free)
#define _sym_hashtab_entry_new (_common_symbols->s_hashtab_entry_new)
#define _sym_hashtab_free (_common_symbols->s_hashtab_free)
#define _sym_hasmenu (_common_symbols->s_hasmenu)
#define _sym_hasminimize (_common_symbols->s_hasminimize)
#define _sym_hastitlebar (_common_symbols->s_hastitlebar)
#define _sym_hasvertscroll (_common_symbols->s_hasvertscroll)
#define _sym_haszoom (_common_symbols->s_haszoom)
#define _sym_head (_common_symbols->s_head)
#define _sym_height (_common_symbols->s_height)
#define _sym_help (_common_symbols->s_help)
#define _sym_helpfile (_common_symbols->s_helpfile)
#define _sym_helpmenu (_common_symbols->s_helpmenu)
#define _sym_helpname (_common_symbols->s_helpname)
#define _sym_hidden (_common_symbols->s_hidden)
#define _sym_hiddenconnect (_common_symbols->s_hiddenconnect)
#define _sym_hide (_common_symbols->s_hide)
#define _sym_hideablechanged (_common_symbols->s_hideablechanged)
#define _sym_hidecaption (_common_symbols->s_hidecaption)
#define _sym_hidewindow (_common_symbols->s_hidewindow)
#define _sym_hint (_common_symbols->s_hint)
#define _sym_hint_disabled (_common_symbols->s_hint_disabled)
#define _sym_hinttrack (_common_symbols->s_hinttrack)
#define _sym_history (_common_symbols->s_history)
#define _sym_history_entry (_common_symbols->s_history_entry)
#define _sym_hittest (_common_symbols->s_hittest)
#define _sym_holderoptions (_common_symbols->s_holderoptions)
#define _sym_hz (_common_symbols->s_hz)
#define _sym_icon (_common_symbols->s_icon)
#define _sym_id (_common_symbols->s_id)
#define _sym_identifier (_common_symbols->s_identifier)
#define _sym_ignoreclick (_common_symbols->s_ignoreclick)
#define _sym_image (_common_symbols->s_image)
#define _sym_imagefile (_common_symbols->s_imagefile)
#define _sym_imbed (_common_symbols->s_imbed)
/* "imprint" is a text of its own next to "imbed" and "includebg", and no form of "print" in slot
   1062. */
#define _sym_imprint (_common_symbols->s_imprint)
#define _sym_includebg (_common_symbols->s_includebg)
#define _sym_index (_common_symbols->s_index)
#define _sym_info (_common_symbols->s_info)
#define _sym_init (_common_symbols->s_init)
#define _sym_inlet (_common_symbols->s_inlet)
#define _sym_inletinfo (_common_symbols->s_inletinfo)
#define _sym_inletnum (_common_symbols->s_inletnum)
#define _sym_inletoutlet (_common_symbols->s_inletoutlet)
#define _sym_inletscaleratio (_common_symbols->s_inletscaleratio)
#define _sym_inputcount (_common_symbols->s_inputcount)
/* Reads slot 644 and yields the same pointer as _sym_insert2. */
#define _sym_insert (_common_symbols->s_insert)
#define _sym_insertboxtext (_common_symbols->s_insertboxtext)
/* Named after the field, not after the text: there is no symbol "insert2". A search in saved files
   for that spelling would find nothing that comes from this macro. */
#define _sym_insert2 (_common_symbols->s_insert2)
#define _sym_insertpatcher (_common_symbols->s_insertpatcher)
#define _sym_insertsegment (_common_symbols->s_insertsegment)
#define _sym_insetchanged (_common_symbols->s_insetchanged)
#define _sym_insp (_common_symbols->s_insp)
#define _sym_inspectee (_common_symbols->s_inspectee)
#define _sym_inspectees (_common_symbols->s_inspectees)
#define _sym_inspector (_common_symbols->s_inspector)
#define _sym_inspector_clueclass (_common_symbols->s_inspector_clueclass)
#define _sym_inspector_color (_common_symbols->s_inspector_color)
#define _sym_inspector_customize (_common_symbols->s_inspector_customize)
#define _sym_inspector_editor (_common_symbols->s_inspector_editor)
#define _sym_inspector_fontattr (_common_symbols->s_inspector_fontattr)
#define _sym_inspector_rect (_common_symbols->s_inspector_rect)
#define _sym_inspector_tab (_common_symbols->s_inspector_tab)
#define _sym_inspector_tabheight (_common_symbols->s_inspector_tabheight)
#define _sym_inspector_title (_common_symbols->s_inspector_title)
#define _sym_inspector_toolbarid (_common_symbols->s_inspector_toolbarid)
#define _sym_inspectorchange (_common_symbols->s_inspectorchange)
#define _sym_instance_attributes (_common_symbols->s_instance_attributes)
#define _sym_instanceattr (_common_symbols->s_instanceattr)
/* As with the other type words, this is the symbol for the text. The sized forms have macros of
   their own. */
#define _sym_int (_common_symbols->s_int)
#define _sym_int16 (_common_symbols->s_int16)
#define _sym_int24 (_common_symbols->s_int24)
#define _sym_int32 (_common_symbols->s_int32)
#define _sym_int8 (_common_symbols->s_int8)
#define _sym_interface (_common_symbols->s_interface)
#define _sym_interp (_common_symbols->s_interp)
#define _sym_interp_arg (_common_symbols->s_interp_arg)
#define _sym_interval (_common_symbols->s_interval)
#define _sym_invalidate (_common_symbols->s_invalidate)
#define _sym_invalidateallboxlayers (_common_symbols->s_invalidateallboxlayers)
#define _sym_invalidateboxlayer (_common_symbols->s_invalidateboxlayer)
#define _sym_invalidatetoolbar (_common_symbols->s_invalidatetoolbar)
#define _sym_invis (_common_symbols->s_invis)
#define _sym_invisaction (_common_symbols->s_invisaction)
#define _sym_invisible (_common_symbols->s_invisible)
#define _sym_invlabel (_common_symbols->s_invlabel)
#define _sym_invmsg (_common_symbols->s_invmsg)
#define _sym_ioname (_common_symbols->s_ioname)
#define _sym_ioproc (_common_symbols->s_ioproc)
#define _sym_is (_common_symbols->s_is)
#define _sym_iscolumnvisible (_common_symbols->s_iscolumnvisible)
#define _sym_isfile (_common_symbols->s_isfile)
#define _sym_isfirstin (_common_symbols->s_isfirstin)
#define _sym_isfolder (_common_symbols->s_isfolder)
/* The macro name follows the field with its underscores, while the symbol has the text
   "iso-8859-1". */
#define _sym_iso_8859_1 (_common_symbols->s_iso_8859_1)
#define _sym_isproto (_common_symbols->s_isproto)
#define _sym_isselectedqueryremovable (_common_symbols->s_isselectedqueryremovable)
#define _sym_isselectionvalid (_common_symbols->s_isselectionvalid)
#define _sym_issystemquery (_common_symbols->s_issystemquery)
#define _sym_italic (_common_symbols->s_italic)
#define _sym_items (_common_symbols->s_items)
#define _sym_iterate (_common_symbols->s_iterate)
#define _sym_javascript (_common_symbols->s_javascript)
#define _sym_jbogus (_common_symbols->s_jbogus)
#define _sym_jbox (_common_symbols->s_jbox)
#define _sym_jbox_bytecount (_common_symbols->s_jbox_bytecount)
#define _sym_jbox_instances (_common_symbols->s_jbox_instances)
#define _sym_jboxattr (_common_symbols->s_jboxattr)
#define _sym_jdrag (_common_symbols->s_jdrag)
#define _sym_jed (_common_symbols->s_jed)
#define _sym_jgraphics (_common_symbols->s_jgraphics)
/* These eight macros stand among the "j" names because they follow the slots. _sym_brz_attr_offset
   reads slot 709. */
#define _sym_brz_attr_offset (_common_symbols->s_brz_attr_offset)
#define _sym_brz_attr_offset_array (_common_symbols->s_brz_attr_offset_array)
#define _sym_brz_attribute (_common_symbols->s_brz_attribute)
#define _sym_brz_gl_texture (_common_symbols->s_brz_gl_texture)
#define _sym_brz_linklist (_common_symbols->s_brz_linklist)
#define _sym_brz_matrix (_common_symbols->s_brz_matrix)
#define _sym_brz_mop (_common_symbols->s_brz_mop)
#define _sym_brz_namespace (_common_symbols->s_brz_namespace)
#define _sym_jpatcher (_common_symbols->s_jpatcher)
#define _sym_jpatcher_bytecount (_common_symbols->s_jpatcher_bytecount)
#define _sym_jpatcher_instances (_common_symbols->s_jpatcher_instances)
#define _sym_jpatchercontroller (_common_symbols->s_jpatchercontroller)
#define _sym_jpatcherholder (_common_symbols->s_jpatcherholder)
#define _sym_jpatchline (_common_symbols->s_jpatchline)
#define _sym_jpg (_common_symbols->s_jpg)
#define _sym_jsave (_common_symbols->s_jsave)
/* The capitals are part of the macro name too. Writing _sym_json is an undeclared name and is
   reported by the compiler, unlike a mix-up of two names that both exist. */
#define _sym_JSON (_common_symbols->s_JSON)
#define _sym_jsonreader (_common_symbols->s_jsonreader)
#define _sym_jsonwriter (_common_symbols->s_jsonwriter)
#define _sym_juibogus (_common_symbols->s_juibogus)
#define _sym_juiobject (_common_symbols->s_juiobject)
#define _sym_jundo_command (_common_symbols->s_jundo_command)
#define _sym_jundo_commandgroup (_common_symbols->s_jundo_commandgroup)
#define _sym_jweb_history (_common_symbols->s_jweb_history)
#define _sym_jwind (_common_symbols->s_jwind)
#define _sym_kb (_common_symbols->s_kb)
#define _sym_key (_common_symbols->s_key)
/* The symbol names a key by its text. It is not a key code, so it must be compared with a symbol
   and not with a number from a key event. */
#define _sym_key_backslash (_common_symbols->s_key_backslash)
#define _sym_key_backspace (_common_symbols->s_key_backspace)
#define _sym_key_clear (_common_symbols->s_key_clear)
#define _sym_key_delete (_common_symbols->s_key_delete)
#define _sym_key_downarrow (_common_symbols->s_key_downarrow)
#define _sym_key_end (_common_symbols->s_key_end)
#define _sym_key_enter (_common_symbols->s_key_enter)
#define _sym_key_esc (_common_symbols->s_key_esc)
#define _sym_key_grave (_common_symbols->s_key_grave)
#define _sym_key_helpkey (_common_symbols->s_key_helpkey)
#define _sym_key_home (_common_symbols->s_key_home)
#define _sym_key_insert (_common_symbols->s_key_insert)
#define _sym_key_leftarrow (_common_symbols->s_key_leftarrow)
#define _sym_key_optionspace (_common_symbols->s_key_optionspace)
#define _sym_key_pagedown (_common_symbols->s_key_pagedown)
#define _sym_key_pageup (_common_symbols->s_key_pageup)
#define _sym_key_return (_common_symbols->s_key_return)
#define _sym_key_rightarrow (_common_symbols->s_key_rightarrow)
#define _sym_key_spacebar (_common_symbols->s_key_spacebar)
#define _sym_key_tab (_common_symbols->s_key_tab)
#define _sym_key_tilde (_common_symbols->s_key_tilde)
#define _sym_key_uparrow (_common_symbols->s_key_uparrow)
#define _sym_key_vertbar (_common_symbols->s_key_vertbar)
#define _sym_keyaction (_common_symbols->s_keyaction)
#define _sym_keyfilter (_common_symbols->s_keyfilter)
#define _sym_keyfocuschanged (_common_symbols->s_keyfocuschanged)
#define _sym_keymessage (_common_symbols->s_keymessage)
#define _sym_kind (_common_symbols->s_kind)
#define _sym_kindenum (_common_symbols->s_kindenum)
#define _sym_kindis (_common_symbols->s_kindis)
#define _sym_kindmenu (_common_symbols->s_kindmenu)
#define _sym_label (_common_symbols->s_label)
#define _sym_labels (_common_symbols->s_labels)
#define _sym_last (_common_symbols->s_last)
#define _sym_last_access (_common_symbols->s_last_access)
#define _sym_lastmessage (_common_symbols->s_lastmessage)
#define _sym_lastmodified (_common_symbols->s_lastmodified)
#define _sym_lastobject (_common_symbols->s_lastobject)
#define _sym_latency (_common_symbols->s_latency)
#define _sym_lessthan (_common_symbols->s_lessthan)
#define _sym_linear (_common_symbols->s_linear)
#define _sym_linechanged (_common_symbols->s_linechanged)
#define _sym_linecontextmenu (_common_symbols->s_linecontextmenu)
#define _sym_linecount (_common_symbols->s_linecount)
#define _sym_linenotify (_common_symbols->s_linenotify)
/* Second macro for the text "lines", with the same pointer as _sym_lines. Either can be used. */
#define _sym_lines2 (_common_symbols->s_lines2)
#define _sym_lineup (_common_symbols->s_lineup)
#define _sym_list (_common_symbols->s_list)
#define _sym_list_rowcomponent (_common_symbols->s_list_rowcomponent)
#define _sym_list_setvalue (_common_symbols->s_list_setvalue)
#define _sym_listboxprototype (_common_symbols->s_listboxprototype)
#define _sym_listfiles (_common_symbols->s_listfiles)
#define _sym_listwindow (_common_symbols->s_listwindow)
#define _sym_loadbang (_common_symbols->s_loadbang)
#define _sym_local (_common_symbols->s_local)
#define _sym_lock (_common_symbols->s_lock)
#define _sym_locked (_common_symbols->s_locked)
#define _sym_locked_iocolor (_common_symbols->s_locked_iocolor)
#define _sym_lockeddragscroll (_common_symbols->s_lockeddragscroll)
#define _sym_lockedpatchercontextmenu (_common_symbols->s_lockedpatchercontextmenu)
#define _sym_log (_common_symbols->s_log)
#define _sym_long (_common_symbols->s_long)
#define _sym_lookup (_common_symbols->s_lookup)
#define _sym_lookupcommand (_common_symbols->s_lookupcommand)
#define _sym_loop (_common_symbols->s_loop)
#define _sym_macroman (_common_symbols->s_macroman)
#define _sym_mainsearchentry (_common_symbols->s_mainsearchentry)
#define _sym_makearray (_common_symbols->s_makearray)
#define _sym_makeview (_common_symbols->s_makeview)
#define _sym_margin (_common_symbols->s_margin)
#define _sym_matchdragrole (_common_symbols->s_matchdragrole)
#define _sym_matchinspectees (_common_symbols->s_matchinspectees)
#define _sym_matrix (_common_symbols->s_matrix)
#define _sym_matrix_calc (_common_symbols->s_matrix_calc)
#define _sym_matrixctrl (_common_symbols->s_matrixctrl)
#define _sym_matrixname (_common_symbols->s_matrixname)
/* The "qor" names are listed under "m", as in the table. _sym_qor reads slot 812. */
#define _sym_qor (_common_symbols->s_qor)
#define _sym_qor_brz_classex (_common_symbols->s_qor_brz_classex)
#define _sym_qorapplication (_common_symbols->s_qorapplication)
#define _sym_qorclass (_common_symbols->s_qorclass)
#define _sym_qordebug (_common_symbols->s_qordebug)
#define _sym_maxdim (_common_symbols->s_maxdim)
#define _sym_maximize (_common_symbols->s_maximize)
#define _sym_qormessage (_common_symbols->s_qormessage)
#define _sym_maxplanecount (_common_symbols->s_maxplanecount)
#define _sym_qorwindow (_common_symbols->s_qorwindow)
#define _sym_mb (_common_symbols->s_mb)
#define _sym_measuretext (_common_symbols->s_measuretext)
#define _sym_menu (_common_symbols->s_menu)
#define _sym_menubar (_common_symbols->s_menubar)
#define _sym_menus (_common_symbols->s_menus)
#define _sym_menus_runtime (_common_symbols->s_menus_runtime)
#define _sym_message (_common_symbols->s_message)
#define _sym_messages (_common_symbols->s_messages)
#define _sym_metadata (_common_symbols->s_metadata)
#define _sym_metadatalist (_common_symbols->s_metadatalist)
#define _sym_metadatawindow (_common_symbols->s_metadatawindow)
#define _sym_methodall (_common_symbols->s_methodall)
#define _sym_methodindex (_common_symbols->s_methodindex)
#define _sym_methods (_common_symbols->s_methods)
#define _sym_midpoints (_common_symbols->s_midpoints)
#define _sym_min (_common_symbols->s_min)
#define _sym_mindim (_common_symbols->s_mindim)
#define _sym_minimize (_common_symbols->s_minimize)
#define _sym_minplanecount (_common_symbols->s_minplanecount)
/* The word "minus", slot 841. For the sign use _sym_char_minus, slot 162. */
#define _sym_minus (_common_symbols->s_minus)
#define _sym_mode (_common_symbols->s_mode)
#define _sym_modified (_common_symbols->s_modified)
#define _sym_monitor (_common_symbols->s_monitor)
#define _sym_months (_common_symbols->s_months)
#define _sym_mousedoubleclick (_common_symbols->s_mousedoubleclick)
#define _sym_mousedown (_common_symbols->s_mousedown)
#define _sym_mousedownonchar (_common_symbols->s_mousedownonchar)
#define _sym_mousedrag (_common_symbols->s_mousedrag)
#define _sym_mousedragdelta (_common_symbols->s_mousedragdelta)
#define _sym_mouseenter (_common_symbols->s_mouseenter)
#define _sym_mouseleave (_common_symbols->s_mouseleave)
#define _sym_mousemove (_common_symbols->s_mousemove)
#define _sym_mousescale (_common_symbols->s_mousescale)
#define _sym_mouseup (_common_symbols->s_mouseup)
#define _sym_mousewheel (_common_symbols->s_mousewheel)
#define _sym_move (_common_symbols->s_move)
#define _sym_moveboxes (_common_symbols->s_moveboxes)
#define _sym_moved (_common_symbols->s_moved)
#define _sym_moveifoffdisplay (_common_symbols->s_moveifoffdisplay)
#define _sym_movelines (_common_symbols->s_movelines)
#define _sym_movesegment (_common_symbols->s_movesegment)
#define _sym_moviedim (_common_symbols->s_moviedim)
#define _sym_moviefile (_common_symbols->s_moviefile)
#define _sym_ms (_common_symbols->s_ms)
/* Stands for the text "ms-ansi". The underscore exists just in the C names. */
#define _sym_ms_ansi (_common_symbols->s_ms_ansi)
#define _sym_mulaw (_common_symbols->s_mulaw)
#define _sym_mult (_common_symbols->s_mult)
#define _sym_multiboxcontextmenu (_common_symbols->s_multiboxcontextmenu)
#define _sym_multilinecontextmenu (_common_symbols->s_multilinecontextmenu)
#define _sym_mute (_common_symbols->s_mute)
#define _sym_name (_common_symbols->s_name)
#define _sym_name_changed (_common_symbols->s_name_changed)
#define _sym_name_rowcomponent (_common_symbols->s_name_rowcomponent)
#define _sym_name_setvalue (_common_symbols->s_name_setvalue)
#define _sym_name_textcolor (_common_symbols->s_name_textcolor)
#define _sym_name_textstyle (_common_symbols->s_name_textstyle)
#define _sym_name_width (_common_symbols->s_name_width)
#define _sym_nameinspector (_common_symbols->s_nameinspector)
#define _sym_nativewindow (_common_symbols->s_nativewindow)
#define _sym_navkey (_common_symbols->s_navkey)
/* Usable in C++ for the same reason as _sym_delete: the keyword is part of a longer name. */
#define _sym_new (_common_symbols->s_new)
#define _sym_newcopy (_common_symbols->s_newcopy)
#define _sym_newdefault (_common_symbols->s_newdefault)
#define _sym_newex (_common_symbols->s_newex)
#define _sym_newfilebrowser (_common_symbols->s_newfilebrowser)
#define _sym_newfolder (_common_symbols->s_newfolder)
#define _sym_newlines (_common_symbols->s_newlines)
#define _sym_newobj (_common_symbols->s_newobj)
#define _sym_newobject (_common_symbols->s_newobject)
#define _sym_newobjects (_common_symbols->s_newobjects)
#define _sym_newpatcherview (_common_symbols->s_newpatcherview)
#define _sym_newpatchline (_common_symbols->s_newpatchline)
#define _sym_newquery (_common_symbols->s_newquery)
#define _sym_next (_common_symbols->s_next)
#define _sym_nextline (_common_symbols->s_nextline)
#define _sym_nextobject (_common_symbols->s_nextobject)
#define _sym_nextrecord (_common_symbols->s_nextrecord)
#define _sym_nextview (_common_symbols->s_nextview)
#define _sym_nfilters (_common_symbols->s_nfilters)
/* Macro names are sensitive to case, as the symbol is. _sym_No yields "No", and there is no
   _sym_no. */
#define _sym_No (_common_symbols->s_No)
#define _sym_noactivate (_common_symbols->s_noactivate)
#define _sym_nobox (_common_symbols->s_nobox)
#define _sym_noclipse (_common_symbols->s_noclipse)
#define _sym_noclose (_common_symbols->s_noclose)
#define _sym_noedit (_common_symbols->s_noedit)
#define _sym_noeval (_common_symbols->s_noeval)
#define _sym_nofloat (_common_symbols->s_nofloat)
#define _sym_nofontpanel (_common_symbols->s_nofontpanel)
#define _sym_nogrow (_common_symbols->s_nogrow)
#define _sym_nomad (_common_symbols->s_nomad)
#define _sym_nomenu (_common_symbols->s_nomenu)
#define _sym_nominimize (_common_symbols->s_nominimize)
#define _sym_none (_common_symbols->s_none)
#define _sym_nonomad (_common_symbols->s_nonomad)
#define _sym_normalheight (_common_symbols->s_normalheight)
#define _sym_normalwidth (_common_symbols->s_normalwidth)
#define _sym_noscroll (_common_symbols->s_noscroll)
#define _sym_not (_common_symbols->s_not)
#define _sym_notevalues (_common_symbols->s_notevalues)
#define _sym_empty (_common_symbols->s_empty)
#define _sym_notify (_common_symbols->s_notify)
#define _sym_notifyall (_common_symbols->s_notifyall)
#define _sym_notifyall_delete (_common_symbols->s_notifyall_delete)
#define _sym_notifyall_new (_common_symbols->s_notifyall_new)
#define _sym_notitle (_common_symbols->s_notitle)
#define _sym_nozoom (_common_symbols->s_nozoom)
#define _sym_nth (_common_symbols->s_nth)
/* Reads the symbol "number" from slot 929. The integer in slot 0 has no macro and is read as
   _common_symbols->number. */
#define _sym_number (_common_symbols->s_number)
#define _sym_number_paint (_common_symbols->s_number_paint)
#define _sym_number_rowcomponent (_common_symbols->s_number_rowcomponent)
#define _sym_number_setvalue (_common_symbols->s_number_setvalue)
#define _sym_numfields (_common_symbols->s_numfields)
#define _sym_nummidpoints (_common_symbols->s_nummidpoints)
#define _sym_numrecords (_common_symbols->s_numrecords)
#define _sym_numresults (_common_symbols->s_numresults)
#define _sym_numrowschanged (_common_symbols->s_numrowschanged)
#define _sym_numtabs (_common_symbols->s_numtabs)
#define _sym_numviews (_common_symbols->s_numviews)
#define _sym_numwindowviews (_common_symbols->s_numwindowviews)
#define _sym_ob_sym (_common_symbols->s_ob_sym)
#define _sym_obex_container (_common_symbols->s_obex_container)
#define _sym_objargs (_common_symbols->s_objargs)
#define _sym_object (_common_symbols->s_object)
#define _sym_object_id (_common_symbols->s_object_id)
#define _sym_objectcount (_common_symbols->s_objectcount)
#define _sym_objectfilename (_common_symbols->s_objectfilename)
#define _sym_objectlist (_common_symbols->s_objectlist)
#define _sym_objectpalette (_common_symbols->s_objectpalette)
#define _sym_objectview_doubleclick (_common_symbols->s_objectview_doubleclick)
#define _sym_objectview_selected (_common_symbols->s_objectview_selected)
#define _sym_objptr2index (_common_symbols->s_objptr2index)
#define _sym_objtype (_common_symbols->s_objtype)
#define _sym_obtrusiveerror (_common_symbols->s_obtrusiveerror)
#define _sym_offset (_common_symbols->s_offset)
#define _sym_offset_rowcomponent (_common_symbols->s_offset_rowcomponent)
#define _sym_offset_setvalue (_common_symbols->s_offset_setvalue)
#define _sym_offsetfrom (_common_symbols->s_offsetfrom)
#define _sym_offsetmidpoints (_common_symbols->s_offsetmidpoints)
#define _sym_okclose (_common_symbols->s_okclose)
#define _sym_oksize (_common_symbols->s_oksize)
#define _sym_one (_common_symbols->s_one)
#define _sym_onoff (_common_symbols->s_onoff)
#define _sym_opaque (_common_symbols->s_opaque)
#define _sym_open (_common_symbols->s_open)
#define _sym_openassoc (_common_symbols->s_openassoc)
#define _sym_openfile (_common_symbols->s_openfile)
#define _sym_openinpresentation (_common_symbols->s_openinpresentation)
#define _sym_openquery (_common_symbols->s_openquery)
#define _sym_openrect (_common_symbols->s_openrect)
#define _sym_openweb (_common_symbols->s_openweb)
#define _sym_optional (_common_symbols->s_optional)
#define _sym_optionsdirty (_common_symbols->s_optionsdirty)
#define _sym_order (_common_symbols->s_order)
#define _sym_order_by (_common_symbols->s_order_by)
#define _sym_orderbefore (_common_symbols->s_orderbefore)
#define _sym_orderfront (_common_symbols->s_orderfront)
#define _sym_orientation (_common_symbols->s_orientation)
#define _sym_outlet (_common_symbols->s_outlet)
#define _sym_outletnum (_common_symbols->s_outletnum)
#define _sym_outline (_common_symbols->s_outline)
#define _sym_outmode (_common_symbols->s_outmode)
#define _sym_output (_common_symbols->s_output)
#define _sym_outputcount (_common_symbols->s_outputcount)
#define _sym_outputmatrix (_common_symbols->s_outputmatrix)
#define _sym_outputmode (_common_symbols->s_outputmode)
#define _sym_overdrive (_common_symbols->s_overdrive)
#define _sym_owner (_common_symbols->s_owner)
#define _sym_ownervis (_common_symbols->s_ownervis)
#define _sym_p (_common_symbols->s_p)
#define _sym_paint (_common_symbols->s_paint)
#define _sym_paintsbackground (_common_symbols->s_paintsbackground)
#define _sym_palette_action (_common_symbols->s_palette_action)
#define _sym_palette_caption (_common_symbols->s_palette_caption)
#define _sym_palette_category (_common_symbols->s_palette_category)
#define _sym_palette_numerical_order (_common_symbols->s_palette_numerical_order)
#define _sym_palette_order (_common_symbols->s_palette_order)
#define _sym_palette_protocount (_common_symbols->s_palette_protocount)
#define _sym_palette_tab_action (_common_symbols->s_palette_tab_action)
#define _sym_parameter_enable (_common_symbols->s_parameter_enable)
#define _sym_parent (_common_symbols->s_parent)
#define _sym_parentclass (_common_symbols->s_parentclass)
#define _sym_parentpatcher (_common_symbols->s_parentpatcher)
#define _sym_parse (_common_symbols->s_parse)
#define _sym_parsefile (_common_symbols->s_parsefile)
#define _sym_paste (_common_symbols->s_paste)
#define _sym_pastefileintoobject (_common_symbols->s_pastefileintoobject)
#define _sym_pastefrom (_common_symbols->s_pastefrom)
#define _sym_pastereplace (_common_symbols->s_pastereplace)
/* Follows the path _common_symbols, then field s_patcher, then the stored pointer. In if (msg ==
   _sym_patcher) msg must be a symbol pointer, and the test costs two reads and one comparison
   whatever the length of the text. */
#define _sym_patcher (_common_symbols->s_patcher)
#define _sym_patchercomponent (_common_symbols->s_patchercomponent)
#define _sym_patchercontextmenu (_common_symbols->s_patchercontextmenu)
#define _sym_patchereditor (_common_symbols->s_patchereditor)
#define _sym_patchername (_common_symbols->s_patchername)
#define _sym_patchernotify (_common_symbols->s_patchernotify)
#define _sym_patcherview (_common_symbols->s_patcherview)
#define _sym_patcherview_instances (_common_symbols->s_patcherview_instances)
#define _sym_patcherview_invis (_common_symbols->s_patcherview_invis)
#define _sym_patcherview_notify_locked (_common_symbols->s_patcherview_notify_locked)
#define _sym_patcherview_notify_presentation (_common_symbols->s_patcherview_notify_presentation)
#define _sym_patcherview_vis (_common_symbols->s_patcherview_vis)
#define _sym_patching_position (_common_symbols->s_patching_position)
#define _sym_patching_rect (_common_symbols->s_patching_rect)
#define _sym_patching_size (_common_symbols->s_patching_size)
#define _sym_patchline (_common_symbols->s_patchline)
#define _sym_path (_common_symbols->s_path)
#define _sym_pattrstorage (_common_symbols->s_pattrstorage)
#define _sym_pclose (_common_symbols->s_pclose)
#define _sym_pending (_common_symbols->s_pending)
#define _sym_pic (_common_symbols->s_pic)
#define _sym_pictctrl (_common_symbols->s_pictctrl)
#define _sym_plane (_common_symbols->s_plane)
#define _sym_planecount (_common_symbols->s_planecount)
#define _sym_planelink (_common_symbols->s_planelink)
#define _sym_plugconfig (_common_symbols->s_plugconfig)
#define _sym_plus (_common_symbols->s_plus)
#define _sym_png (_common_symbols->s_png)
#define _sym_pointer (_common_symbols->s_pointer)
#define _sym_popupmenu (_common_symbols->s_popupmenu)
#define _sym_portenable (_common_symbols->s_portenable)
#define _sym_position (_common_symbols->s_position)
#define _sym_postname (_common_symbols->s_postname)
/* Yields the text "#B". The five _sym_pound_ macros are the way to reach the texts that begin with
   "#", as no macro name can contain that sign. */
#define _sym_pound_B (_common_symbols->s_pound_B)
#define _sym_pound_D (_common_symbols->s_pound_D)
#define _sym_pound_N (_common_symbols->s_pound_N)
#define _sym_pound_P (_common_symbols->s_pound_P)
#define _sym_pound_X (_common_symbols->s_pound_X)
#define _sym_preferences (_common_symbols->s_preferences)
#define _sym_preload (_common_symbols->s_preload)
#define _sym_presentation (_common_symbols->s_presentation)
#define _sym_presentation_linecount (_common_symbols->s_presentation_linecount)
#define _sym_presentation_position (_common_symbols->s_presentation_position)
#define _sym_presentation_rect (_common_symbols->s_presentation_rect)
#define _sym_presentation_size (_common_symbols->s_presentation_size)
/* One of three easily confused names: _sym__preset with two underscores reads slot 1, this one
   slot 1055 and _sym_vpreset slot 1424. */
#define _sym_preset (_common_symbols->s_preset)
#define _sym_preset_data (_common_symbols->s_preset_data)
#define _sym_preview (_common_symbols->s_preview)
#define _sym_preview_image (_common_symbols->s_preview_image)
#define _sym_previewheight (_common_symbols->s_previewheight)
#define _sym_previewimagedata (_common_symbols->s_previewimagedata)
#define _sym_prevobject (_common_symbols->s_prevobject)
#define _sym_print (_common_symbols->s_print)
#define _sym_priority (_common_symbols->s_priority)
#define _sym_prototype (_common_symbols->s_prototype)
#define _sym_prototype_binbuf (_common_symbols->s_prototype_binbuf)
#define _sym_prototypename (_common_symbols->s_prototypename)
#define _sym_psave (_common_symbols->s_psave)
#define _sym_pulsate (_common_symbols->s_pulsate)
#define _sym_pupdate (_common_symbols->s_pupdate)
#define _sym_quantifier (_common_symbols->s_quantifier)
#define _sym_quantifier_exists (_common_symbols->s_quantifier_exists)
#define _sym_quantifiers (_common_symbols->s_quantifiers)
#define _sym_quantize (_common_symbols->s_quantize)
#define _sym_queries (_common_symbols->s_queries)
#define _sym_query (_common_symbols->s_query)
#define _sym_query_selected (_common_symbols->s_query_selected)
#define _sym_querycontroller (_common_symbols->s_querycontroller)
#define _sym_queryid (_common_symbols->s_queryid)
#define _sym_querylist (_common_symbols->s_querylist)
#define _sym_queryname (_common_symbols->s_queryname)
#define _sym_querypreview (_common_symbols->s_querypreview)
#define _sym_querysearch (_common_symbols->s_querysearch)
#define _sym_quickmap (_common_symbols->s_quickmap)
#define _sym_quit (_common_symbols->s_quit)
#define _sym_quitting (_common_symbols->s_quitting)
#define _sym_radial (_common_symbols->s_radial)
#define _sym_range (_common_symbols->s_range)
#define _sym_rawfind (_common_symbols->s_rawfind)
#define _sym_rawwindsave (_common_symbols->s_rawwindsave)
#define _sym_rawwindsaveas (_common_symbols->s_rawwindsaveas)
#define _sym_read (_common_symbols->s_read)
#define _sym_readonly (_common_symbols->s_readonly)
#define _sym_realclass (_common_symbols->s_realclass)
#define _sym_rebuilding (_common_symbols->s_rebuilding)
#define _sym_recordbyindex (_common_symbols->s_recordbyindex)
#define _sym_recreate_invis (_common_symbols->s_recreate_invis)
#define _sym_recreate_vis (_common_symbols->s_recreate_vis)
#define _sym_rect (_common_symbols->s_rect)
#define _sym_rectangle (_common_symbols->s_rectangle)
#define _sym_rectangular (_common_symbols->s_rectangular)
#define _sym_red (_common_symbols->s_red)
#define _sym_redostack (_common_symbols->s_redostack)
#define _sym_redraw (_common_symbols->s_redraw)
#define _sym_redrawcontents (_common_symbols->s_redrawcontents)
#define _sym_reference (_common_symbols->s_reference)
#define _sym_reffile (_common_symbols->s_reffile)
#define _sym_refinequery (_common_symbols->s_refinequery)
#define _sym_refresh (_common_symbols->s_refresh)
#define _sym_register (_common_symbols->s_register)
#define _sym_remove (_common_symbols->s_remove)
#define _sym_removeattr (_common_symbols->s_removeattr)
#define _sym_removeattr_enable (_common_symbols->s_removeattr_enable)
#define _sym_removeboxlayer (_common_symbols->s_removeboxlayer)
#define _sym_removeclient (_common_symbols->s_removeclient)
#define _sym_removefrompresentation (_common_symbols->s_removefrompresentation)
#define _sym_removelines (_common_symbols->s_removelines)
#define _sym_removeobjects (_common_symbols->s_removeobjects)
#define _sym_removesegment (_common_symbols->s_removesegment)
#define _sym_removeslot (_common_symbols->s_removeslot)
#define _sym_removewiretap (_common_symbols->s_removewiretap)
#define _sym_rename (_common_symbols->s_rename)
#define _sym_renumberslot (_common_symbols->s_renumberslot)
#define _sym_replace (_common_symbols->s_replace)
#define _sym_replaced_args (_common_symbols->s_replaced_args)
#define _sym_reschedule (_common_symbols->s_reschedule)
#define _sym_reset (_common_symbols->s_reset)
#define _sym_resize (_common_symbols->s_resize)
#define _sym_resizeaction (_common_symbols->s_resizeaction)
#define _sym_resized (_common_symbols->s_resized)
#define _sym_resizelimits (_common_symbols->s_resizelimits)
#define _sym_resizenotify (_common_symbols->s_resizenotify)
#define _sym_resolve_name (_common_symbols->s_resolve_name)
#define _sym_resolve_raw (_common_symbols->s_resolve_raw)
#define _sym_resort (_common_symbols->s_resort)
#define _sym_resource (_common_symbols->s_resource)
#define _sym_respondtoclick (_common_symbols->s_respondtoclick)
#define _sym_restore (_common_symbols->s_restore)
#define _sym_restrict_dim (_common_symbols->s_restrict_dim)
#define _sym_restrict_planecount (_common_symbols->s_restrict_planecount)
#define _sym_restrict_type (_common_symbols->s_restrict_type)
#define _sym_result (_common_symbols->s_result)
#define _sym_retain (_common_symbols->s_retain)
#define _sym_revealinfinder (_common_symbols->s_revealinfinder)
#define _sym_reverse (_common_symbols->s_reverse)
#define _sym_rgb (_common_symbols->s_rgb)
#define _sym_rgba (_common_symbols->s_rgba)
#define _sym_rolename (_common_symbols->s_rolename)
#define _sym_rotate (_common_symbols->s_rotate)
#define _sym_rounded (_common_symbols->s_rounded)
#define _sym_rowcolorchanged (_common_symbols->s_rowcolorchanged)
#define _sym_rowcomponent (_common_symbols->s_rowcomponent)
#define _sym_rowenabled (_common_symbols->s_rowenabled)
#define _sym_rowhead (_common_symbols->s_rowhead)
#define _sym_rowheightchanged (_common_symbols->s_rowheightchanged)
#define _sym_safebang (_common_symbols->s_safebang)
#define _sym_safeclear (_common_symbols->s_safeclear)
#define _sym_samples (_common_symbols->s_samples)
/* Gives "save". The next macro gives "save2", a different symbol, so here the two are not
   interchangeable in the way _sym_delete and _sym_delete2 are. */
#define _sym_save (_common_symbols->s_save)
#define _sym_save2 (_common_symbols->s_save2)
#define _sym_saveas (_common_symbols->s_saveas)
#define _sym_saveboxprototype (_common_symbols->s_saveboxprototype)
#define _sym_saved_object_attributes (_common_symbols->s_saved_object_attributes)
#define _sym_savefilepath (_common_symbols->s_savefilepath)
#define _sym_savelasttab (_common_symbols->s_savelasttab)
#define _sym_savequery (_common_symbols->s_savequery)
#define _sym_saveto (_common_symbols->s_saveto)
#define _sym_savewindow (_common_symbols->s_savewindow)
#define _sym_savingdefault (_common_symbols->s_savingdefault)
#define _sym_scale (_common_symbols->s_scale)
#define _sym_script (_common_symbols->s_script)
#define _sym_scrollanimatetime (_common_symbols->s_scrollanimatetime)
#define _sym_scrolloffset (_common_symbols->s_scrolloffset)
#define _sym_scrollorigin (_common_symbols->s_scrollorigin)
#define _sym_scrollposition (_common_symbols->s_scrollposition)
#define _sym_scrollselectedobjectsintoview (_common_symbols->s_scrollselectedobjectsintoview)
#define _sym_scrollto (_common_symbols->s_scrollto)
#define _sym_scrollviewtoshow (_common_symbols->s_scrollviewtoshow)
#define _sym_search (_common_symbols->s_search)
#define _sym_searchterm (_common_symbols->s_searchterm)
#define _sym_searchtext (_common_symbols->s_searchtext)
#define _sym_select (_common_symbols->s_select)
#define _sym_selectallonedit (_common_symbols->s_selectallonedit)
#define _sym_selectbox (_common_symbols->s_selectbox)
#define _sym_selectcategory (_common_symbols->s_selectcategory)
#define _sym_selectcell (_common_symbols->s_selectcell)
#define _sym_selectdropped (_common_symbols->s_selectdropped)
#define _sym_selected (_common_symbols->s_selected)
#define _sym_selectedboxes (_common_symbols->s_selectedboxes)
#define _sym_selectedlines (_common_symbols->s_selectedlines)
#define _sym_selectedrow (_common_symbols->s_selectedrow)
#define _sym_selectedrow_contextual (_common_symbols->s_selectedrow_contextual)
#define _sym_selfsave (_common_symbols->s_selfsave)
#define _sym_selmode (_common_symbols->s_selmode)
#define _sym_send (_common_symbols->s_send)
#define _sym_sendbackward (_common_symbols->s_sendbackward)
#define _sym_sendbox (_common_symbols->s_sendbox)
#define _sym_sendboxmsg (_common_symbols->s_sendboxmsg)
#define _sym_senderclasssym (_common_symbols->s_senderclasssym)
#define _sym_sendtoback (_common_symbols->s_sendtoback)
#define _sym_session_usage_count (_common_symbols->s_session_usage_count)
/* Comes before the other "set" macros and matches just the text "set". */
#define _sym_set (_common_symbols->s_set)
#define _sym_setall (_common_symbols->s_setall)
#define _sym_setassoc (_common_symbols->s_setassoc)
#define _sym_setatoms (_common_symbols->s_setatoms)
#define _sym_setattr (_common_symbols->s_setattr)
#define _sym_setboxrect (_common_symbols->s_setboxrect)
#define _sym_setcellunits (_common_symbols->s_setcellunits)
#define _sym_setcellvalue (_common_symbols->s_setcellvalue)
#define _sym_setcontainedcomponent (_common_symbols->s_setcontainedcomponent)
#define _sym_setdata (_common_symbols->s_setdata)
#define _sym_setdefaults (_common_symbols->s_setdefaults)
#define _sym_setdirty (_common_symbols->s_setdirty)
#define _sym_seteditboxcaretposition (_common_symbols->s_seteditboxcaretposition)
#define _sym_seteditboxhighlightedregion (_common_symbols->s_seteditboxhighlightedregion)
#define _sym_seteditview (_common_symbols->s_seteditview)
#define _sym_setfilter (_common_symbols->s_setfilter)
#define _sym_setflags (_common_symbols->s_setflags)
#define _sym_setfont (_common_symbols->s_setfont)
#define _sym_setglobalcoords (_common_symbols->s_setglobalcoords)
#define _sym_setinfo (_common_symbols->s_setinfo)
#define _sym_setinfo_ex (_common_symbols->s_setinfo_ex)
#define _sym_setmethod (_common_symbols->s_setmethod)
#define _sym_setmidpoint (_common_symbols->s_setmidpoint)
#define _sym_setpatcherattr (_common_symbols->s_setpatcherattr)
#define _sym_setptr (_common_symbols->s_setptr)
#define _sym_setrect (_common_symbols->s_setrect)
#define _sym_setspecialrow (_common_symbols->s_setspecialrow)
#define _sym_settext (_common_symbols->s_settext)
#define _sym_setunitsym (_common_symbols->s_setunitsym)
#define _sym_setvalue (_common_symbols->s_setvalue)
#define _sym_setvalueof (_common_symbols->s_setvalueof)
#define _sym_setvaluetext (_common_symbols->s_setvaluetext)
#define _sym_setwindowrect (_common_symbols->s_setwindowrect)
#define _sym_setwindowsize (_common_symbols->s_setwindowsize)
#define _sym_setzorder (_common_symbols->s_setzorder)
#define _sym_shortcut (_common_symbols->s_shortcut)
#define _sym_show (_common_symbols->s_show)
#define _sym_showcaption (_common_symbols->s_showcaption)
#define _sym_showdoc (_common_symbols->s_showdoc)
#define _sym_showfind (_common_symbols->s_showfind)
#define _sym_showpreview (_common_symbols->s_showpreview)
#define _sym_showrecent (_common_symbols->s_showrecent)
#define _sym_showrow (_common_symbols->s_showrow)
#define _sym_showsaveable (_common_symbols->s_showsaveable)
#define _sym_showtarget (_common_symbols->s_showtarget)
#define _sym_shuffle (_common_symbols->s_shuffle)
#define _sym_signal (_common_symbols->s_signal)
#define _sym_sinceyesterday (_common_symbols->s_sinceyesterday)
#define _sym_singleinspector (_common_symbols->s_singleinspector)
#define _sym_size (_common_symbols->s_size)
#define _sym_sizeboxes (_common_symbols->s_sizeboxes)
#define _sym_slot_definition (_common_symbols->s_slot_definition)
#define _sym_slot_modified (_common_symbols->s_slot_modified)
#define _sym_slots (_common_symbols->s_slots)
#define _sym_smpte (_common_symbols->s_smpte)
#define _sym_snaptogrid (_common_symbols->s_snaptogrid)
#define _sym_sort (_common_symbols->s_sort)
#define _sym_sortablechanged (_common_symbols->s_sortablechanged)
#define _sym_sortcolumn (_common_symbols->s_sortcolumn)
#define _sym_sortdata (_common_symbols->s_sortdata)
#define _sym_sorted (_common_symbols->s_sorted)
#define _sym_sorted_by_column (_common_symbols->s_sorted_by_column)
#define _sym_source (_common_symbols->s_source)
#define _sym_spacing (_common_symbols->s_spacing)
#define _sym_special (_common_symbols->s_special)
#define _sym_specialclick (_common_symbols->s_specialclick)
#define _sym_specialcount (_common_symbols->s_specialcount)
#define _sym_sql (_common_symbols->s_sql)
/* The symbol "sql2", not a second slot of "sql". */
#define _sym_sql2 (_common_symbols->s_sql2)
#define _sym_sqlite (_common_symbols->s_sqlite)
#define _sym_sqlite_result (_common_symbols->s_sqlite_result)
#define _sym_sqlstring (_common_symbols->s_sqlstring)
#define _sym_sr (_common_symbols->s_sr)
#define _sym_start (_common_symbols->s_start)
#define _sym_startdrag (_common_symbols->s_startdrag)
#define _sym_startmoveboxes (_common_symbols->s_startmoveboxes)
#define _sym_startpoint (_common_symbols->s_startpoint)
#define _sym_startprobe (_common_symbols->s_startprobe)
#define _sym_starttransaction (_common_symbols->s_starttransaction)
#define _sym_startwindow (_common_symbols->s_startwindow)
#define _sym_state (_common_symbols->s_state)
#define _sym_sticky_attr (_common_symbols->s_sticky_attr)
#define _sym_sticky_method (_common_symbols->s_sticky_method)
#define _sym_stop (_common_symbols->s_stop)
#define _sym_store (_common_symbols->s_store)
#define _sym_straighten (_common_symbols->s_straighten)
#define _sym_straightend (_common_symbols->s_straightend)
#define _sym_straightstart (_common_symbols->s_straightstart)
#define _sym_straightthresh (_common_symbols->s_straightthresh)
#define _sym_string (_common_symbols->s_string)
#define _sym_style (_common_symbols->s_style)
#define _sym_sub (_common_symbols->s_sub)
#define _sym_subpatcher (_common_symbols->s_subpatcher)
#define _sym_surfacebuffer (_common_symbols->s_surfacebuffer)
#define _sym_svg (_common_symbols->s_svg)
#define _sym_swap (_common_symbols->s_swap)
#define _sym_swatches (_common_symbols->s_swatches)
/* Returns a pointer of type symbol * to the entry whose text is "symbol". The macro does not
   affect the type name, which stays usable in declarations. */
#define _sym_symbol (_common_symbols->s_symbol)
#define _sym_sysqelem (_common_symbols->s_sysqelem)
#define _sym_t (_common_symbols->s_t)
#define _sym_tab_bgcolor (_common_symbols->s_tab_bgcolor)
#define _sym_table (_common_symbols->s_table)
#define _sym_tabledata (_common_symbols->s_tabledata)
#define _sym_tag (_common_symbols->s_tag)
#define _sym_tags (_common_symbols->s_tags)
#define _sym_tapcontroller_show (_common_symbols->s_tapcontroller_show)
#define _sym_tapwindow (_common_symbols->s_tapwindow)
#define _sym_target (_common_symbols->s_target)
#define _sym_template (_common_symbols->s_template)
#define _sym_tempo (_common_symbols->s_tempo)
/* Just the text "text". It does not stand for "textfile", "textfield" or the "text_" forms, which
   have their own macros. */
#define _sym_text (_common_symbols->s_text)
#define _sym_text_commaseparated (_common_symbols->s_text_commaseparated)
#define _sym_text_large (_common_symbols->s_text_large)
#define _sym_text_onesymbol (_common_symbols->s_text_onesymbol)
#define _sym_textchanged (_common_symbols->s_textchanged)
#define _sym_textcolor (_common_symbols->s_textcolor)
#define _sym_textfield (_common_symbols->s_textfield)
#define _sym_textfile (_common_symbols->s_textfile)
#define _sym_textmargins (_common_symbols->s_textmargins)
#define _sym_textstyle (_common_symbols->s_textstyle)
#define _sym_thismonth (_common_symbols->s_thismonth)
#define _sym_thisweek (_common_symbols->s_thisweek)
#define _sym_threadpriority (_common_symbols->s_threadpriority)
#define _sym_threadsafe (_common_symbols->s_threadsafe)
#define _sym_three (_common_symbols->s_three)
#define _sym_ticks (_common_symbols->s_ticks)
#define _sym_time (_common_symbols->s_time)
#define _sym_timeobj (_common_symbols->s_timeobj)
#define _sym_timesigchanged (_common_symbols->s_timesigchanged)
#define _sym_timeupdate (_common_symbols->s_timeupdate)
#define _sym_tinge (_common_symbols->s_tinge)
#define _sym_title (_common_symbols->s_title)
#define _sym_titleassoc (_common_symbols->s_titleassoc)
#define _sym_tobinbuf (_common_symbols->s_tobinbuf)
#define _sym_toc (_common_symbols->s_toc)
#define _sym_today (_common_symbols->s_today)
#define _sym_todictionary (_common_symbols->s_todictionary)
#define _sym_togworld (_common_symbols->s_togworld)
#define _sym_tool (_common_symbols->s_tool)
#define _sym_tool_paint (_common_symbols->s_tool_paint)
#define _sym_tool_rowcomponent (_common_symbols->s_tool_rowcomponent)
#define _sym_tool_setvalue (_common_symbols->s_tool_setvalue)
#define _sym_tool_sort (_common_symbols->s_tool_sort)
#define _sym_toolbarheight (_common_symbols->s_toolbarheight)
#define _sym_toolbarid (_common_symbols->s_toolbarid)
#define _sym_toolbars (_common_symbols->s_toolbars)
#define _sym_toolbarvisible (_common_symbols->s_toolbarvisible)
#define _sym_top_inset (_common_symbols->s_top_inset)
#define _sym_topmost (_common_symbols->s_topmost)
#define _sym_toppatcher (_common_symbols->s_toppatcher)
#define _sym_topredoname (_common_symbols->s_topredoname)
#define _sym_topundoname (_common_symbols->s_topundoname)
#define _sym_trackaction (_common_symbols->s_trackaction)
#define _sym_transparent (_common_symbols->s_transparent)
#define _sym_transport (_common_symbols->s_transport)
#define _sym_traverse (_common_symbols->s_traverse)
#define _sym_triangle (_common_symbols->s_triangle)
#define _sym_tutorial (_common_symbols->s_tutorial)
#define _sym_two (_common_symbols->s_two)
#define _sym_twobytecomment (_common_symbols->s_twobytecomment)
#define _sym_type (_common_symbols->s_type)
#define _sym_typed_usage_count (_common_symbols->s_typed_usage_count)
#define _sym_typedwrapper (_common_symbols->s_typedwrapper)
#define _sym_typelink (_common_symbols->s_typelink)
#define _sym_types (_common_symbols->s_types)
#define _sym_underline (_common_symbols->s_underline)
#define _sym_understands (_common_symbols->s_understands)
#define _sym_undo (_common_symbols->s_undo)
#define _sym_undostack (_common_symbols->s_undostack)
#define _sym_unimbed (_common_symbols->s_unimbed)
#define _sym_uninitialized (_common_symbols->s_uninitialized)
#define _sym_unique (_common_symbols->s_unique)
#define _sym_unit (_common_symbols->s_unit)
#define _sym_units (_common_symbols->s_units)
#define _sym_unlocked_iocolor (_common_symbols->s_unlocked_iocolor)
#define _sym_unlockedinteraction (_common_symbols->s_unlockedinteraction)
#define _sym_unset (_common_symbols->s_unset)
#define _sym_up (_common_symbols->s_up)
#define _sym_update (_common_symbols->s_update)
#define _sym_update_metadata (_common_symbols->s_update_metadata)
#define _sym_updatecommand (_common_symbols->s_updatecommand)
#define _sym_updatecontent (_common_symbols->s_updatecontent)
#define _sym_updatefind (_common_symbols->s_updatefind)
#define _sym_updatelookandfeel (_common_symbols->s_updatelookandfeel)
#define _sym_updatemenu (_common_symbols->s_updatemenu)
#define _sym_updateprototypes (_common_symbols->s_updateprototypes)
#define _sym_updatequery (_common_symbols->s_updatequery)
#define _sym_updatequerydict (_common_symbols->s_updatequerydict)
#define _sym_updaterect (_common_symbols->s_updaterect)
#define _sym_url (_common_symbols->s_url)
/* Stands for "us-ascii" with a hyphen. */
#define _sym_us_ascii (_common_symbols->s_us_ascii)
#define _sym_usage_count (_common_symbols->s_usage_count)
#define _sym_usedslotlist (_common_symbols->s_usedslotlist)
#define _sym_useellipsis (_common_symbols->s_useellipsis)
#define _sym_useimagebuffer (_common_symbols->s_useimagebuffer)
#define _sym_usemax (_common_symbols->s_usemax)
#define _sym_usemin (_common_symbols->s_usemin)
#define _sym_user (_common_symbols->s_user)
#define _sym_usercanget (_common_symbols->s_usercanget)
#define _sym_usercanset (_common_symbols->s_usercanset)
/* The four encoding macros are in the order of the slots, 1401 to 1404. To recognise UTF-16 in
   each of its spellings here, a test has to name _sym_utf_16, _sym_utf_16be and _sym_utf_16le. */
#define _sym_utf_16 (_common_symbols->s_utf_16)
#define _sym_utf_16be (_common_symbols->s_utf_16be)
#define _sym_utf_16le (_common_symbols->s_utf_16le)
#define _sym_utf_8 (_common_symbols->s_utf_8)
#define _sym_val (_common_symbols->s_val)
/* "value" and not "val", which is the macro before it. */
#define _sym_value (_common_symbols->s_value)
#define _sym_value_endchange (_common_symbols->s_value_endchange)
#define _sym_value_rowcomponent (_common_symbols->s_value_rowcomponent)
#define _sym_valuebyindex (_common_symbols->s_valuebyindex)
#define _sym_varname (_common_symbols->s_varname)
#define _sym_varname_set (_common_symbols->s_varname_set)
#define _sym_varname_unset (_common_symbols->s_varname_unset)
#define _sym_version (_common_symbols->s_version)
#define _sym_videofile (_common_symbols->s_videofile)
#define _sym_views (_common_symbols->s_views)
#define _sym_viewspan (_common_symbols->s_viewspan)
#define _sym_vignette (_common_symbols->s_vignette)
#define _sym_vis (_common_symbols->s_vis)
#define _sym_visibilitychanged (_common_symbols->s_visibilitychanged)
#define _sym_visible (_common_symbols->s_visible)
#define _sym_visiblecanvasrect (_common_symbols->s_visiblecanvasrect)
#define _sym_vol (_common_symbols->s_vol)
#define _sym_vpicture (_common_symbols->s_vpicture)
#define _sym_vpreset (_common_symbols->s_vpreset)
#define _sym_wantfree (_common_symbols->s_wantfree)
#define _sym_wantsreturn (_common_symbols->s_wantsreturn)
#define _sym_wantstab (_common_symbols->s_wantstab)
#define _sym_watch (_common_symbols->s_watch)
#define _sym_watchpoint_flags (_common_symbols->s_watchpoint_flags)
#define _sym_watchpoint_id (_common_symbols->s_watchpoint_id)
#define _sym_wclose (_common_symbols->s_wclose)
#define _sym_webpage (_common_symbols->s_webpage)
#define _sym_weeks (_common_symbols->s_weeks)
#define _sym_wind (_common_symbols->s_wind)
#define _sym_window (_common_symbols->s_window)
#define _sym_windowbounds (_common_symbols->s_windowbounds)
#define _sym_windowrect (_common_symbols->s_windowrect)
#define _sym_windsave (_common_symbols->s_windsave)
#define _sym_wiretap (_common_symbols->s_wiretap)
#define _sym_withinlast (_common_symbols->s_withinlast)
#define _sym_wobjectname (_common_symbols->s_wobjectname)
#define _sym_wordwrap (_common_symbols->s_wordwrap)
#define _sym_workspace (_common_symbols->s_workspace)
#define _sym_write (_common_symbols->s_write)
#define _sym_writedictionary (_common_symbols->s_writedictionary)
#define _sym_xmlfile (_common_symbols->s_xmlfile)
#define _sym_years (_common_symbols->s_years)
#define _sym_zero (_common_symbols->s_zero)
#define _sym_zoom (_common_symbols->s_zoom)
#define _sym_zoombox (_common_symbols->s_zoombox)
#define _sym_zoomfactor (_common_symbols->s_zoomfactor)
#define _sym_zorder (_common_symbols->s_zorder)
#define _sym_zzz (_common_symbols->s_zzz)
/* Reads the last slot, 1454, which is COMMON_SYMBOLS_SLOTS - 1. The macro list and the struct go
   in step: a field without a macro stays reachable by slot number or through the pointer, but a
   macro without its field fails to compile where it is first used. */
#define _sym_Sans_Serif (_common_symbols->s_Sans_Serif)

/* Pairs with the QOR_BEGIN_C before the table. The module's pointer and the inline functions lie
   between the two as well, and the two includes lie outside. */
QOR_END_C

#endif
