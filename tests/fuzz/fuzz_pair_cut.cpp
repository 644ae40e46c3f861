// The segment pair test on arbitrary doubles. The fuzzer recomputes the
// test's parameters with the same operations in the same order (the build
// never fuses or reorders floating point) and holds both LinePairCut and
// LinePairCutShrinking to their contract:
// - the outcome is the first group of the classification whose four strict
//   comparisons hold, or NoCut when a pre-test drops the pair;
// - the split point is P along A for CutFirst, Q along B otherwise;
// - a pair with a zero-length line or a coordinate that is not finite is
//   NoCut;
// - LinePairCutShrinking gives the same cut or NoCut, NoCut exactly when a
//   piece would not be strictly shorter, and its point is finite whenever the
//   eight inputs are.
//
// Input: 64 bytes are eight raw doubles (A.x0, A.y0, A.x1, A.y1, then B's),
// reaching infinities, not-a-numbers and subnormals. A shorter input is read
// as up to eight signed bytes in quarter units, a small grid on which
// crossings, T-junctions and shared ends are common.
#include "chop/line_pair_cut.h"
#include "tests/fuzz/fuzz_check.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Parameters {
    bool dropped;  // by the extent pre-test or the near-parallel test
    double tA, uA, tB, uB;
};

// The extent pre-test on one axis, written out again.
bool FuzzApart(double a0, double a1, double b0, double b1) {
    double lo = a0 < a1 ? a0 : a1;
    double hi = a0 < a1 ? a1 : a0;
    return (lo > b0 + 1.0 && lo > b1 + 1.0) || (hi < b0 - 1.0 && hi < b1 - 1.0);
}

// Cross product of (ax - ox, ay - oy) and (bx - ox, by - oy).
double FuzzCross(double ax, double ay, double bx, double by, double ox, double oy) {
    double dax = ax - ox, day = ay - oy;
    double dbx = bx - ox, dby = by - oy;
    return dax * dby - day * dbx;
}

double FuzzLength(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

Parameters FuzzParameters(const Line& A, const Line& B) {
    Parameters p{true, 0.0, 0.0, 0.0, 0.0};
    if (FuzzApart(A.x0, A.x1, B.x0, B.x1) || FuzzApart(A.y0, A.y1, B.y0, B.y1)) return p;
    double sA0 = FuzzCross(B.x0, B.y0, B.x1, B.y1, A.x0, A.y0);
    double sA1 = FuzzCross(B.x1, B.y1, B.x0, B.y0, A.x1, A.y1);
    double sB0 = FuzzCross(A.x0, A.y0, A.x1, A.y1, B.x0, B.y0);
    double sB1 = FuzzCross(A.x1, A.y1, A.x0, A.y0, B.x1, B.y1);
    double lenA = FuzzLength(A.x1 - A.x0, A.y1 - A.y0);
    double lenB = FuzzLength(B.x1 - B.x0, B.y1 - B.y0);
    if (std::fabs(sA0 + sA1) < (lenA * lenB) * 0.005) return p;
    double rA = 1.0 / (sA0 + sA1);
    double rB = 1.0 / (sB0 + sB1);
    return Parameters{false, rA * sA0, rA * sA1, rB * sB0, rB * sB1};
}

bool FuzzGroup(double lowA, double lowB, const Parameters& p) {
    return lowA < p.tA && lowA < p.uA && lowB < p.tB && lowB < p.uB;
}

PairCut FuzzClassify(const Parameters& p) {
    if (p.dropped) return NoCut;
    if (FuzzGroup(0.05, 0.05, p)) return CutBoth;
    if (FuzzGroup(0.005, -0.005, p)) return CutFirst;
    if (FuzzGroup(-0.005, 0.005, p)) return CutSecond;
    return NoCut;
}

// Same bits, so that a not-a-number equals itself.
bool FuzzSame(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double FuzzLengthSquared(double x0, double y0, double x1, double y1) {
    double dx = x1 - x0;
    double dy = y1 - y0;
    return dx * dx + dy * dy;
}

bool FuzzShrinks(const Line& L, const vector2d& at) {
    double whole = FuzzLengthSquared(L.x0, L.y0, L.x1, L.y1);
    return FuzzLengthSquared(L.x0, L.y0, at.x, at.y) < whole && FuzzLengthSquared(at.x, at.y, L.x1, L.y1) < whole;
}

bool LineIsFinite(const Line& L) {
    return std::isfinite(L.x0) && std::isfinite(L.y0) && std::isfinite(L.x1) && std::isfinite(L.y1);
}

void FuzzCheckPair(const Line& A, const Line& B) {
    Parameters p = FuzzParameters(A, B);
    PairCut expected = FuzzClassify(p);
    PairCutResult plain = LinePairCut(A, B);
    FUZZ_CHECK(plain.cut == expected);
    // The thresholds of the outcome hold for the recomputed parameters.
    if (plain.cut == CutBoth) FUZZ_CHECK(FuzzGroup(0.05, 0.05, p));
    if (plain.cut == CutFirst) FUZZ_CHECK(FuzzGroup(0.005, -0.005, p) && !FuzzGroup(0.05, 0.05, p));
    if (plain.cut == CutSecond) FUZZ_CHECK(FuzzGroup(-0.005, 0.005, p) && !FuzzGroup(0.005, -0.005, p));
    if (plain.cut == CutFirst) {
        FUZZ_CHECK(FuzzSame(plain.point.x, p.tA * A.x1 + p.uA * A.x0));
        FUZZ_CHECK(FuzzSame(plain.point.y, p.tA * A.y1 + p.uA * A.y0));
    } else if (plain.cut != NoCut) {
        FUZZ_CHECK(FuzzSame(plain.point.x, p.tB * B.x1 + p.uB * B.x0));
        FUZZ_CHECK(FuzzSame(plain.point.y, p.tB * B.y1 + p.uB * B.y0));
    }

    // A line of zero length, or one with a coordinate that is not finite,
    // never cuts and is never cut, so the chop pass may leave it alone.
    bool inert = !LineIsFinite(A) || !LineIsFinite(B) || (A.x0 == A.x1 && A.y0 == A.y1) ||
                 (B.x0 == B.x1 && B.y0 == B.y1);
    if (inert) FUZZ_CHECK(plain.cut == NoCut);

    PairCutResult shrinking = LinePairCutShrinking(A, B);
    bool shrinks = plain.cut == NoCut ||
                   ((plain.cut == CutSecond || FuzzShrinks(A, plain.point)) &&
                    (plain.cut == CutFirst || FuzzShrinks(B, plain.point)));
    FUZZ_CHECK(shrinking.cut == (shrinks ? plain.cut : NoCut));
    if (shrinking.cut == NoCut) return;
    FUZZ_CHECK(FuzzSame(shrinking.point.x, plain.point.x) && FuzzSame(shrinking.point.y, plain.point.y));
    if (LineIsFinite(A) && LineIsFinite(B)) FUZZ_CHECK(std::isfinite(shrinking.point.x) && std::isfinite(shrinking.point.y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double v[8] = {};
    if (size >= sizeof v) {
        std::memcpy(v, data, sizeof v);
    } else {
        for (size_t i = 0; i < size && i < 8; ++i) v[i] = static_cast<int8_t>(data[i]) * 0.25;
    }
    Line A{v[0], v[1], v[2], v[3], 0};
    Line B{v[4], v[5], v[6], v[7], 1};
    FuzzCheckPair(A, B);
    FuzzCheckPair(B, A);
    return 0;
}
