#pragma once

#include <cstddef>

// Numbers of a DXF token, read by the program itself so that no locale, no
// hexadecimal form and no word such as "inf" or "nan" can change a value.

// The integer at the start of token[0..length): an optional sign and decimal
// digits, ending at the first other character; 0 when the token does not
// begin so. Digits beyond the 32-bit range saturate at INT_MIN / INT_MAX.
int DxfParseInt(const char* token, size_t length);

// A group code as the file's structure needs it: an optional sign and at
// most six digits, nothing else. Returns false for any other token, *code
// then untouched. (The reading itself takes any text, as DxfParseInt does.)
// Inline: the pair reader calls it on every other line.
inline bool DxfParseCode(const char* token, size_t length, int* code) {
    constexpr size_t kCodeDigitsMax = 6;  // codes run to 1071
    size_t at = length > 0 && (token[0] == '-' || token[0] == '+') ? 1 : 0;
    if (length == at || length - at > kCodeDigitsMax) return false;
    int value = 0;
    for (size_t i = at; i < length; ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
        value = value * 10 + (token[i] - '0');
    }
    *code = token[0] == '-' ? -value : value;
    return true;
}

// The decimal number at the start of token[0..length): an optional sign,
// digits with at most one "." among, before or after them (at least one
// digit), and an optional exponent (e, E, d or D, an optional sign, digits).
// Correctly rounded to the nearest double; a value beyond the double range is
// an infinity of its sign, one below it a zero of its sign. 0.0 when the token
// does not begin with a number.
double DxfParseDouble(const char* token, size_t length);
