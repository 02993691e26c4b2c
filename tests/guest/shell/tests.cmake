# Tests of guest/shell.
