#include "dxf/parse_number.h"
#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

int ParseInt(const std::string& token) { return DxfParseInt(token.data(), token.size()); }
double ParseDouble(const std::string& token) { return DxfParseDouble(token.data(), token.size()); }

// Compares by bits, so that -0.0 and 0.0 differ, and prints both as %a.
void ExpectSameDouble(double actual, double expected) {
    char a[64], e[64];
    std::snprintf(a, sizeof a, "%a", actual);
    std::snprintf(e, sizeof e, "%a", expected);
    EXPECT_EQ(std::bit_cast<uint64_t>(actual), std::bit_cast<uint64_t>(expected)) << a << " != " << e;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DxfParseInt, Table) {
    struct Case { const char* token; int value; };
    constexpr Case kCases[] = {
        {"0", 0},     {"10", 10},    {"062", 62},   {"+5", 5},   {"-5", -5},  {"-0", 0},
        // the integer at the start; anything after the digits is ignored
        {"62abc", 62}, {"1.5", 1},   {"1e3", 1},    {"0x10", 0}, {"10 20", 10},
        // no integer at the start reads as 0
        {"", 0},      {"+", 0},      {"-", 0},      {"--5", 0},  {"+-5", 0},  {"abc", 0},
        {" 5", 0},    {".5", 0},
        // 32-bit bounds, and saturation beyond them
        {"2147483647", INT_MAX},  {"2147483648", INT_MAX},  {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN}, {"-99999999999999999999999", INT_MIN},
        {"000000000000000000000000000000042", 42},  // leading zeros never saturate
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(ParseInt(c.token), c.value);
    }
}

TEST(DxfParseInt, StopsAtGivenLength) {
    EXPECT_EQ(DxfParseInt("1234", 2), 12);
    EXPECT_EQ(DxfParseInt("-7", 1), 0);
    EXPECT_EQ(DxfParseInt(nullptr, 0), 0);
}

TEST(DxfParseDouble, Table) {
    struct Case { const char* token; double value; };
    const Case kCases[] = {
        {"0", 0.0},          {"1", 1.0},          {"-1.5", -1.5},       {"+2.25", 2.25},
        {".5", 0.5},         {"5.", 5.0},         {"-.5", -0.5},        {"+.25", 0.25},
        {"0.1", 0.1},        {"123.456", 123.456},
        // exponent letters e, E, d, D with optional sign
        {"1.5E+02", 150.0},  {"1.5e2", 150.0},    {"1.5d2", 150.0},     {"2D3", 2000.0},
        {"1.5D-2", 0.015},   {"-4e-1", -0.4},     {".5e1", 5.0},        {"5.e1", 50.0},
        // an exponent letter without digits is not part of the number
        {"1e", 1.0},         {"1e+", 1.0},        {"1E-", 1.0},         {"2dx", 2.0},
        {"1e+x5", 1.0},
        // the number ends at the first character that does not fit
        {"1.2.3", 1.2},      {"10abc", 10.0},     {"1,5", 1.0},         {"3e2e1", 300.0},
        {"0x10", 0.0},       {"1e2.5", 100.0},
        // no number at the start: 0.0
        {"", 0.0},           {".", 0.0},          {"-.", 0.0},          {"+", 0.0},
        {"e5", 0.0},         {".e5", 0.0},        {"inf", 0.0},         {"-inf", 0.0},
        {"nan", 0.0},        {"infinity", 0.0},   {"+-1", 0.0},         {"abc", 0.0},
        // signed zeros
        {"-0", -0.0},        {"-0.0e5", -0.0},    {"+0", 0.0},          {"0e999999999999999999999", 0.0},
        // overflow to an infinity, underflow to a zero, of the number's sign
        {"1e400", kInf},     {"-1e400", -kInf},   {"1e-400", 0.0},      {"-1e-400", -0.0},
        {"0.001e312", kInf},                      // 1e309: the leading zeros count
        {"1000e-330", 0.0},                       // 1e-327
        {"1e99999999999999999999999", kInf},      {"-1d-99999999999999999999999", -0.0},
        // the edges of the range round to nearest
        {"1.7976931348623157e308", DBL_MAX},      {"1.7976931348623158e308", DBL_MAX},
        {"1.7976931348623159e308", kInf},         {"4.9406564584124654e-324", 0x1p-1074},
        {"2.4703282292062328e-324", 0x1p-1074},   // just above half the least subnormal
        {"2.4703282292062327e-324", 0.0},         // just below it
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        // up to 15 digits times 10^-22..10^22 take one exact operation; beyond, the long way
        {"123456789012345e22", 123456789012345e22},  {"1234567890123456e22", 1234567890123456e22},
        {"1e23", 1e23},                            {"1e-22", 1e-22},
        {"1e-23", 1e-23},                          {"-0.000000000000000000000123456789012345", -1.23456789012345e-22},
        {"4.9e-324", 0x1p-1074},                   {"89884656743115795.386465259539451e291", 0x1p1023},
        // halfway between two doubles: to the even one, unless a later digit tips it
        {"9007199254740993", 0x1p53},
        {"9007199254740995", 0x1p53 + 4.0},
        {"9007199254740993.0000000000000000000000000001", 0x1p53 + 2.0},
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.00000000000000011102230246251565404236316680908203126", 0x1.0000000000001p0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.token);
        ExpectSameDouble(ParseDouble(c.token), c.value);
    }
}

// The one-pass path takes at most 19 digits with a "." and no exponent while
// their value is at most 2^53; each row sits on or just past one of those
// limits.
TEST(DxfParseDouble, PlainNumberLimits) {
    struct Case { const char* token; double value; };
    const Case kCases[] = {
        {"9007199254740992", 0x1p53},                  {"-900719925474099.2", -900719925474099.2},
        {"0.9007199254740993", 0.9007199254740993},    {"9007199254740.9921", 9007199254740.9921},
        {"1234567890123456", 1234567890123456.0},      {"0.1234567890123456", 0.1234567890123456},
        {"0.000000000000000001", 1e-18},               {"0.0000000000000000001", 1e-19},
        {"1234.000000000000000", 1234.0},              {"1234.0000000000000000", 1234.0},
        // 20 digits wrap a 64-bit significand: 2^64 would wrap to 0
        {"18446744073709551616", 0x1p64},              {"18446744073709551616.5", 0x1p64},
        {"0000000000000000000015", 15.0},              {"-0.000", -0.0},
        // an exponent after the digits, with or without digits of its own
        {"0.276305e1", 2.76305},                       {"0.276305E", 0.276305},
        {"12d", 12.0},                                 {"12.5D-1", 1.25},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.token);
        ExpectSameDouble(ParseDouble(c.token), c.value);
    }
}

// Plain decimal tokens of 1 to 20 digits with the point anywhere, against the
// standard library's correctly rounded reader.
TEST(DxfParseDouble, PlainNumbersRoundCorrectly) {
    DeterministicRng random{5};
    for (int i = 0; i < 100000; ++i) {
        int digits = 1 + static_cast<int>(random.Next() % 20);
        std::string token = random.Next() % 2 == 0 ? "-" : "";
        int point = static_cast<int>(random.Next() % static_cast<uint64_t>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) token += '.';
            token += static_cast<char>('0' + random.Next() % 10);
        }
        double expected = 0.0;
        std::from_chars(token.data(), token.data() + token.size(), expected);
        SCOPED_TRACE(token);
        ExpectSameDouble(ParseDouble(token), expected);
        if (HasFailure()) break;
    }
}

TEST(DxfParseDouble, StopsAtGivenLength) {
    ExpectSameDouble(DxfParseDouble("1.5e2", 3), 1.5);
    ExpectSameDouble(DxfParseDouble("1.5e2", 4), 1.5);  // "1.5e": the letter alone is not an exponent
    ExpectSameDouble(DxfParseDouble("12", 1), 1.0);
    ExpectSameDouble(DxfParseDouble(nullptr, 0), 0.0);
}

// Tokens from the file never exceed 999 characters, but nothing in the parser
// relies on it.
TEST(DxfParseDouble, LongDigitStrings) {
    // 1 followed by 5000 zeros, scaled back by the exponent: exactly 1.
    ExpectSameDouble(ParseDouble("1" + std::string(5000, '0') + "e-5000"), 1.0);
    ExpectSameDouble(ParseDouble("0." + std::string(5000, '0') + "1e5001"), 1.0);
    // 400 integer digits overflow; 400 zeros after the point underflow.
    ExpectSameDouble(ParseDouble("-1" + std::string(400, '0')), -kInf);
    ExpectSameDouble(ParseDouble("0." + std::string(400, '0') + "1"), 0.0);
    // 2^53 + 1 followed by many zeros and a final 1: above the halfway point.
    ExpectSameDouble(ParseDouble("9007199254740993." + std::string(3000, '0') + "1"), 0x1p53 + 2.0);
    ExpectSameDouble(ParseDouble("9007199254740993." + std::string(3000, '0')), 0x1p53);
}

}  // namespace
