# libFuzzer targets for the PNG and .qvtx readers (filled in below).
