#include "dxf/parse_number.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>

static bool DxfIsDigit(char c) { return c >= '0' && c <= '9'; }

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
    size_t significantDigits;           // digits from the first non-zero one on
    uint64_t significand;               // the first kSignificandDigitsKept of them as an integer
    int64_t fractionDigits;             // digits after the "."
    int64_t pointPosition;              // digits before the "." (all when there is none)
    bool hasExponent;
    int64_t exponent;  // saturated at +-kExponentCap
};

// Significant digits a uint64_t holds whatever they are (10^19 < 2^64).
constexpr size_t kSignificandDigitsKept = 19;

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
    bool negative = false;
    if (i < length && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    size_t begin = i;
    // One pass over the mantissa, in locals the compiler can keep in registers.
    size_t digits = 0, leadingZeros = 0, significantDigits = 0;
    uint64_t significand = 0;
    int64_t pointPosition = -1;
    for (; i < length; ++i) {
        char c = token[i];
        if (DxfIsDigit(c)) {
            ++digits;
            if (significantDigits == 0 && c == '0') {
                ++leadingZeros;
            } else if (++significantDigits <= kSignificandDigitsKept) {
                significand = significand * 10 + static_cast<uint64_t>(c - '0');
            }
        } else if (c == '.' && pointPosition < 0) {
            pointPosition = static_cast<int64_t>(digits);
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (pointPosition < 0) pointPosition = static_cast<int64_t>(digits);
    parts->negative = negative;
    parts->mantissaBegin = begin;
    parts->mantissaEnd = i;
    parts->digits = digits;
    parts->leadingZeros = leadingZeros;
    parts->significantDigits = significantDigits;
    parts->significand = significand;
    parts->pointPosition = pointPosition;
    parts->fractionDigits = static_cast<int64_t>(digits) - pointPosition;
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

// The value of a number with a non-zero digit that lies beyond the double
// range one way or the other: an infinity when it is at least 1, else a zero,
// of its sign.
static double DxfOutOfRange(const DxfNumberParts& parts) {
    // The first non-zero digit stands at 10^position.
    int64_t position = parts.pointPosition - 1 - static_cast<int64_t>(parts.leadingZeros) + parts.exponent;
    double magnitude = position >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return parts.negative ? -magnitude : magnitude;
}

// The powers of ten that a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of the common short numbers without building any text. A
// significand of at most 15 digits and a power of ten up to 10^22 are both
// exact doubles, so the one multiplication or division rounds the exact value
// correctly. Returns false when the number is not of that kind.
static bool DxfShortNumber(const DxfNumberParts& parts, double* value) {
    constexpr size_t kExactDigitsMax = 15;  // every integer of this many digits is a double
    constexpr int64_t kExactPowerMax = 22;  // 10^22 is the largest power of ten that is a double
    if (parts.significantDigits == 0) {
        *value = parts.negative ? -0.0 : 0.0;
        return true;
    }
    if (parts.significantDigits > kExactDigitsMax) return false;
    int64_t scale = parts.exponent - parts.fractionDigits;
    if (scale < -kExactPowerMax || scale > kExactPowerMax) return false;
    double m = static_cast<double>(parts.significand);
    double magnitude = scale >= 0 ? m * kExactPow10[scale] : m / kExactPow10[-scale];
    *value = parts.negative ? -magnitude : magnitude;
    return true;
}

// Correctly rounded value of text[0..length), a number in the form
// std::from_chars accepts ("-" allowed, no "+", exponent letter "e").
static double DxfFromChars(const char* text, size_t length, const DxfNumberParts& parts) {
    double value = 0.0;
    std::from_chars_result result = std::from_chars(text, text + length, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) return DxfOutOfRange(parts);
    return value;
}

// Digits a uint64_t holds whatever they are, and the largest significand
// whose every integer below it is a double.
constexpr size_t kPlainDigitsMax = 19;
constexpr uint64_t kExactSignificandMax = uint64_t{1} << 53;
// Zeros in front count among the digits, so the decimals stay within the
// exact powers of ten.
static_assert(kPlainDigitsMax < std::size(kExactPow10));

// Appends the digits from token[*i] on to *significand (wrapping past 19
// digits), moves *i past them and returns how many there were.
static size_t DxfTakeDigits(const char* token, size_t length, size_t* i, uint64_t* significand) {
    size_t begin = *i;
    size_t at = begin;
    uint64_t value = *significand;
    for (unsigned digit; at < length && (digit = static_cast<unsigned char>(token[at]) - unsigned{'0'}) < 10; ++at) {
        value = value * 10 + digit;
    }
    *i = at;
    *significand = value;
    return at - begin;
}

// The common number in one pass: an optional sign, then at most 19 digits
// with at most one "." among them, and after them nothing that could start an
// exponent. With a significand of at most 2^53 the value is an exact integer
// divided by an exact power of ten, which the division rounds correctly, as
// the general path would. Returns false for any other token.
static bool DxfParsePlain(const char* token, size_t length, double* value) {
    size_t i = 0;
    bool negative = false;
    if (i < length && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    uint64_t significand = 0;  // wraps past 19 digits, then refused below
    size_t integerDigits = DxfTakeDigits(token, length, &i, &significand);
    size_t digits = integerDigits;
    size_t point = length;  // digits before the ".", length while there is none
    if (i < length && token[i] == '.') {
        ++i;
        point = integerDigits;
        digits += DxfTakeDigits(token, length, &i, &significand);
    }
    if (digits == 0 || digits > kPlainDigitsMax || significand > kExactSignificandMax) return false;
    if (i < length && (token[i] == 'e' || token[i] == 'E' || token[i] == 'd' || token[i] == 'D')) return false;
    size_t decimals = point == length ? 0 : digits - point;
    double magnitude = static_cast<double>(significand) / kExactPow10[decimals];
    *value = negative ? -magnitude : magnitude;
    return true;
}

double DxfParseDouble(const char* token, size_t length) {
    double plain = 0.0;
    if (DxfParsePlain(token, length, &plain)) return plain;
    DxfNumberParts parts;
    if (!DxfScanNumber(token, length, &parts)) return 0.0;
    double value = 0.0;
    if (DxfShortNumber(parts, &value)) return value;
    // The sign is kept only as "-": from_chars takes no "+".
    size_t begin = parts.negative ? parts.mantissaBegin - 1 : parts.mantissaBegin;
    if (!parts.hasExponent) return DxfFromChars(token + begin, parts.mantissaEnd - begin, parts);
    // A copy with the exponent written as "e" and held to a range where it
    // still decides the result but cannot overflow the reader.
    // Past the mantissa's digit count by this much, an exponent already gives
    // an infinity or a zero: doubles span about 10^-324 .. 10^308.
    constexpr int64_t kExponentReach = 800;
    int64_t cap = static_cast<int64_t>(parts.digits) + kExponentReach;
    int64_t exponent = parts.exponent > cap ? cap : (parts.exponent < -cap ? -cap : parts.exponent);
    std::string text(token + begin, parts.mantissaEnd - begin);
    text += 'e';
    text += std::to_string(exponent);
    return DxfFromChars(text.data(), text.size(), parts);
}
