// What a function that writes to a FILE* wrote, as one text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

template <class Print>
std::string printed(Print print) {
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    if (!f) return {};
    print(f);
    std::fclose(f);
    std::string text(data, size);
    std::free(data);
    return text;
}
