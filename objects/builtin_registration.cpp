// The built-in classes are registered in one fixed order: a box's text
// resolves through the names and aliases these steps leave behind, so the
// order is part of what a patcher means.
#include "objects/builtin_classes.h"
#include "objects/midi/midi_classes.h"
#include "qor/qor_internals.h"
#include "qor/qor_osc.h"

extern "C" void qor_internals_init(void) {
    static bool done = false;
    if (done) return;
    done = true;
    absval_initclass();  // 1
    accum_initclass();  // 2
    active_initclass();  // 3
    arrayobj_initclass();  // 4
    bag_initclass();  // 5
    bangbang_initclass();  // 6
    change_initclass();  // 7
    closebang_initclass();  // 8
    dictobj_initclass();  // 9
    error_initclass();  // 10
    expr_initclass();  // 11
    freebang_initclass();  // 12
    gate_initclass();  // 13
    grab_initclass();  // 14
    ifthen_initclass();  // 15
    integer_initclass();  // 16
    qorpcre_init();  // 17
    obj2_init();  // 18
    osc_packet_initclass();  // 19
    pack_initclass();  // 20
    print_initclass();  // 21
    random_initclass();  // 22
    receive_initclass();  // 23
    route_initclass();  // 24
    savebang_initclass();  // 25
    select_initclass();  // 26
    send_initclass();  // 27
    stringobj_initclass();  // 28
    stripnote_initclass();  // 29
    switch_initclass();  // 30
    through_initclass();  // 31
    trigger_initclass();  // 32
    unpack_initclass();  // 33
    value_initclass();  // 34
    qor_internals_midi_init();  // 35
    midiseq_initclass();  // 36
    textfile_initclass();  // 37
    udp_init();  // 38
    themecolor_initclass();  // the theme colour box
}
