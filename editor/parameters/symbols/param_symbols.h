// The parameter layer's pre-made symbols, compared by identity, and the
// two-way table between info-type codes and parameter attribute names.
#pragma once

#include "qor/qor_types.h"

namespace qor::parameters {

// X(field, text): one entry of the symbol table.
#define QOR_PARAM_SYMBOLS(X)                                                                            \
    X(parameter_enable, "parameter_enable")                                                             \
    X(parameter_disable, "parameter_disable")                                                           \
    X(parameter_type, "parameter_type")                                                                 \
    X(parameter_type_enable, "parameter_type_enable")                                                   \
    X(parameter_path, "parameter_path")                                                                 \
    X(parameter_linknames, "parameter_linknames")                                                       \
    X(parameter_scriptname, "parameter_scriptname")                                                     \
    X(parameter_longname, "parameter_longname")                                                         \
    X(parameter_shortname, "parameter_shortname")                                                       \
    X(parameter_mmin, "parameter_mmin")                                                                 \
    X(parameter_mmax, "parameter_mmax")                                                                 \
    X(parameter_qorval, "parameter_qorval")                                                             \
    X(parameter_range, "parameter_range")                                                               \
    X(parameter_enum, "parameter_enum")                                                                 \
    X(parameter_enum_icons, "parameter_enum_icons")                                                     \
    X(parameter_lmin, "parameter_lmin")                                                                 \
    X(parameter_lmax, "parameter_lmax")                                                                 \
    X(parameter_tarvval, "parameter_tarvval")                                                           \
    X(parameter_modmode, "parameter_modmode")                                                           \
    X(parameter_modmin, "parameter_modmin")                                                             \
    X(parameter_modmax, "parameter_modmax")                                                             \
    X(parameter_modrange, "parameter_modrange")                                                         \
    X(parameter_initial, "parameter_initial")                                                           \
    X(parameter_initial_enable, "parameter_initial_enable")                                             \
    X(parameter_initial_editable, "parameter_initial_editable")                                         \
    X(parameter_order, "parameter_order")                                                               \
    X(parameter_index, "parameter_index")                                                               \
    X(parameter_unitstyle, "parameter_unitstyle")                                                       \
    X(parameter_exponent, "parameter_exponent")                                                         \
    X(parameter_steps, "parameter_steps")                                                               \
    X(parameter_speedlim, "parameter_speedlim")                                                         \
    X(parameter_defer, "parameter_defer")                                                               \
    X(parameter_units, "parameter_units")                                                               \
    X(parameter_info, "parameter_info")                                                                 \
    X(parameter_bogus, "parameter_bogus")                                                               \
    X(parameter_focus, "parameter_focus")                                                               \
    X(parameter_invisible, "parameter_invisible")                                                       \
    X(parameter_automation_value, "parameter_automation_value")                                         \
    X(parameter_clipmodulation_value, "parameter_clipmodulation_value")                                 \
    X(parameter_parammodulation_value, "parameter_parammodulation_value")                               \
    X(parameter_automation_state, "parameter_automation_state")                                         \
    X(parameter_assignment_text_midi, "parameter_assignment_text_midi")                                 \
    X(parameter_assignment_text_key, "parameter_assignment_text_key")                                   \
    X(parameter_assignment_text_macro, "parameter_assignment_text_macro")                               \
    X(parameter_learning_mode, "parameter_learning_mode")                                               \
    X(parameter_mapping_index, "parameter_mapping_index")                                               \
    X(parameter_fileref_path, "parameter_fileref_path")                                                 \
    X(parameter_fileref_displaypath, "parameter_fileref_displaypath")                                   \
    X(parameter_fileref_displayname, "parameter_fileref_displayname")                                   \
    X(parameter_dirty, "parameter_dirty")                                                               \
    X(parameter_noblobcache, "parameter_noblobcache")                                                   \
    X(parameter_annotation_name, "parameter_annotation_name")                                           \
    X(parameter_osc_enabled, "parameter_osc_enabled")                                                   \
    X(parameter_osc_name, "parameter_osc_name")                                                         \
    X(parameter_osc_valuemode, "parameter_osc_valuemode")                                               \
    X(parameter_button_mode, "parameter_button_mode")                                                   \
    X(parameter_valuemodified, "parameter_valuemodified")                                               \
    X(parameter_mappable, "parameter_mappable")                                                         \
    X(parameter_overrides, "parameter_overrides")                                                       \
    X(p_parameter_type, "_parameter_type")                                                              \
    X(p_parameter_range, "_parameter_range")                                                            \
    X(p_parameter_enum_icons, "_parameter_enum_icons")                                                  \
    X(p_parameter_modmode, "_parameter_modmode")                                                        \
    X(p_parameter_modrange, "_parameter_modrange")                                                      \
    X(p_parameter_initial, "_parameter_initial")                                                        \
    X(p_parameter_unitstyle, "_parameter_unitstyle")                                                    \
    X(p_parameter_exponent, "_parameter_exponent")                                                      \
    X(p_parameter_steps, "_parameter_steps")                                                            \
    X(p_parameter_speedlim, "_parameter_speedlim")                                                      \
    X(p_parameter_defer, "_parameter_defer")                                                            \
    X(p_parameter_units, "_parameter_units")                                                            \
    X(p_parameter_info, "_parameter_info")                                                              \
    X(p_parameter_invisible, "_parameter_invisible")                                                    \
    X(p_parameter_mapping_index, "_parameter_mapping_index")                                            \
    X(p_parameter_osc_enabled, "_parameter_osc_enabled")                                                \
    X(p_parameter_osc_name, "_parameter_osc_name")                                                      \
    X(p_parameter_osc_valuemode, "_parameter_osc_valuemode")                                            \
    X(p_parameter_button_mode, "_parameter_button_mode")                                                \
    X(p_parameter, "_parameter")                                                                        \
    X(p_parameter_hub, "_parameter_hub")                                                                \
    X(p_parameter_hash, "_parameter_hash")                                                              \
    X(p_parameter_initinfo, "_parameter_initinfo")                                                      \
    X(p_remote_hash, "_remote_hash")                                                                    \
    X(p_modulate_hash, "_modulate_hash")                                                                \
    X(minmax_setting, "##parameter_minmax_setting##")                                                   \
    X(prototype, "##parameter_prototype##")                                                             \
    X(hasminmax, "##parameter_hasminmax##")                                                             \
    X(minmax, "##parameter_minmax##")                                                                   \
    X(old_longname, "old_longname")                                                                     \
    X(inherited_shortname, "inherited_shortname")                                                       \
    X(param_object, "param_object")                                                                     \
    X(param_hub, "param_hub")                                                                           \
    X(valueof, "valueof")                                                                               \
    X(real_method, "real_method")                                                                       \
    X(pre_method, "pre_method")                                                                         \
    X(post_method, "post_method")                                                                       \
    X(getparameterstate, "getparameterstate")                                                           \
    X(getparamvalue_typemanual, "getparamvalue_typemanual")                                             \
    X(qtx_kernel, "qtx_kernel")                                                                         \
    X(loadbang_parameter, "loadbang_parameter")                                                         \
    X(param_automate, "param_automate")                                                                 \
    X(param_clipmodulate, "param_clipmodulate")                                                         \
    X(param_parammodulate, "param_parammodulate")                                                       \
    X(param_modify, "param_modify")                                                                     \
    X(param_add, "param_add")                                                                           \
    X(param_remove, "param_remove")                                                                     \
    X(param_valuechanged, "param_valuechanged")                                                         \
    X(enumenabled, "enumenabled")                                                                       \
    X(deviceselected, "deviceselected")                                                                 \
    X(devicestatechanged, "devicestatechanged")                                                         \
    X(getdevicestate, "getdevicestate")                                                                 \
    X(blob_changed, "blob_changed")                                                                     \
    X(relink, "relink")                                                                                 \
    X(parameters, "parameters")                                                                         \
    X(parameterbanks, "parameterbanks")                                                                 \
    X(blob, "blob")                                                                                     \
    X(serializeblob, "serializeblob")                                                                   \
    X(deserializeblob, "deserializeblob")                                                               \
    X(fileref, "fileref")                                                                               \
    X(focus, "focus")                                                                                   \
    X(bankschanged, "bankschanged")                                                                     \
    X(learning, "learning")                                                                             \
    X(gethub, "gethub")                                                                                 \
    X(midi, "midi")                                                                                     \
    X(key, "key")                                                                                       \
    X(tarv_remote, "tarv.remote~")                                                                      \
    X(tarv_modulate, "tarv.modulate~")                                                                  \
    X(override_minimum, "override_minimum")                                                             \
    X(override_maximum, "override_maximum")                                                             \
    X(override_size, "override_size")                                                                   \
    X(override_watch, "override_watch")                                                                 \
    X(getter, "getter")                                                                                 \
    X(setter, "setter")                                                                                 \
    X(enumgetter, "enumgetter")                                                                         \
    X(enumsetter, "enumsetter")                                                                         \
    X(readonly, "readonly")                                                                             \
    X(showonlyinTarv9, "showonlyinTarv9")                                                               \
    X(showforblob, "showforblob")                                                                       \
    X(showforfile, "showforfile")                                                                       \
    X(Toggle, "Toggle")                                                                                 \
    X(Momentary, "Momentary")                                                                           \
    X(Cycle, "Cycle")

struct param_symbol_table {
#define QOR_PARAM_FIELD(field, text) symbol *field = nullptr;
    QOR_PARAM_SYMBOLS(QOR_PARAM_FIELD)
#undef QOR_PARAM_FIELD
    symbol *empty = nullptr;
    // The display labels, in code order, translated.
    symbol *unitstyle_labels[11] = {};
    symbol *type_labels[5] = {};
    symbol *modmode_labels[5] = {};
    symbol *visibility_labels[3] = {};
};

// The table; filled by parameter_symbol_init (and on first use).
const param_symbol_table &psym();

// The owner-side proxy of a parameter attribute: "_" followed by the name,
// interned once per name.
symbol *proxy_symbol(symbol *name);

// The symbol of prefix followed by the address p written as "%p" writes it
// ("0x" and its lowercase hex digits; "(nil)" for null): the names of the
// tables kept for an object, made at every parameter's registration. The
// prefix is a text that never changes (a literal).
symbol *pointer_symbol(const char *prefix, const void *p);

}  // namespace qor::parameters

extern "C" {
void parameter_symbol_init(void);
void parameter_symtab_init(void);
void parameter_utils_init(void);
// The attribute name of an info-type code; the empty symbol when unassigned.
symbol *object_parameter_type2symbol(long code);
// The info-type code of an attribute name; -1 when it has none.
long object_parameter_symbol2type(symbol *name);
}
