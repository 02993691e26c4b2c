# Tests of guest/inline.
