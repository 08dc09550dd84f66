// Nothing of its own: the target that makes the precompiled header with the
// toolkit's definitions, which the test programs built with them share.
