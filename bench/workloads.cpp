#include "bench/workloads.h"

#include "model/format_number.h"
#include "tests/support/layouts.h"
#include "tests/support/random.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr double kPi = 3.141592653589793;

void WorkloadBegin(Workload* w, std::string name, long expectedLines) {
    w->name = std::move(name);
    w->lines = 0;
    w->dxf.clear();
    w->dxf.reserve(static_cast<size_t>(expectedLines) * 92 + 64);
    w->dxf += "  0\nSECTION\n  2\nENTITIES\n";
}

void WorkloadPutNumber(std::string* dxf, const char* code, double v) {
    char text[kFixedTextMax];
    *dxf += code;
    dxf->append(text, static_cast<size_t>(FormatFixed(v, text)));
    *dxf += '\n';
}

// One LINE entity on layer "fold", colour 1 (mountain, type 3) or 5 (valley,
// type 2) by the parity of colourKey. About 89 bytes with six decimals.
void WorkloadLine(Workload* w, double x0, double y0, double x1, double y1, long colourKey) {
    w->dxf += colourKey % 2 == 0 ? "  0\nLINE\n  8\nfold\n 62\n     1\n"
                                 : "  0\nLINE\n  8\nfold\n 62\n     5\n";
    WorkloadPutNumber(&w->dxf, " 10\n", x0);
    WorkloadPutNumber(&w->dxf, " 20\n", y0);
    WorkloadPutNumber(&w->dxf, " 11\n", x1);
    WorkloadPutNumber(&w->dxf, " 21\n", y1);
    ++w->lines;
}

void WorkloadEnd(Workload* w) { w->dxf += "  0\nENDSEC\n  0\nEOF\n"; }

}  // namespace

Workload WorkloadGrid(int n) {
    Workload w;
    WorkloadBegin(&w, "grid-" + std::to_string(n), 2L * n);
    for (int i = 0; i < n; ++i) WorkloadLine(&w, -1.0, i, n, i, i);
    for (int i = 0; i < n; ++i) WorkloadLine(&w, i, -1.0, i, n, i + 1);
    WorkloadEnd(&w);
    return w;
}

Workload WorkloadBoxPleat(int n) {
    Workload w;
    WorkloadBegin(&w, "boxpleat-" + std::to_string(n), 2L * (n + 1) + 2L * n * n);
    for (int i = 0; i <= n; ++i) WorkloadLine(&w, 0.0, i, n, i, i);
    for (int i = 0; i <= n; ++i) WorkloadLine(&w, i, 0.0, i, n, i + 1);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            WorkloadLine(&w, x, y, x + 1, y + 1, 0);
            WorkloadLine(&w, x + 1, y, x, y + 1, 1);
        }
    }
    WorkloadEnd(&w);
    return w;
}

// Segments of a fixed length, centres uniform in a square of side 1000 and
// directions uniform. For such segments the expected number of crossings of
// one of them is 2 L^2 count / (pi side^2).
static Workload WorkloadRandom(std::string name, long count, double length, uint64_t seed) {
    Workload w;
    WorkloadBegin(&w, std::move(name), count);
    DeterministicRng rng{seed};
    constexpr double kSide = 1000.0;
    for (long i = 0; i < count; ++i) {
        double cx = rng.Unit() * kSide, cy = rng.Unit() * kSide;
        double a = rng.Unit() * kPi;
        double dx = 0.5 * length * std::cos(a), dy = 0.5 * length * std::sin(a);
        WorkloadLine(&w, cx - dx, cy - dy, cx + dx, cy + dy, i);
    }
    WorkloadEnd(&w);
    return w;
}

Workload WorkloadRandomSparse(long count) {
    // One crossing per segment: L = side * sqrt(pi / (2 count)).
    double length = 1000.0 * std::sqrt(kPi / (2.0 * static_cast<double>(count)));
    return WorkloadRandom("random-" + std::to_string(count), count, length, 0x9E3779B97F4A7C15u);
}

Workload WorkloadRandomDense(long count) {
    // 200 crossings per segment away from the border; the border and the
    // segments that stick out of the square bring the total to about 100 *
    // count crossings.
    double length = 1000.0 * std::sqrt(200.0 * kPi / (2.0 * static_cast<double>(count)));
    return WorkloadRandom("dense-" + std::to_string(count), count, length, 0xD1B54A32D192ED03u);
}

Workload WorkloadNonCrossing(long count) {
    Workload w;
    WorkloadBegin(&w, "noncrossing-" + std::to_string(count), count);
    long side = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(count))));
    DeterministicRng rng{0x2545F4914F6CDD1Du};
    for (long i = 0; i < count; ++i) {
        // Cells of 1 x 1; a segment of length 0.6 about the cell's centre
        // stays at least 0.2 inside it.
        double cx = static_cast<double>(i % side) + 0.5;
        double cy = static_cast<double>(i / side) + 0.5;
        double a = rng.Unit() * kPi;
        double dx = 0.3 * std::cos(a), dy = 0.3 * std::sin(a);
        WorkloadLine(&w, cx - dx, cy - dy, cx + dx, cy + dy, i);
    }
    WorkloadEnd(&w);
    return w;
}

Workload WorkloadLayout(const LayoutFamily& family, long count) {
    // One seed for every family and size: a drawing's name fixes its bytes.
    constexpr uint64_t kLayoutSeed = 0x94D049BB133111EBu;
    std::vector<Line> lines = LayoutLines(family, count, kLayoutSeed);
    Workload w;
    WorkloadBegin(&w, std::string(family.name) + "-" + std::to_string(count), static_cast<long>(lines.size()));
    // Colour 1 gives type 3 (mountain) and colour 5 type 2 (valley) on import.
    for (const Line& l : lines) WorkloadLine(&w, l.x0, l.y0, l.x1, l.y1, l.type == 3 ? 0 : 1);
    WorkloadEnd(&w);
    return w;
}

Workload WorkloadByName(const std::string& name) {
    size_t dash = name.find('-');
    Workload none{name, "", -1};
    if (dash == std::string::npos) return none;
    std::string kind = name.substr(0, dash);
    char* end = nullptr;
    long n = std::strtol(name.c_str() + dash + 1, &end, 10);
    if (*end != '\0' || n <= 0) return none;
    if (kind == "grid") return WorkloadGrid(static_cast<int>(n));
    if (kind == "boxpleat") return WorkloadBoxPleat(static_cast<int>(n));
    if (kind == "random") return WorkloadRandomSparse(n);
    if (kind == "dense") return WorkloadRandomDense(n);
    if (kind == "noncrossing") return WorkloadNonCrossing(n);
    if (const LayoutFamily* family = LayoutFamilyNamed(kind)) return WorkloadLayout(*family, n);
    return none;
}

std::vector<std::string> WorkloadScaleSet() {
    return {"grid-50",       "grid-100",     "grid-150",      "grid-200",     "grid-400",
            "boxpleat-32",   "boxpleat-64",  "boxpleat-128",  "random-10000", "random-100000",
            "dense-3000",    "noncrossing-1000000"};
}

std::vector<std::string> WorkloadLayoutSet() {
    std::vector<std::string> names;
    for (const LayoutFamily& family : kLayoutFamilies) {
        std::string kind = family.name;
        if (kind == "smallangle") {
            names.insert(names.end(), {kind + "-300", kind + "-600"});
        } else if (kind == "far8" || kind == "far9") {
            names.insert(names.end(), {kind + "-10000", kind + "-20000"});
        } else if (kind == "fan") {
            names.insert(names.end(), {kind + "-8000", kind + "-16000"});
        } else if (kind == "tiny") {
            names.insert(names.end(), {kind + "-80000", kind + "-160000"});
        } else {
            names.insert(names.end(), {kind + "-20000", kind + "-40000"});
        }
        if (kind == "staircase" || kind == "zigzag") names.push_back(kind + "-1000000");
    }
    return names;
}
