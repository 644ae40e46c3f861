#include "dxf/parse_number.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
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

// The parts of the decimal number at the start of a token, as the one scan
// finds them. The mantissa keeps its "." but not its sign.
struct DxfNumberParts {
    bool negative;
    size_t mantissaBegin, mantissaEnd;  // token[mantissaBegin..mantissaEnd)
    size_t digits;                      // decimal digits in the mantissa, leading zeros included
    uint64_t significand;               // the digits as an integer, wrapped modulo 2^64 past 19 of them
    int64_t fractionDigits;             // digits after the "."
    bool hasExponent;
    int64_t exponent;  // saturated at +-kExponentCap
};

// Any exponent beyond this, on a mantissa of at most a few thousand digits,
// already gives an infinity or a zero; holding it here keeps the arithmetic
// on it exact.
constexpr int64_t kExponentCap = int64_t{1} << 40;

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

// Reads the exponent digits token[i..) saturated at kExponentCap.
static int64_t DxfExponentDigits(const char* token, size_t length, size_t i) {
    int64_t value = 0;
    for (; i < length && DxfIsDigit(token[i]); ++i) {
        value = value * 10 + (token[i] - '0');
        if (value > kExponentCap) value = kExponentCap;
    }
    return value;
}

static bool DxfIsExponentLetter(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

// The exponent after the mantissa ending at token[i], when its letter is
// followed by digits (an optional sign between).
[[gnu::always_inline]] inline static void DxfScanExponent(const char* token, size_t length, size_t i, DxfNumberParts* parts) {
    parts->hasExponent = false;
    parts->exponent = 0;
    if (i >= length || !DxfIsExponentLetter(token[i])) return;
    size_t k = i + 1;
    bool negativeExponent = false;
    if (k < length && (token[k] == '+' || token[k] == '-')) negativeExponent = token[k++] == '-';
    if (k >= length || !DxfIsDigit(token[k])) return;
    int64_t value = DxfExponentDigits(token, length, k);
    parts->hasExponent = true;
    parts->exponent = negativeExponent ? -value : value;
}

// The one scan of a number: sign, digits with at most one "." (at least one
// digit) and an exponent that has digits, in a single pass over the
// characters. Returns false when the token does not begin so.
// Inlined into both paths, so that the common one keeps its parts in registers.
[[gnu::always_inline]] inline static bool DxfScanNumber(const char* token, size_t length, DxfNumberParts* parts) {
    size_t i = 0;
    bool negative = false;
    if (i < length && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    size_t begin = i;
    uint64_t significand = 0;
    size_t integerDigits = DxfTakeDigits(token, length, &i, &significand);
    size_t fractionDigits = 0;
    if (i < length && token[i] == '.') {
        ++i;
        fractionDigits = DxfTakeDigits(token, length, &i, &significand);
    }
    size_t digits = integerDigits + fractionDigits;
    if (digits == 0) return false;
    parts->negative = negative;
    parts->mantissaBegin = begin;
    parts->mantissaEnd = i;
    parts->digits = digits;
    parts->significand = significand;
    parts->fractionDigits = static_cast<int64_t>(fractionDigits);
    DxfScanExponent(token, length, i, parts);
    return true;
}

// The powers of ten that a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int64_t kExactPow10Max = static_cast<int64_t>(std::size(kExactPow10)) - 1;

// Digits a uint64_t holds whatever they are, and the largest significand
// whose every integer below it is a double.
constexpr size_t kPlainDigitsMax = 19;
constexpr uint64_t kExactSignificandMax = uint64_t{1} << 53;

// The one fast path, for the common numbers. A significand of at most 19
// digits (leading zeros included) and at most 2^53 is an exact double, and so
// is a power of ten up to 10^22: the one multiplication or division rounds
// the exact value correctly, as the long way would. Returns false when the
// number is not of that kind.
static bool DxfShortNumber(const DxfNumberParts& parts, double* value) {
    if (parts.digits > kPlainDigitsMax || parts.significand > kExactSignificandMax) return false;
    int64_t scale = parts.exponent - parts.fractionDigits;
    if (scale < -kExactPow10Max || scale > kExactPow10Max) return false;
    double m = static_cast<double>(parts.significand);
    double magnitude = scale >= 0 ? m * kExactPow10[scale] : m / kExactPow10[-scale];
    *value = parts.negative ? -magnitude : magnitude;
    return true;
}

// The value of a number that lies beyond the double range one way or the
// other: an infinity when it is at least 1, else a zero, of its sign.
static double DxfOutOfRange(const char* token, const DxfNumberParts& parts) {
    int64_t zerosBefore = 0;  // digits before the first non-zero one
    for (size_t i = parts.mantissaBegin; i < parts.mantissaEnd && (token[i] == '0' || token[i] == '.'); ++i) {
        zerosBefore += token[i] == '0' ? 1 : 0;
    }
    int64_t integerDigits = static_cast<int64_t>(parts.digits) - parts.fractionDigits;
    // The first non-zero digit stands at 10^position.
    int64_t position = integerDigits - 1 - zerosBefore + parts.exponent;
    double magnitude = position >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return parts.negative ? -magnitude : magnitude;
}

// libc++ reads doubles with from_chars from version 20 on; before it (the
// web build's) the C library's strtod, which rounds correctly, reads them.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
#define DXF_FROM_CHARS_BY_STRTOD 1
#endif

// Correctly rounded value of text, a number in from_chars' general form as
// DxfParseDouble writes it ("-" allowed, no "+", digits with a "." among
// them, exponent letter "e"). Returns false when the value lies beyond the
// double range, *value then untouched; nonZero says whether a mantissa digit
// is not 0.
static bool DxfFromChars(const std::string& text, bool nonZero, double* value) {
#ifdef DXF_FROM_CHARS_BY_STRTOD
    double result = std::strtod(text.c_str(), nullptr);
    bool overflow = result == std::numeric_limits<double>::infinity() ||
                    result == -std::numeric_limits<double>::infinity();
    bool underflow = result == 0.0 && nonZero;
    if (overflow || underflow) return false;
    *value = result;
    return true;
#else
    (void)nonZero;  // from_chars tells an underflow itself
    std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), *value, std::chars_format::general);
    return result.ec != std::errc::result_out_of_range;
#endif
}

// The long way, for the rare numbers the fast path refuses: the number's
// text in from_chars' form, read correctly rounded. Scans the token again,
// so that the common path keeps its parts in registers.
[[gnu::noinline]] static double DxfLongNumber(const char* token, size_t length) {
    DxfNumberParts parts{};
    DxfScanNumber(token, length, &parts);
    // The sign is kept only as "-": from_chars takes no "+".
    size_t begin = parts.negative ? parts.mantissaBegin - 1 : parts.mantissaBegin;
    std::string text(token + begin, parts.mantissaEnd - begin);
    if (parts.hasExponent) {
        // Held to a range where it still decides the result but cannot
        // overflow the reader: past the mantissa's digit count by this much,
        // an exponent already gives an infinity or a zero (doubles span about
        // 10^-324 .. 10^308).
        constexpr int64_t kExponentReach = 800;
        int64_t cap = static_cast<int64_t>(parts.digits) + kExponentReach;
        int64_t exponent = parts.exponent > cap ? cap : (parts.exponent < -cap ? -cap : parts.exponent);
        text += 'e';
        text += std::to_string(exponent);
    }
    bool nonZero = false;
    for (size_t i = parts.mantissaBegin; i < parts.mantissaEnd; ++i) {
        nonZero = nonZero || (token[i] >= '1' && token[i] <= '9');
    }
    double value = 0.0;
    if (!DxfFromChars(text, nonZero, &value)) return DxfOutOfRange(token, parts);
    return value;
}

double DxfParseDouble(const char* token, size_t length) {
    DxfNumberParts parts{};
    if (!DxfScanNumber(token, length, &parts)) return 0.0;
    double value = 0.0;
    if (DxfShortNumber(parts, &value)) return value;
    return DxfLongNumber(token, length);
}
