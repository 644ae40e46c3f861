#include "model/format_number.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

__extension__ typedef unsigned __int128 Uint128;

// Keep this many significant digits of the exact value before the rounding
// at the sixth decimal.
constexpr int kSignificantDigits = 17;

struct DoubleParts {
    uint64_t m;  // integer significand
    int e;       // binary exponent: |v| = m * 2^e
};

static DoubleParts DoubleSplit(double a) {
    uint64_t bits = std::bit_cast<uint64_t>(a);
    int field = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (field == 0) return {fraction, -1074};
    return {fraction | (uint64_t{1} << 52), field - 1075};
}

static int CopyText(const char* text, char* out) {
    int n = static_cast<int>(std::strlen(text));
    std::memcpy(out, text, static_cast<size_t>(n));
    return n;
}

static int FormatNonFinite(double v, char* out) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    bool negative = (bits >> 63) != 0;
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    constexpr uint64_t kQuietBit = uint64_t{1} << 51;
    if (fraction == 0) return CopyText(negative ? "-1.#INF00" : "1.#INF00", out);
    if (fraction == kQuietBit) return CopyText("-1.#IND00", out);
    const char* text = (fraction & kQuietBit) != 0 ? "1.#QNAN0" : "1.#SNAN0";
    int n = 0;
    if (negative) out[n++] = '-';
    return n + CopyText(text, out + n);
}

static uint64_t Pow10(int n) {
    static constexpr uint64_t kPow10[20] = {
        1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
        100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
        10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
        100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL};
    return kPow10[n];
}

// "00" to "99", two characters each: digits are written two at a time.
static constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes value < 100 as two digits.
static void WritePair(uint64_t value, char* out) { std::memcpy(out, &kDigitPairs[2 * value], 2); }

// Writes value as exactly width decimal digits, zeros in front.
static void WriteDigits(uint64_t value, int width, char* out) {
    int i = width;
    for (; i >= 2; i -= 2) {
        WritePair(value % 100, out + i - 2);
        value /= 100;
    }
    if (i == 1) out[0] = static_cast<char>('0' + value % 10);
}

// Number of decimal digits of value, at least 1.
static int DecimalLength(uint64_t value) {
    int n = 1;
    while (n < 20 && value >= Pow10(n)) ++n;
    return n;
}

static int WriteUnsigned(uint64_t value, char* out) {
    int n = DecimalLength(value);
    WriteDigits(value, n, out);
    return n;
}

// Writes a count of millionths as the integer part, ".", six decimals.
static int WriteMicros(uint64_t micros, char* out) {
    int n = WriteUnsigned(micros / 1000000, out);
    out[n++] = '.';
    WriteDigits(micros % 1000000, 6, out + n);
    return n + 6;
}

// Step 1 for |v| in [1e-8, 2^127): the 17 significant digits of |v| = m * 2^e,
// rounded half up, as n17 * 10^(k - 16), 10^16 <= n17 < 10^17. Returns false
// when the guess k of the leading digit's position was off; n17 then tells
// which way.
static constexpr uint64_t kPow5[27] = {
    1ULL, 5ULL, 25ULL, 125ULL, 625ULL, 3125ULL, 15625ULL, 78125ULL, 390625ULL, 1953125ULL,
    9765625ULL, 48828125ULL, 244140625ULL, 1220703125ULL, 6103515625ULL, 30517578125ULL,
    152587890625ULL, 762939453125ULL, 3814697265625ULL, 19073486328125ULL, 95367431640625ULL,
    476837158203125ULL, 2384185791015625ULL, 11920928955078125ULL, 59604644775390625ULL,
    298023223876953125ULL, 1490116119384765625ULL};

static bool SignificandAt(DoubleParts d, int k, uint64_t* n17) {
    int s = 16 - k;  // |v| * 10^s should lie in [10^16, 10^17)
    Uint128 quotient;
    bool roundUp;
    if (s >= 0) {
        Uint128 p = Uint128{d.m} * kPow5[s];  // exact: p < 2^53 * 5^26 < 2^114
        int t = d.e + s;                     // |v| * 10^s = p * 2^t
        if (t >= 0) {
            quotient = p << t;
            roundUp = false;
        } else {
            int shift = -t;
            if (shift >= 127) {
                quotient = 0;
                roundUp = false;
            } else {
                Uint128 rest = p & ((Uint128{1} << shift) - 1);
                quotient = p >> shift;
                roundUp = rest >= (Uint128{1} << (shift - 1));
            }
        }
    } else {
        Uint128 value = Uint128{d.m} << d.e;  // an integer below 2^127
        // -s is 1 .. 22 here; the remainder only shows the compiler the bound.
        unsigned down = static_cast<unsigned>(static_cast<size_t>(-s) % std::size(kPow5));
        Uint128 divisor = Uint128{kPow5[down]} << down;  // 10^-s, at most 10^22
        quotient = value / divisor;
        Uint128 rest = value % divisor;
        roundUp = rest >= divisor - rest;
    }
    constexpr uint64_t kLow = 10000000000000000ULL;  // 10^16
    if (quotient < kLow || quotient >= Uint128{kLow} * 10) {
        *n17 = quotient < kLow ? 0 : UINT64_MAX;
        return false;
    }
    *n17 = static_cast<uint64_t>(quotient) + (roundUp ? 1 : 0);
    return true;
}

// Step 2: writes n17 * 10^d (10^16 <= n17 < 10^17) with six decimals,
// rounded at the sixth decimal half up, without sign.
static int WriteScaled(uint64_t n17, int d, char* out) {
    int n = 0;
    if (d >= 0) {  // an integer: the digits, then d zeros
        n += WriteUnsigned(n17, out);
        std::memset(out + n, '0', static_cast<size_t>(d));
        n += d;
        std::memcpy(out + n, ".000000", 7);
        return n + 7;
    }
    if (d >= -6) {  // at most six decimals: exact, padded with zeros
        n += WriteUnsigned(n17 / Pow10(-d), out);
        out[n++] = '.';
        WriteDigits(n17 % Pow10(-d), -d, out + n);
        n += -d;
        std::memset(out + n, '0', static_cast<size_t>(6 + d));
        return n + 6 + d;
    }
    uint64_t divisor = Pow10(-6 - d);  // at most 10^19
    uint64_t micros = n17 / divisor;   // the value in millionths
    uint64_t rest = n17 % divisor;
    if (rest >= divisor - rest) ++micros;
    return n + WriteMicros(micros, out);
}

// The common range of FormatFixed. From 2^-11 on, |v| = m * 2^-s has
// s <= 63, so |v| in millionths splits at a bit of the low half of m * 10^6;
// from 1e11 on the 17-digit rounding reaches past the sixth decimal.
constexpr double kCommonLeast = 0x1p-11;
constexpr double kCommonLimit = 1e11;

// Within the common range the 17-digit rounding moves |v| * 10^6 by at most
// half of 10^(k-10), where 10^k <= |v| < 2^(53-s) for |v| = m * 2^-s: in units
// of 2^-s that is less than 2^52 / 10^10 = 450359.96.
constexpr uint64_t kNearHalf = 450360;

// Both roundings at once for |v| in [kCommonLeast, kCommonLimit), given by
// its bits: |v| in millionths, rounded as FormatFixed rounds. Returns false
// when the fraction of a millionth lies so close below one half that the
// 17-digit rounding may carry it there; only the slower path can tell then.
static bool MicrosCommon(uint64_t bits, uint64_t* micros) {
    uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;  // |v| is normal
    int s = 1075 - static_cast<int>(bits >> 52);  // 16 <= s <= 63
    Uint128 p = Uint128{m} * 1000000u;  // |v| * 10^6 = p / 2^s, p < 2^73
    uint64_t low = static_cast<uint64_t>(p);
    uint64_t high = static_cast<uint64_t>(p >> 64);
    uint64_t fraction = low & ((uint64_t{1} << s) - 1);
    uint64_t half = uint64_t{1} << (s - 1);
    // At k <= 9 a half millionth is a multiple of the 17-digit unit, so a
    // fraction of one half or more stays there; at k = 10 both roundings are
    // one, at the sixth decimal.
    *micros = (high << (64 - s) | low >> s) + (fraction >= half ? 1 : 0);
    // Wraps to a huge number when fraction >= half.
    return half - fraction - 1 >= kNearHalf - 1;
}

// Millionths below this have an integer part of at most eight digits.
constexpr uint64_t kShortMicrosLimit = 100000000000000ULL;  // 10^14

// The eight decimal digits of value < 10^8, zeros in front, each in one byte
// of the result, the first digit in the low byte. Halves, quarters, then
// single digits are split off in all lanes at once: 4-digit halves in 32-bit
// lanes, divided by 100 as * 10486 >> 20, then 2-digit quarters in 16-bit
// lanes, divided by 10 as * 103 >> 10; both are exact in their range and
// no product reaches into the next lane.
static uint64_t EightDigits(uint64_t value) {
    uint64_t v = value / 10000 | (value % 10000) << 32;
    uint64_t high = ((v * 10486) >> 20) & 0x0000007F0000007FULL;
    v = high | (v - high * 100) << 16;
    high = ((v * 103) >> 10) & 0x000F000F000F000FULL;
    return high | (v - high * 10) << 8;
}

constexpr uint64_t kZeroBytes = 0x3030303030303030ULL;  // '0' in every byte

// WriteMicros for micros < kShortMicrosLimit on a little-endian machine,
// without branches: eight integer digits, ".", six decimals and a NUL are put
// together in registers (a store and a wider load of the same bytes would
// stall), shifted past the leading zeros and stored at once. Writes 16 bytes
// at out whatever the length.
static int WriteMicrosShort(uint64_t micros, char* out) {
    uint64_t integer = EightDigits(micros / 1000000);
    uint64_t decimals = uint64_t{'.'} | (EightDigits(micros % 1000000) >> 16 | (kZeroBytes >> 16)) << 8;
    // Leading zero digits, all but the last integer digit.
    int zeros = std::countr_zero(integer | uint64_t{1} << 56) / 8;
    Uint128 text = (Uint128{decimals} << 64 | (integer + kZeroBytes)) >> (8 * zeros);
    uint64_t low = static_cast<uint64_t>(text);
    uint64_t high = static_cast<uint64_t>(text >> 64);
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 8);
    return 15 - zeros;
}

// FormatFixed outside the common case: not finite, zero, outside the common
// range, or too close below a half millionth. Kept apart so that the common
// case stays small.
[[gnu::noinline]] static int FormatFixedOther(double v, char* out);

int FormatFixed(double v, char* out) {
    double a = std::fabs(v);
    uint64_t micros = 0;
    // False for a NaN.
    if (a >= kCommonLeast && a < kCommonLimit && MicrosCommon(std::bit_cast<uint64_t>(a), &micros)) {
        // The sign is always stored and kept only when v is negative.
        out[0] = '-';
        int n = std::signbit(v) ? 1 : 0;
        bool little = std::endian::native == std::endian::little;
        if (little && micros < kShortMicrosLimit) return n + WriteMicrosShort(micros, out + n);
        return n + WriteMicros(micros, out + n);
    }
    return FormatFixedOther(v, out);
}

static int FormatFixedOther(double v, char* out) {
    if (!std::isfinite(v)) return FormatNonFinite(v, out);
    if (v == 0.0) return CopyText("0.000000", out);
    double a = std::fabs(v);
    if (a >= 0x1p127) return FormatFixedExact(v, out);
    int n = 0;
    if (std::signbit(v)) out[n++] = '-';
    // Below 1e-8 even the 17-digit value stays far under half a millionth.
    if (a < 1e-8) return n + CopyText("0.000000", out + n);
    DoubleParts d = DoubleSplit(a);
    // floor(log10(a)) or one less: a is normal here, so floor(log2(a)) is
    // d.e + 52; times log10(2) in fixed point (78913 / 2^18). Checked below.
    int k = ((d.e + 52) * 78913) >> 18;
    uint64_t n17 = 0;
    for (int tries = 0; tries < 4 && !SignificandAt(d, k, &n17); ++tries) {
        k += n17 == 0 ? -1 : 1;
    }
    constexpr uint64_t kHigh = 100000000000000000ULL;  // 10^17
    if (n17 == kHigh) {  // the rounding carried into an 18th digit
        n17 = kHigh / 10;
        ++k;
    }
    return n + WriteScaled(n17, k - (kSignificantDigits - 1), out + n);
}

// Exact decimal digits of m * 2^e (e >= 0) or m * 5^-e (e < 0), most
// significant first, by schoolbook arithmetic on base-10^9 limbs.
static std::string ExactDigits(DoubleParts d) {
    std::vector<uint32_t> limbs;  // little-endian, base 10^9
    constexpr uint32_t kBase = 1000000000;
    limbs.push_back(static_cast<uint32_t>(d.m % kBase));
    limbs.push_back(static_cast<uint32_t>(d.m / kBase % kBase));
    limbs.push_back(static_cast<uint32_t>(d.m / kBase / kBase));
    // Multiply by 2^29 or 5^13 at a time: a limb times either stays below 2^64.
    uint32_t base = d.e >= 0 ? 2 : 5;
    int step = d.e >= 0 ? 29 : 13;
    int times = d.e >= 0 ? d.e : -d.e;
    for (int t = 0; t < times; t += step) {
        uint64_t factor = 1;
        for (int i = 0; i < step && t + i < times; ++i) factor *= base;
        uint64_t carry = 0;
        for (uint32_t& limb : limbs) {
            uint64_t x = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(x % kBase);
            carry = x / kBase;
        }
        for (; carry != 0; carry /= kBase) limbs.push_back(static_cast<uint32_t>(carry % kBase));
    }
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
    std::string digits = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        digits += std::string(9 - part.size(), '0') + part;
    }
    return digits;
}

// Adds one unit in the last place of a decimal digit string; may grow it.
static void IncrementDigits(std::string* digits) {
    for (size_t i = digits->size(); i-- > 0;) {
        if ((*digits)[i] != '9') {
            ++(*digits)[i];
            return;
        }
        (*digits)[i] = '0';
    }
    *digits = "1" + *digits;
}

int FormatFixedExact(double v, char* out) {
    if (!std::isfinite(v)) return FormatNonFinite(v, out);
    if (v == 0.0) return CopyText("0.000000", out);
    DoubleParts d = DoubleSplit(std::fabs(v));
    std::string digits = ExactDigits(d);
    int fractionDigits = d.e < 0 ? -d.e : 0;  // value = digits * 10^-fractionDigits
    // Step 1: 17 significant digits, an 18th digit of 5 or more rounding up.
    if (digits.size() > kSignificantDigits) {
        bool up = digits[kSignificantDigits] >= '5';
        int dropped = static_cast<int>(digits.size()) - kSignificantDigits;
        digits.resize(kSignificantDigits);
        if (up) IncrementDigits(&digits);
        fractionDigits -= dropped;
    }
    // Step 2: exactly six decimals, a seventh of 5 or more rounding up.
    if (fractionDigits < 0) {
        digits.append(static_cast<size_t>(-fractionDigits), '0');
        fractionDigits = 0;
    }
    if (static_cast<int>(digits.size()) <= fractionDigits) {
        digits = std::string(static_cast<size_t>(fractionDigits + 1) - digits.size(), '0') + digits;
    }
    if (fractionDigits > 6) {
        bool up = digits[digits.size() - static_cast<size_t>(fractionDigits) + 6] >= '5';
        digits.erase(digits.size() - static_cast<size_t>(fractionDigits - 6));
        if (up) IncrementDigits(&digits);
        fractionDigits = 6;
    }
    digits.append(static_cast<size_t>(6 - fractionDigits), '0');
    size_t integerDigits = digits.size() - 6;
    size_t skip = 0;  // leading zeros of the integer part, all but one
    while (skip + 1 < integerDigits && digits[skip] == '0') ++skip;
    int n = 0;
    if (std::signbit(v)) out[n++] = '-';
    for (size_t i = skip; i < integerDigits; ++i) out[n++] = digits[i];
    out[n++] = '.';
    for (size_t i = integerDigits; i < digits.size(); ++i) out[n++] = digits[i];
    return n;
}

int FormatInt(int v, char* out) {
    int n = 0;
    uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -static_cast<int64_t>(v) : v);
    if (v < 0) out[n++] = '-';
    return n + WriteUnsigned(magnitude, out + n);
}
