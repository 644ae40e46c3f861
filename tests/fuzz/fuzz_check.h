#pragma once

// What the fuzz targets share: a check that stops the run with a message
// (libFuzzer then keeps the input as a crash) and readers for the program's
// console text.

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

// Stops the fuzzer on a broken promise; the input that did it is saved.
#define FUZZ_CHECK(condition)                                                            \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

// Splits text at line feeds; a text ending in one has no empty last piece.
inline std::vector<std::string_view> FuzzLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == text.size() ? end : end + 1);
    }
    return lines;
}

inline bool FuzzIsDigit(char c) { return c >= '0' && c <= '9'; }

// A "%d" text: an optional "-", then "0" alone or digits without a leading 0
// ("-0" passes; the fixed notation writes it for tiny negative values).
inline bool FuzzIsIntText(std::string_view text) {
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
    for (char c : text) {
        if (!FuzzIsDigit(c)) return false;
    }
    return true;
}

// The integer of a "%d" text; the text passes FuzzIsIntText and fits an int.
inline long long FuzzIntOf(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    long long value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return negative ? -value : value;
}

// A "%f" text: fixed notation with six decimals, or one of the texts of the
// non-finite values.
inline bool FuzzIsFixedText(std::string_view text) {
    for (std::string_view special : {"1.#INF00", "-1.#INF00", "-1.#IND00", "1.#QNAN0", "-1.#QNAN0",
                                     "1.#SNAN0", "-1.#SNAN0"}) {
        if (text == special) return true;
    }
    size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.size() - dot != 7) return false;
    for (char c : text.substr(dot + 1)) {
        if (!FuzzIsDigit(c)) return false;
    }
    // "-0" is allowed: a negative value too small to show keeps its sign.
    return FuzzIsIntText(text.substr(0, dot));
}

// One diagnostic line of the import, "%d, %f,%f,%f,%f", with a crease type
// from 0 to 3. Stores the type.
inline bool FuzzIsDiagnosticLine(std::string_view line, int* type) {
    if (line.size() < 3 || line[0] < '0' || line[0] > '3' || line.substr(1, 2) != ", ") return false;
    *type = line[0] - '0';
    std::string_view rest = line.substr(3);
    for (int i = 0; i < 4; ++i) {
        size_t comma = rest.find(',');
        if ((comma == std::string_view::npos) != (i == 3)) return false;
        if (!FuzzIsFixedText(rest.substr(0, comma))) return false;
        if (i < 3) rest.remove_prefix(comma + 1);
    }
    return true;
}
