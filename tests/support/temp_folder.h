#pragma once

// The fresh folder each program-level test runs in.

#include <stdlib.h>

#include <filesystem>
#include <string>

// A new empty folder /tmp/dxf2kmx-NAME-XXXXXX, or an empty path when none
// could be made.
inline std::filesystem::path TempFolderNew(const char* name) {
    std::string pattern = std::string("/tmp/dxf2kmx-") + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}
