// Kernel-internal side of the character-set layer.
#pragma once

namespace qor::kernel {

// Mac Roman text (len bytes) as a new UTF-8 block freed with sysmem_freeptr,
// its length in *outlen (when given); the process-wide converter that
// charset_macromantoutf8_sym uses. Null when the converter cannot be made.
char *charset_macromantoutf8(const char *src, long len, long *outlen);

}  // namespace qor::kernel
