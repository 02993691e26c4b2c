# Tests of guest/files/cache.
