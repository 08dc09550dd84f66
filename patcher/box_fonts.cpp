// A box's font and text justification.
#include "patcher/patcher_records.h"

extern "C" {

void jbox_setfontsize(t_jbox *b, double size) {
    if (b && size > 0) b->b_fontsize = size;
}

long jbox_settextjustification(t_jbox *b, long j) {
    if (!b) return -1;
    b->b_textjustification = static_cast<char>(j < 0 ? 0 : (j > 2 ? 2 : j));
    return 0;
}

}  // extern "C"
