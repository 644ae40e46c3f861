#pragma once

// A drawing written the other way, for the import options' equivalence tests:
// polylines rewritten as LINE entities, and by-layer colours written on the
// entities. It works on the file's own pairs (group-code line, value line),
// unlike the import, which looks at lines one by one; so where the two agree,
// the option does what the rewritten drawing shows. Coordinates are copied as
// their text (a mirrored x gets its sign changed in the text), so both ways
// read the very same numbers.

#include "dxf2kmx/dxf2kmx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct DxfPair {
    int code;
    std::string value;  // the value line without its line end
};

// The file's pairs; a CR before a LF is dropped.
inline std::vector<DxfPair> DxfPairsOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t lf = text.find('\n', at);
        size_t end = lf == std::string::npos ? text.size() : lf;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    std::vector<DxfPair> pairs;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) pairs.push_back({std::atoi(lines[i].c_str()), lines[i + 1]});
    return pairs;
}

inline std::string DxfTrimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

inline std::string DxfUpper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

inline std::string DxfTextOf(const std::vector<DxfPair>& pairs) {
    std::string text;
    for (const DxfPair& p : pairs) text += std::to_string(p.code) + "\n" + p.value + "\n";
    return text;
}

// One entity: its pairs from the (0, NAME) pair on.
using DxfEntity = std::vector<DxfPair>;

// The value of the entity's first group code, or fallback.
inline std::string DxfValue(const DxfEntity& e, int code, const std::string& fallback) {
    for (size_t i = 1; i < e.size(); ++i) {
        if (e[i].code == code) return e[i].value;
    }
    return fallback;
}

// Splits pairs[begin..end) into entities at each group code 0.
inline std::vector<DxfEntity> DxfEntitiesOf(const std::vector<DxfPair>& pairs, size_t begin, size_t end) {
    std::vector<DxfEntity> entities;
    for (size_t i = begin; i < end; ++i) {
        if (pairs[i].code == 0 || entities.empty()) entities.emplace_back();
        entities.back().push_back(pairs[i]);
    }
    return entities;
}

// Index range of the ENTITIES section's entities: after its (2, ENTITIES)
// pair up to its (0, ENDSEC).
inline bool DxfEntitiesRange(const std::vector<DxfPair>& pairs, size_t* begin, size_t* end) {
    for (size_t i = 1; i < pairs.size(); ++i) {
        bool header = pairs[i].code == 2 && DxfTrimmed(pairs[i].value) == "ENTITIES";
        if (header && DxfTrimmed(pairs[i - 1].value) == "SECTION") {
            *begin = i + 1;
            for (*end = *begin; *end < pairs.size(); ++*end) {
                if (pairs[*end].code == 0 && DxfTrimmed(pairs[*end].value) == "ENDSEC") return true;
            }
            return true;
        }
    }
    return false;
}

// Replaces the ENTITIES section's entities by what rewrite makes of the list.
template <class Rewrite>
std::string DxfRewriteEntities(const std::string& text, Rewrite rewrite) {
    std::vector<DxfPair> pairs = DxfPairsOf(text);
    size_t begin = 0, end = 0;
    if (!DxfEntitiesRange(pairs, &begin, &end)) return text;
    std::vector<DxfEntity> entities = rewrite(DxfEntitiesOf(pairs, begin, end));
    std::vector<DxfPair> out(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(begin));
    for (const DxfEntity& e : entities) out.insert(out.end(), e.begin(), e.end());
    out.insert(out.end(), pairs.begin() + static_cast<std::ptrdiff_t>(end), pairs.end());
    return DxfTextOf(out);
}

// x written with its sign changed.
inline std::string DxfNegated(const std::string& text) {
    std::string t = DxfTrimmed(text);
    if (!t.empty() && t[0] == '-') return t.substr(1);
    if (!t.empty() && t[0] == '+') return "-" + t.substr(1);
    return "-" + t;
}

struct DxfCorner {
    std::string x, y;  // as written
    bool bulged;       // group 42 nonzero
};

// LINE entities for the straight segments between the corners.
inline std::vector<DxfEntity> DxfSegments(const DxfEntity& head, const std::vector<DxfCorner>& corners) {
    int flags = std::atoi(DxfValue(head, 70, "0").c_str());
    double nx = std::atof(DxfValue(head, 210, "0").c_str()), ny = std::atof(DxfValue(head, 220, "0").c_str());
    double nz = std::atof(DxfValue(head, 230, "1").c_str());
    if ((flags & (8 | 16 | 64)) != 0 || nx != 0.0 || ny != 0.0 || (nz != 1.0 && nz != -1.0)) return {};
    bool mirrored = nz == -1.0;
    std::vector<DxfEntity> lines;
    auto add = [&](const DxfCorner& a, const DxfCorner& b) {
        if (a.bulged) return;
        DxfEntity line = {{0, "LINE"}, {8, DxfValue(head, 8, "0")}};
        std::string colour = DxfValue(head, 62, "");
        if (!colour.empty()) line.push_back({62, colour});
        line.push_back({10, mirrored ? DxfNegated(a.x) : a.x});
        line.push_back({20, a.y});
        line.push_back({11, mirrored ? DxfNegated(b.x) : b.x});
        line.push_back({21, b.y});
        lines.push_back(line);
    };
    for (size_t i = 0; i + 1 < corners.size(); ++i) add(corners[i], corners[i + 1]);
    if ((flags & 1) != 0 && corners.size() > 1) add(corners.back(), corners.front());
    return lines;
}

// Polylines rewritten as LINE entities, in place and in vertex order.
inline std::string DxfExplodePolylines(const std::string& text) {
    return DxfRewriteEntities(text, [](const std::vector<DxfEntity>& entities) {
        std::vector<DxfEntity> out;
        for (size_t i = 0; i < entities.size(); ++i) {
            const DxfEntity& e = entities[i];
            std::string name = DxfTrimmed(e[0].value);
            std::vector<DxfCorner> corners;
            if (name == "LWPOLYLINE") {
                for (const DxfPair& p : e) {
                    if (p.code == 10) corners.push_back({p.value, "0", false});
                    if (p.code == 20 && !corners.empty()) corners.back().y = p.value;
                    if (p.code == 42 && !corners.empty()) corners.back().bulged = std::atof(p.value.c_str()) != 0.0;
                }
            } else if (name == "POLYLINE") {
                for (; i + 1 < entities.size() && DxfTrimmed(entities[i + 1][0].value) == "VERTEX"; ++i) {
                    const DxfEntity& v = entities[i + 1];
                    if ((std::atoi(DxfValue(v, 70, "0").c_str()) & 16) != 0) continue;
                    corners.push_back({DxfValue(v, 10, "0"), DxfValue(v, 20, "0"),
                                       std::atof(DxfValue(v, 42, "0").c_str()) != 0.0});
                }
                if (i + 1 < entities.size() && DxfTrimmed(entities[i + 1][0].value) == "SEQEND") ++i;
            } else {
                out.push_back(e);
                continue;
            }
            for (const DxfEntity& line : DxfSegments(e, corners)) out.push_back(line);
        }
        return out;
    });
}

// The LAYER table's colours by name in capitals, by absolute value.
inline std::map<std::string, int> DxfLayerTableOf(const std::string& text) {
    std::map<std::string, int> layers;
    std::vector<DxfPair> pairs = DxfPairsOf(text);
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].code != 0 || DxfTrimmed(pairs[i].value) != "LAYER") continue;
        std::string name;
        int colour = 256;
        for (size_t k = i + 1; k < pairs.size() && pairs[k].code != 0; ++k) {
            if (pairs[k].code == 2) name = DxfUpper(DxfTrimmed(pairs[k].value));
            if (pairs[k].code == 62) colour = std::abs(std::atoi(pairs[k].value.c_str()));
        }
        if (!name.empty()) layers.emplace(name, colour);
    }
    return layers;
}

// Each LINE, LWPOLYLINE and POLYLINE with colour by layer gets its layer's
// colour written as its own.
inline std::string DxfWriteLayerColours(const std::string& text) {
    std::map<std::string, int> layers = DxfLayerTableOf(text);
    return DxfRewriteEntities(text, [&layers](std::vector<DxfEntity> entities) {
        for (DxfEntity& e : entities) {
            std::string name = DxfTrimmed(e[0].value);
            if (name != "LINE" && name != "LWPOLYLINE" && name != "POLYLINE") continue;
            auto layer = layers.find(DxfUpper(DxfTrimmed(DxfValue(e, 8, "0"))));
            if (layer == layers.end()) continue;
            bool found = false;
            for (DxfPair& p : e) {
                if (p.code != 62) continue;
                found = true;
                if (std::atoi(p.value.c_str()) == 256) p.value = std::to_string(layer->second);
            }
            if (!found) e.push_back({62, std::to_string(layer->second)});
        }
        return entities;
    });
}

// Converts drawing with options, expects the same console text and document
// as rewritten gives without any, and returns the conversion.
inline Dxf2kmxConversion ExpectConvertsAs(const std::string& drawing, DxfImportOptions options,
                                          const std::string& rewritten) {
    Dxf2kmxConversion with = Dxf2kmxConvert(drawing.data(), drawing.size(), options);
    Dxf2kmxConversion without = Dxf2kmxConvert(rewritten.data(), rewritten.size());
    EXPECT_EQ(with.console, without.console);
    EXPECT_EQ(with.document, without.document);
    return with;
}
