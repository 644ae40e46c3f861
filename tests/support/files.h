#pragma once

// Whole files as bytes: fixtures read in, drawings written out, the
// program's outputs read back.

#include <cstdio>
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

// Every byte written to the stream fp so far, read from its start; fp is left
// at its end, ready for more.
inline std::string ReadStream(std::FILE* fp) {
    std::string bytes;
    std::rewind(fp);
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, fp)) > 0;) bytes.append(block, got);
    return bytes;
}

// Replaces whatever stands at path with exactly bytes.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}
