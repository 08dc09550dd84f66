// replaced at merge: the cord badges answer these (the badge component and
// its position along the cord). Until then no cord has a badge.
#include "editor/cords/message_animation.h"

namespace qor::editor {

PatchlineBadgeComponent *patchline_badge_of(PatchlineComponent *) { return nullptr; }

float patchline_badge_position_along_path(PatchlineBadgeComponent *) { return 0.0f; }

}  // namespace qor::editor
