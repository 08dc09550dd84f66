// Controller banks of a parameter hub: eight parameter slots and eight
// button slots per bank, numbered from 0 ("Best of Bank") without gaps, kept
// in the hub, saved under "parameterbanks" in its "parameters" dictionary,
// edited at once in a runtime and through the edit controller's undoable
// steps in the editor.
#pragma once

#include "editor/parameters/hub/param_hub.h"

// One bank: its index, name, slots ("-" when empty) and whether it only
// fills a gap in the numbering.
struct t_param_bank {
    t_atom_long index;
    symbol *name;
    symbol *parameters[8];
    symbol *buttons[8];
    char placeholder;
};

extern "C" {

// Registers the hub's bank messages and "parameterbanks_state", and binds
// the functions the edit controller and the hub reach by name.
void param_banks_init(qorclass *hubclass);

t_linklist *param_banks_getbanks(t_param_hub *x);
t_dictionary *param_banks_todictionary(t_param_hub *x);
// What a saved patcher keeps: the banks' dictionary, or null when no bank
// names a parameter.
t_dictionary *param_banks_tosaved(t_param_hub *x);
void param_banks_fromdictionary(t_param_hub *x, t_dictionary *d);
void param_banks_free(t_param_hub *x);

long param_banks_newbank(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av);
long param_banks_editbank(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av);
long param_banks_deletebank(t_param_hub *x, object *box, long index);
long param_banks_newbank_fromcontroller(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av);
long param_banks_editbank_fromcontroller(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av);
long param_banks_deletebank_fromcontroller(t_param_hub *x, object *box, long index);
long param_banks_editbank_direct(t_param_hub *x, object *box, t_param_bank *record);

long param_banks_getbankcount(t_param_hub *x);
symbol *param_banks_getbankname(t_param_hub *x, long bank);
long param_banks_getbankparameters(t_param_hub *x, long bank, long count, int32_t *out);
long param_banks_getbankbuttonparameters(t_param_hub *x, long bank, long count, int32_t *out);
long param_banks_getbankparamnames(t_param_hub *x, long bank, long count, atom *out);
t_atomarray *param_banks_getbankparameters_array(t_param_hub *x, symbol *which, long bank);

long tarv_has_buttonsupport(t_param_hub *x);

}  // extern "C"
