#pragma once

// The program's own number printing. Texts on standard output and in the
// document are compared byte for byte, so they never go through the C
// library's printf, which rounds exact halves to even, prints -0.000000 and
// nan/inf, and follows the user's locale.

// Longest text of FormatFixed: a sign, 309 integer digits, ".", six decimals.
constexpr int kFixedTextMax = 320;
// Longest text of FormatInt: "-2147483648".
constexpr int kIntTextMax = 12;

// Writes v in fixed notation with exactly six decimals into out (no NUL) and
// returns the number of characters written, at most kFixedTextMax. The
// caller gives out room for kFixedTextMax characters; those past the text
// may be overwritten.
// - A zero of either sign is 0.000000.
// - Any other finite value is first shortened to 17 significant digits,
//   rounding half up (away from zero) on its exact decimal expansion, and the
//   17 digits are then rounded at the sixth decimal, half up again. A negative
//   value keeps its "-" even when every digit shown is 0.
// - Infinities are 1.#INF00 and -1.#INF00. The not-a-number that an invalid
//   operation such as 0 * infinity produces (a quiet NaN without payload) is
//   -1.#IND00 whatever sign the hardware gave it, so every platform writes the
//   same bytes; other quiet NaNs are 1.#QNAN0 and signalling ones 1.#SNAN0,
//   each with a "-" when the sign bit is set.
int FormatFixed(double v, char* out);

// The same text as FormatFixed, computed digit by digit on the value's exact
// decimal expansion. Slow; FormatFixed uses it for values of 2^127 and more,
// and the tests hold FormatFixed's fast paths against it.
int FormatFixedExact(double v, char* out);

// Writes v in plain decimal, "-" in front when negative; returns the length.
int FormatInt(int v, char* out);
