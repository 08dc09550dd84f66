// Nothing of its own: the target that makes the precompiled header with the
// mocking library, which the tests that use matchers share.
