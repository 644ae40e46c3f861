#pragma once

// Whole files as bytes: fixtures read in, drawings written out, the
// program's outputs read back.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Every byte of the file at path; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever stands at path with exactly bytes.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}
