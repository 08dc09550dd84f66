// What the probes keep on a patch cord for its drawing.
#pragma once

#include "qor/qor.h"

namespace qor::editor {

// The dash phase of a probed signal cord, 0…31: the signal painters march
// their dashes with it (kept in the view record's second byte; inline, so
// that the painters read it wherever they are compiled). 0 for a cord never
// probed.
inline long jpatchline_probephase(t_jpatchline *l) { return l && l->view ? l->view->viewbyte2 : 0; }
// Whether the cord's probe is on ("startprobe" until "endprobe").
bool jpatchline_probing(t_jpatchline *l);
// Whether a signal (or multichannel signal) flows through the cord.
bool jpatchline_carries_signal(t_jpatchline *l);

}  // namespace qor::editor
