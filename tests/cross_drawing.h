#pragma once

// The drawing most program-level tests convert: colour 1 from (0,0) to (10,0)
// and colour 5 from (5,-5) to (5,5). They cross in their middles, so the
// document holds four pieces.

#include "export/line_to_kmx.h"
#include "export/line_to_svg.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr char kCrossEntities[] =
    "  0\nSECTION\n  2\nENTITIES\n"
    "  0\nLINE\n  8\n0\n 62\n1\n 10\n0.0\n 20\n0.0\n 11\n10.0\n 21\n0.0\n"
    "  0\nLINE\n  8\n0\n 62\n5\n 10\n5.0\n 20\n-5.0\n 11\n5.0\n 21\n5.0\n";
inline constexpr char kCrossEnd[] = "  0\nENDSEC\n  0\nEOF\n";
inline const std::string kCrossDxf = std::string(kCrossEntities) + kCrossEnd;

// The import's lines and counts, then the chop pass's marker and count.
inline constexpr char kCrossConsole[] =
    "3, 0.000000,0.000000,10.000000,0.000000\n"
    "2, 5.000000,5.000000,5.000000,-5.000000\n"
    "numedge:2\n"
    "numlist:2\n"
    "X numlist:4\n";

// The document the writer makes of these lines, in this order (or what
// another writer makes of them: the picture).
inline std::string DocumentOf(const std::vector<Line>& lines,
                              int (*write)(const CreasePattern*, TextSink*) = LineToKmx) {
    CreasePattern* cp = CreasePatternFromLines(lines.data(), lines.size());
    std::string text;
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &text);
    write(cp, sink.get());
    CreasePatternDestruct(cp);
    return text;
}

// The cross drawing's four pieces, worked out by hand: the drawing is 10 by
// 10, scaled by 40 around (5, 0), y negated.
inline const std::vector<Line> kCrossPieces = {{-200.0, 0.0, 0.0, 0.0, 3}, {0.0, 0.0, 200.0, 0.0, 3},
                                               {0.0, 200.0, 0.0, 0.0, 2}, {0.0, 0.0, 0.0, -200.0, 2}};
inline std::string CrossDocument() { return DocumentOf(kCrossPieces); }
// Its picture, as --svg draws it.
inline std::string CrossPicture() { return DocumentOf(kCrossPieces, LineToSvg); }
