// A count of the changes that may alter what an attribute read gives.
#pragma once

#include <cstdint>

namespace qor::kernel {

// The count moves whenever what an attribute read gives may have changed:
// an attribute of any object set or touched, added or taken away, an
// object's obex changed (its chosen style is kept there), an object with
// attachments freed (a box, a patcher: a later one may take its address),
// and, told by the styles and the theme, a style's values, parents or
// flags, a fill or a theme colour. A reader that keeps a value resolved
// through the styles (a box's colours, read at every paint) keeps the count
// with it and reads again once it moved.
std::uint64_t attribute_epoch();
void attribute_values_changed();

}  // namespace qor::kernel
