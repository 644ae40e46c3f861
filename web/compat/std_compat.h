#pragma once

// Debian's emscripten ships a C++ library (libc++ 13) older than the one the
// program is written against: <bit> has no std::bit_cast and <memory> no
// std::make_unique_for_overwrite. The wasm build includes this header ahead
// of every source, so the conversion's sources compile unchanged; on a
// library that has both, it adds nothing. (That library's <charconv> reads no
// floating-point numbers either; the number reader chooses its own way there.)
#include <bit>
#include <cstddef>
#include <memory>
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
