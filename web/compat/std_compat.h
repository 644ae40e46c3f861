#pragma once

// Debian's emscripten ships a C++ library (libc++ 13) older than the one the
// program is written against: <bit> has no std::bit_cast, <memory> no
// std::make_unique_for_overwrite and <charconv> reads no floating-point
// numbers. The wasm build includes this header ahead of
// every source, so the conversion's sources compile unchanged; on a library
// that has both, it adds nothing.
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs equal sizes");
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
template <class T>
    requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}
template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std
#endif

// libc++ reads doubles with from_chars from version 20 on.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
namespace std_compat {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline const char* SkipDigits(const char* p, const char* last, bool* nonZero) {
    for (; p < last && IsDigit(*p); ++p) *nonZero = *nonZero || *p != '0';
    return p;
}

// End of the longest prefix of [first, last) in from_chars' general form:
// an optional "-", digits with at most one ".", at least one digit, and an
// exponent "e"/"E" with an optional sign and digits. first when there is none.
// *nonZero tells whether a mantissa digit is not 0.
inline const char* ScanGeneral(const char* first, const char* last, bool* nonZero) {
    const char* p = first;
    *nonZero = false;
    if (p < last && *p == '-') ++p;
    const char* integerEnd = SkipDigits(p, last, nonZero);
    const char* mantissaEnd = integerEnd;
    if (integerEnd < last && *integerEnd == '.') mantissaEnd = SkipDigits(integerEnd + 1, last, nonZero);
    bool hasDigit = integerEnd > p || mantissaEnd > integerEnd + 1;
    if (!hasDigit) return first;
    const char* end = mantissaEnd;
    if (end < last && (*end == 'e' || *end == 'E')) {
        const char* q = end + 1;
        if (q < last && (*q == '+' || *q == '-')) ++q;
        bool ignored = false;
        const char* exponentEnd = SkipDigits(q, last, &ignored);
        if (exponentEnd > q) end = exponentEnd;
    }
    return end;
}

}  // namespace std_compat

namespace std {
// Correctly rounded like the standard one: musl's strtod rounds exactly and
// only ever sees the scanned decimal text, so no hex, "inf", "+" or leading
// blank gets through. Out of range are results that overflow to an infinity
// or underflow to zero from a non-zero mantissa; value is then left alone.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format fmt = chars_format::general) {
    (void)fmt;  // the conversion only ever asks for the general form
    bool nonZero = false;
    const char* end = std_compat::ScanGeneral(first, last, &nonZero);
    if (end == first) return {first, errc::invalid_argument};
    string text(first, end);
    double result = strtod(text.c_str(), nullptr);
    bool overflow = result == __builtin_inf() || result == -__builtin_inf();
    bool underflow = result == 0.0 && nonZero;
    if (overflow || underflow) return {end, errc::result_out_of_range};
    value = result;
    return {end, errc{}};
}
}  // namespace std
#endif
