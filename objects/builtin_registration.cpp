// The built-in classes are registered in one fixed order: a box's text
// resolves through the names and aliases these steps leave behind, so the
// order is part of what a patcher means.
#include "objects/builtin_classes.h"
#include "qor/qor_internals.h"

extern "C" void qor_internals_init(void) {
    static bool done = false;
    if (done) return;
    done = true;
    absval_initclass();  // 1
    accum_initclass();  // 2
    active_initclass();  // 3
    // 4 arrayobj_initclass
    bag_initclass();  // 5
    bangbang_initclass();  // 6
    change_initclass();  // 7
    // 8 closebang_initclass
    // 9 dictobj_initclass
    // 10 error_initclass
    // 11 expr_initclass
    // 12 freebang_initclass
    // 13 gate_initclass
    // 14 grab_initclass
    // 15 ifthen_initclass
    integer_initclass();  // 16
    qorpcre_init();  // 17
    // 18 obj2_init
    // 19 osc_packet_initclass
    pack_initclass();  // 20
    // 21 print_initclass
    random_initclass();  // 22
    // 23 receive_initclass
    // 24 route_initclass
    // 25 savebang_initclass
    // 26 select_initclass
    // 27 send_initclass
    // 28 stringobj_initclass
    // 29 stripnote_initclass
    // 30 switch_initclass
    // 31 through_initclass
    trigger_initclass();  // 32
    unpack_initclass();  // 33
    // 34 value_initclass
    // 35 qor_internals_midi_init
    // 36 midiseq_initclass
    // 37 textfile_initclass
    // 38 udp_init
}
