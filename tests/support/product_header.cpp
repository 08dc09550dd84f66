// Nothing of its own: the targets that make the precompiled headers with the
// product code's flags, which the tests' copies of product sources share.
