// The patcher view's toolkit set-up and shut-down (see the source).
#pragma once

namespace qor::editor {

// The kernel event-context variant of a toolkit event kind: mouse, keys,
// command, paint and window events have their own, the others none.
long event_context_variant(int kind);

void patcherview_initjuce();
void patcherview_uninitjuce();

}  // namespace qor::editor
