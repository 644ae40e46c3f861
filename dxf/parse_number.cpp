#include "dxf/parse_number.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

static bool DxfIsDigit(char c) { return c >= '0' && c <= '9'; }

// Index of the first character at or after i that is not a decimal digit.
static size_t DxfSkipDigits(const char* token, size_t length, size_t i) {
    while (i < length && DxfIsDigit(token[i])) ++i;
    return i;
}

int DxfParseInt(const char* token, size_t length) {
    size_t i = 0;
    bool negative = false;
    if (i < length && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    // Magnitudes are gathered up to one past INT_MAX's and then held there;
    // INT_MIN's magnitude is exactly INT_MAX + 1.
    constexpr int64_t kCap = int64_t{INT_MAX} + 1;
    int64_t magnitude = 0;
    for (; i < length && DxfIsDigit(token[i]); ++i) {
        magnitude = magnitude * 10 + (token[i] - '0');
        if (magnitude > kCap) magnitude = kCap;
    }
    if (negative) return static_cast<int>(-magnitude);
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

// The parts of the decimal number at the start of a token, as found by
// DxfScanNumber. The mantissa keeps its "." but not its sign.
struct DxfNumberParts {
    bool negative;
    size_t mantissaBegin, mantissaEnd;  // token[mantissaBegin..mantissaEnd)
    size_t digits;                      // decimal digits in the mantissa
    size_t leadingZeros;                // digits before the first non-zero one
    int64_t pointPosition;              // digits before the "." (all when there is none)
    bool hasExponent;
    int64_t exponent;  // saturated at +-kExponentCap
};

// Any exponent beyond this, on a mantissa of at most a few thousand digits,
// already gives an infinity or a zero; holding it here keeps the arithmetic
// on it exact.
constexpr int64_t kExponentCap = int64_t{1} << 40;

// Reads the exponent digits token[i..) saturated at kExponentCap.
static int64_t DxfExponentDigits(const char* token, size_t length, size_t i) {
    int64_t value = 0;
    for (; i < length && DxfIsDigit(token[i]); ++i) {
        value = value * 10 + (token[i] - '0');
        if (value > kExponentCap) value = kExponentCap;
    }
    return value;
}

// Matches sign, digits with at most one "." (at least one digit) and an
// exponent that has digits. Returns false when the token does not begin so.
static bool DxfScanNumber(const char* token, size_t length, DxfNumberParts* parts) {
    size_t i = 0;
    parts->negative = false;
    if (i < length && (token[i] == '+' || token[i] == '-')) parts->negative = token[i++] == '-';
    parts->mantissaBegin = i;
    size_t integerEnd = DxfSkipDigits(token, length, i);
    parts->pointPosition = static_cast<int64_t>(integerEnd - i);
    parts->digits = integerEnd - i;
    i = integerEnd;
    if (i < length && token[i] == '.') {
        size_t fractionEnd = DxfSkipDigits(token, length, i + 1);
        parts->digits += fractionEnd - (i + 1);
        i = fractionEnd;
    }
    if (parts->digits == 0) return false;
    parts->mantissaEnd = i;
    parts->leadingZeros = 0;
    for (size_t k = parts->mantissaBegin; k < i; ++k) {
        if (token[k] == '.') continue;
        if (token[k] != '0') break;
        ++parts->leadingZeros;
    }
    parts->hasExponent = false;
    parts->exponent = 0;
    if (i < length && (token[i] == 'e' || token[i] == 'E' || token[i] == 'd' || token[i] == 'D')) {
        size_t k = i + 1;
        bool negativeExponent = false;
        if (k < length && (token[k] == '+' || token[k] == '-')) negativeExponent = token[k++] == '-';
        if (k < length && DxfIsDigit(token[k])) {
            int64_t value = DxfExponentDigits(token, length, k);
            parts->hasExponent = true;
            parts->exponent = negativeExponent ? -value : value;
        }
    }
    return true;
}

// The value of a number that lies beyond the double range one way or the
// other: an infinity when it is at least 1, else a zero, of its sign.
static double DxfOutOfRange(const DxfNumberParts& parts) {
    bool allZero = parts.leadingZeros == parts.digits;
    // The first non-zero digit stands at 10^position.
    int64_t position = parts.pointPosition - 1 - static_cast<int64_t>(parts.leadingZeros) + parts.exponent;
    double magnitude = !allZero && position >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return parts.negative ? -magnitude : magnitude;
}

// Correctly rounded value of text[0..length), a number in the form
// std::from_chars accepts ("-" allowed, no "+", exponent letter "e").
static double DxfFromChars(const char* text, size_t length, const DxfNumberParts& parts) {
    double value = 0.0;
    std::from_chars_result result = std::from_chars(text, text + length, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) return DxfOutOfRange(parts);
    return value;
}

double DxfParseDouble(const char* token, size_t length) {
    DxfNumberParts parts;
    if (!DxfScanNumber(token, length, &parts)) return 0.0;
    // The sign is kept only as "-": from_chars takes no "+".
    size_t begin = parts.negative ? parts.mantissaBegin - 1 : parts.mantissaBegin;
    if (!parts.hasExponent) return DxfFromChars(token + begin, parts.mantissaEnd - begin, parts);
    // A copy with the exponent written as "e" and held to a range where it
    // still decides the result but cannot overflow the reader.
    int64_t cap = static_cast<int64_t>(parts.digits) + 800;
    int64_t exponent = parts.exponent > cap ? cap : (parts.exponent < -cap ? -cap : parts.exponent);
    std::string text(token + begin, parts.mantissaEnd - begin);
    text += 'e';
    text += std::to_string(exponent);
    return DxfFromChars(text.data(), text.size(), parts);
}
