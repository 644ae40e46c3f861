#include "model/format_number.h"
#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

std::string Fixed(double v) {
    char text[kFixedTextMax];
    int n = FormatFixed(v, text);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, kFixedTextMax);
    return std::string(text, static_cast<size_t>(n));
}

std::string FixedExact(double v) {
    char text[kFixedTextMax];
    return std::string(text, static_cast<size_t>(FormatFixedExact(v, text)));
}

std::string Int(int v) {
    char text[kIntTextMax];
    return std::string(text, static_cast<size_t>(FormatInt(v, text)));
}

double FromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

// DBL_MAX keeps 17 significant digits; the other 292 integer digits are 0.
const std::string kMaxText = "17976931348623157" + std::string(292, '0') + ".000000";

TEST(FormatFixed, FiniteTable) {
    struct Case { double v; std::string text; };
    const Case kCases[] = {
        {0.0, "0.000000"},      {-0.0, "0.000000"},  {400.0, "400.000000"},  {-200.0, "-200.000000"},
        {1.0, "1.000000"},      {0.5, "0.500000"},   {123.456, "123.456000"},
        // exact halves round up, away from zero
        {0x1p-7, "0.007813"},   {-0x1p-7, "-0.007813"},
        // the 17-digit step comes first: 0.12345649999999999679... is 0.12345650000000000
        {0.1234565, "0.123457"},              {123.4567895, "123.456790"},
        {999999.9999995, "1000000.000000"},   {0.9999995, "1.000000"},  // with carry
        {0.0000006, "0.000001"},              {0.0000005, "0.000000"},  // 4.99999999999999977e-7
        // negative values keep their sign when every digit shown is 0
        {-0.0000001, "-0.000000"},            {-0.0000004, "-0.000000"},
        {9.999999e-9, "0.000000"},            {-1e-300, "-0.000000"},
        // beyond 17 significant digits the rest is zeros
        {1234567890123.53125, "1234567890123.531300"},
        {1e20, "100000000000000000000.000000"},
        {123456789012345678901.0, "123456789012345680000.000000"},
        {1e40, "10000000000000000000000000000000000000000.000000"},
        // either side of 2^127, where the exact path takes over
        {0x1p127, "170141183460469230000000000000000000000.000000"},
        {0x1.fffffffffffffp126, "170141183460469210000000000000000000000.000000"},
        {DBL_MAX, kMaxText},                  {-DBL_MAX, "-" + kMaxText},
        {0x1p-1074, "0.000000"},              {-0x1p-1074, "-0.000000"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.v);
        EXPECT_EQ(Fixed(c.v), c.text);
        EXPECT_EQ(FixedExact(c.v), c.text);
    }
}

TEST(FormatFixed, NonFiniteTable) {
    volatile double zero = 0.0;
    const double kInvalid = zero * std::numeric_limits<double>::infinity();  // computed at run time
    struct Case { double v; const char* text; };
    const Case kCases[] = {
        {std::numeric_limits<double>::infinity(), "1.#INF00"},
        {-std::numeric_limits<double>::infinity(), "-1.#INF00"},
        {kInvalid, "-1.#IND00"},
        {FromBits(0x7FF8000000000000), "-1.#IND00"},  // the same NaN with the sign clear
        {FromBits(0x7FF8000000000001), "1.#QNAN0"},   // quiet, with payload
        {FromBits(0xFFF8000000000001), "-1.#QNAN0"},
        {FromBits(0x7FF0000000000001), "1.#SNAN0"},   // signalling
        {FromBits(0xFFF4000000000000), "-1.#SNAN0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::bit_cast<uint64_t>(c.v));
        EXPECT_EQ(Fixed(c.v), c.text);
    }
}

// Counts the values whose FormatFixed text differs from FormatFixedExact's,
// reporting the first few.
class ExactAgreement {
public:
    void Check(double v) {
        std::string fast = Fixed(v);
        std::string exact = FixedExact(v);
        if (fast != exact && ++mismatches_ <= 10) {
            ADD_FAILURE() << std::hexfloat << v << ": " << fast << " vs " << exact;
        }
        ++checked_;
    }
    // v and -v, and the ulps doubles on either side of each.
    void Sweep(double centre, int ulps) {
        double below = centre;
        double above = centre;
        Check(centre);
        Check(-centre);
        for (int i = 0; i < ulps; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, std::numeric_limits<double>::infinity());
            for (double v : {below, above, -below, -above}) Check(v);
        }
    }
    int mismatches() const { return mismatches_; }
    int checked() const { return checked_; }

private:
    int mismatches_ = 0;
    int checked_ = 0;
};

// The fast paths against the digit-by-digit version: doubles spread evenly
// over the binary exponents of 1e-9 .. 1e40 with random significands and
// signs, and values next to a half millionth, where the rounding turns.
TEST(FormatFixed, AgreesWithExactVersion) {
    DeterministicRng random{7};
    constexpr int kSpread = 200000;
    constexpr int kNearHalf = 30000;
    ExactAgreement agreement;
    for (int i = 0; i < kSpread; ++i) {
        uint64_t exponent = static_cast<uint64_t>(1023 - 30 + static_cast<int>(random.Next() % 164));  // 2^-30 .. 2^133
        uint64_t bits = (random.Next() & 0x800FFFFFFFFFFFFF) | (exponent << 52);
        agreement.Check(FromBits(bits));
    }
    for (int i = 0; i < kNearHalf; ++i) {
        double half = (static_cast<double>(random.Next() % 2000000000000) + 0.5) / 1e6;
        agreement.Check(half);
        agreement.Check(std::nextafter(half, 0.0));
        agreement.Check(std::nextafter(half, 1e300));
        agreement.Check(-half);
    }
    EXPECT_EQ(agreement.mismatches(), 0);
}

// Where the text turns: around half a millionth above a whole number of
// millionths, in every decade from 1e-8 to 1e17, including those where the
// 17-digit rounding alone lifts a value just below the half onto it.
TEST(FormatFixed, AgreesWithExactVersionAroundHalves) {
    DeterministicRng random{11};
    ExactAgreement agreement;
    for (int k = -8; k <= 17; ++k) {
        SCOPED_TRACE(k);
        for (int i = 0; i < 300; ++i) {
            double v = std::pow(10.0, k) * random.Range(1.0, 10.0);
            agreement.Sweep((std::floor(v * 1e6) + 0.5) / 1e6, 16);
        }
    }
    EXPECT_EQ(agreement.mismatches(), 0);
    EXPECT_GT(agreement.checked(), 26 * 300 * 60);
}

// Exact halves at the seventh decimal: every odd multiple of 2^-7, from
// 0.0078125 up to 2^46, across the common range's upper limit.
TEST(FormatFixed, AgreesWithExactVersionOnExactHalves) {
    DeterministicRng random{13};
    ExactAgreement agreement;
    for (int i = 0; i < 100000; ++i) {
        uint64_t odd = ((random.Next() & ((uint64_t{1} << 53) - 1)) >> (random.Next() % 53)) | 1;
        double v = static_cast<double>(odd) * 0x1p-7;
        agreement.Check(v);
        agreement.Check(-v);
    }
    EXPECT_EQ(agreement.mismatches(), 0);
}

// Powers of two and ten, the limits between the formatter's paths (the
// common range 1e-8 .. 1e11, eight integer digits, 2^53, 2^64, 2^127) and
// subnormals, each with its neighbours.
TEST(FormatFixed, AgreesWithExactVersionAtPathLimits) {
    ExactAgreement agreement;
    for (int e = -40; e <= 140; ++e) agreement.Sweep(std::ldexp(1.0, e), 4);
    for (int k = -10; k <= 40; ++k) agreement.Sweep(std::pow(10.0, k), 4);
    const double kLimits[] = {
        1e-8, 1e11, 99999999.9999995, 1e8, 9999999.9999995, 0x1p53, 0x1p64, 0x1p127, 5e-7, 1e10, 0.5, 1.0,
    };
    for (double limit : kLimits) agreement.Sweep(limit, 64);
    DeterministicRng random{17};
    for (int i = 0; i < 2000; ++i) agreement.Check(FromBits(random.Next() & 0x800FFFFFFFFFFFFF));
    agreement.Sweep(DBL_MIN, 16);
    EXPECT_EQ(agreement.mismatches(), 0);
}

TEST(FormatInt, Table) {
    struct Case { int v; const char* text; };
    constexpr Case kCases[] = {
        {0, "0"}, {-1, "-1"}, {7, "7"}, {-10, "-10"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(Int(c.v), c.text);
    }
}

}  // namespace
