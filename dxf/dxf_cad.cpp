#include "dxf/dxf_cad.h"

#include "dxf/dxf_colour.h"
#include "dxf/dxf_layers.h"
#include "dxf/dxf_pairs.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

constexpr int kCadColourLayerDefault = 7;  // a layer record without group 62 is white

// Bits of a polyline's group 70, and of a VERTEX's.
constexpr int kCadPolylineClosed = 1;
constexpr int kCadPolyline3d = 8;
constexpr int kCadPolylineMesh = 16 | 64;  // polygon and polyface meshes
constexpr int kCadVertexSplineFrame = 16;  // a spline's frame control point, off the path
// Bit of a layer's group 70: frozen.
constexpr int kCadLayerFrozen = 1;

namespace {

// A sequence that grows in chunks of 1024 items: unlike a vector's doubling
// it never copies what it holds, so millions of entities touch their memory
// once; unlike a deque's small chunks it costs one allocation per 1024.
template <typename T>
class CadChunks {
public:
    void push_back(const T& item) { *grow() = item; }
    // A new last item, its fields left for the caller to write: filled in
    // place, a record is not first built elsewhere and then copied, which
    // would wait on the stores of its narrow fields.
    T* grow() {
        if (size_ % kChunk == 0) chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
        return &chunks_.back()[size_++ % kChunk];
    }
    T& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
    const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    T& back() { return (*this)[size_ - 1]; }
    size_t size() const { return size_; }

private:
    static constexpr size_t kChunk = 1024;
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t size_ = 0;
};

enum CadKind : uint8_t { CadLine, CadPolyline, CadInsert };

struct CadVertex {
    double x, y, z;  // drawing units, in the entity's own coordinates
    double bulge;    // group 42: 0 for a straight segment to the next vertex
};

struct CadLayer {
    int colour;   // 1..255 as shown, or 256 for a layer the table lacks
    bool off;     // its colour number is negative
    bool frozen;  // group 70 bit 1
    bool known;   // the table has it
};

// An INSERT's own parameters.
struct CadPlacement {
    double x, y, z;        // insertion point, in the reference's own coordinates
    double sx, sy, sz;     // scale factors; a negative one mirrors
    double rotation;       // degrees, about the reference's z axis
    double columnSpacing;  // MINSERT, drawing units
    double rowSpacing;
    int columns, rows;  // MINSERT; 1 for an INSERT
};

struct CadSpan {
    size_t first;  // polyline: vertices[first..first + count); insert: its placement
    size_t count;
    int flags;  // polyline: group 70
    int block;  // insert: index into the blocks
};

struct CadEnds {
    double x0, y0, z0, x1, y1, z1;  // in the drawing's coordinates
};

// Kept small: a drawing holds millions of these.
struct CadEntity {
    CadKind kind;
    bool invisible;  // group 60 = 1
    bool paper;      // group 67 = 1
    int layer;       // index into the drawing's layers
    int colour;      // group 62 (256 without one), or the palette entry nearest its group 420
    int extrusion;   // index into the drawing's extrusions (groups 210, 220, 230), -1 for (0, 0, 1)
    union {
        CadSpan span;  // polyline and insert
        CadEnds ends;  // line: its two ends, held here as most entities are lines
    };
};

struct CadBlock {
    std::string name;  // as first written, for messages
    // The lines, polylines and references, in drawing order. In chunks: a
    // vector's doublings would copy millions of them, touching every page twice.
    CadChunks<CadEntity> entities;
    // The other kinds of entity, only counted, so that memory follows the
    // segments: (index into the kinds' names, count).
    std::vector<std::pair<size_t, uint64_t>> others;
    double base[3];  // groups 10, 20, 30 of the BLOCK record
    bool defined;    // a BLOCK record named it
    bool layout;     // a paper-space layout ("*Paper_Space", "*Paper_Space0", ...)
    // Found bottom-up before anything is placed, saturated just past the limit.
    uint8_t state;      // 0 not visited, 1 on the walk's path, 2 done
    uint64_t placed;    // segments, entities and block copies its expansion places
    uint64_t segments;  // straight segments in its expansion
};

struct CadDrawing {
    std::vector<CadLayer> layers;
    std::unordered_map<std::string, int> layerIndex;  // by name in capitals
    std::vector<CadBlock> blocks;
    std::unordered_map<std::string, int> blockIndex;  // by name in capitals
    CadChunks<CadVertex> vertices;  // in chunks, as the entities
    std::vector<CadPlacement> placements;
    std::vector<std::array<double, 3>> extrusions;  // the directions other than (0, 0, 1)
    std::vector<std::string> kindNames;
    std::unordered_map<std::string, size_t> kindIndex;
    CadBlock model;  // the ENTITIES section
    int layer0;      // index of layer "0"
};

// The names of records the reading looks at, told apart once per record.
enum CadRecordKind : uint8_t {
    RecordLine,
    RecordLightPolyline,  // LWPOLYLINE
    RecordPolyline,
    RecordVertex,
    RecordSeqend,
    RecordInsert,  // INSERT or MINSERT
    RecordAttrib,
    RecordText,  // MTEXT, which may name the entities that draw its frame
    RecordSection,
    RecordEndsec,
    RecordLayer,
    RecordBlock,
    RecordEndblk,
    RecordOther
};

CadRecordKind CadRecordKindOf(std::string_view name) {
    struct Named {
        std::string_view name;
        CadRecordKind kind;
    };
    static const Named kNamed[] = {
        {"LINE", RecordLine},       {"LWPOLYLINE", RecordLightPolyline}, {"POLYLINE", RecordPolyline},
        {"VERTEX", RecordVertex},   {"SEQEND", RecordSeqend},            {"INSERT", RecordInsert},
        {"MINSERT", RecordInsert},  {"ATTRIB", RecordAttrib},            {"MTEXT", RecordText},
        {"SECTION", RecordSection}, {"ENDSEC", RecordEndsec},            {"LAYER", RecordLayer},
        {"BLOCK", RecordBlock},     {"ENDBLK", RecordEndblk}};
    if (name == "LINE") return RecordLine;  // by far the most frequent
    for (const Named& n : kNamed) {
        if (n.name == name) return n.kind;
    }
    return RecordOther;
}

// The record being read, from its group 0 up to the next.
struct CadRecord {
    CadRecordKind kind;
    std::string name;   // kept for the kinds that are only counted
    int layer;          // index of its group 8's layer, layer "0" without one
    std::string text2;  // group 2: a section's, table's, layer's or block's name
    int colour;
    bool hasTrueColour;
    int trueColour;  // group 420, 0xRRGGBB
    bool invisible, paper;
    double n[3];
    double p10[3], p11[3];
    double elevation;  // group 38
    int flags;         // group 70
    int rows;          // group 71
    double scale[3];   // groups 41, 42, 43
    double rotation;   // group 50
    double spacing[2];  // groups 44, 45
    double bulge;       // group 42 of a VERTEX
    size_t firstVertex;  // LWPOLYLINE: its vertices are appended as read
    std::string handle;  // group 5, kept only while a text's frame is awaited
    bool inBorders;      // MTEXT: inside its list of frame entities (extended data)
    std::vector<std::string> borders;  // MTEXT: the handles of its frame entities
};

enum CadSection { SectionNone, SectionTables, SectionBlocks, SectionEntities, SectionOther };

struct CadParse {
    DxfPairs pairs;
    CadDrawing* d;
    CadSection section;
    bool anySection;  // a SECTION record was met: entities count only inside ENTITIES
    int block;        // the block being defined, -1 outside
    // The POLYLINE whose VERTEX records are being read: its owner (as
    // CadBlockAt takes it; kCadNoOwner for none) and place there. Indices,
    // as the blocks move when one is added.
    int polylineOwner;
    size_t polylineAt;
    double polylineElevation;  // a 2D POLYLINE's vertices lie at the z of its group 30
    CadRecord rec;
    bool lastLayerValid;        // lastLayerText and lastLayer hold a group 8 value read
    std::string lastLayerText;  // as written
    int lastLayer;
    // Handles of the LWPOLYLINE entities that draw an MTEXT's frame for
    // older readers: part of the text, which is not converted.
    std::unordered_set<std::string> textFrames;
};

// A name as a group 2 value holds it, without the blanks around it.
std::string_view CadTrim(std::string_view text) {
    while (!text.empty() && DxfIsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && DxfIsBlank(text.back())) text.remove_suffix(1);
    return text;
}

int CadInternLayer(CadDrawing* d, const std::string& name) {
    auto [it, added] = d->layerIndex.emplace(name, static_cast<int>(d->layers.size()));
    if (added) d->layers.push_back(CadLayer{kDxfColourByLayer, false, false, false});
    return it->second;
}

int CadInternBlock(CadDrawing* d, std::string_view written) {
    std::string key = DxfLayerName(written);
    auto [it, added] = d->blockIndex.emplace(key, static_cast<int>(d->blocks.size()));
    if (added) {
        CadBlock b{};
        b.name = std::string(written);
        b.layout = key.starts_with("*PAPER_SPACE");
        d->blocks.push_back(std::move(b));
    }
    return it->second;
}

// Distinct kinds of entity told by name; the others share one entry, so that
// neither the warning nor a block's counts can grow without end.
constexpr size_t kCadKindsMax = 64;

size_t CadInternKind(CadDrawing* d, const std::string& name) {
    auto found = d->kindIndex.find(name);
    if (found != d->kindIndex.end()) return found->second;
    std::string kept = d->kindNames.size() < kCadKindsMax ? name : std::string("(other)");
    auto [it, added] = d->kindIndex.emplace(kept, d->kindNames.size());
    if (added) d->kindNames.push_back(kept);
    return it->second;
}

void CadRecordOpen(CadParse* p, std::string_view name) {
    CadRecord& r = p->rec;
    r.kind = CadRecordKindOf(name);
    // Only the kinds that are not placed are counted by name.
    bool placed = r.kind == RecordLine || r.kind == RecordLightPolyline || r.kind == RecordPolyline ||
                  r.kind == RecordVertex || r.kind == RecordInsert;
    if (!placed) r.name.assign(name);
    r.layer = p->d->layer0;
    r.text2.clear();
    r.colour = kDxfColourByLayer;
    r.hasTrueColour = false;
    r.trueColour = 0;
    r.invisible = false;
    r.paper = false;
    r.n[0] = 0.0;
    r.n[1] = 0.0;
    r.n[2] = 1.0;
    for (int i = 0; i < 3; ++i) {
        r.p10[i] = 0.0;
        r.p11[i] = 0.0;
        r.scale[i] = 1.0;
    }
    r.elevation = 0.0;
    r.flags = 0;
    r.rows = 1;
    r.rotation = 0.0;
    r.spacing[0] = 0.0;
    r.spacing[1] = 0.0;
    r.bulge = 0.0;
    r.firstVertex = p->d->vertices.size();
    r.handle.clear();
    r.inBorders = false;
    r.borders.clear();
}

// An MTEXT names the entities that draw its frame in its extended data,
// between two markers.
void CadTakeTextFrame(CadRecord* r, const DxfGroup& group) {
    if (group.code == 1000) {
        std::string_view marker = DxfGroupToken(group);
        if (marker == "ACAD_MTEXT_TEXT_BORDERS_BEGIN") r->inBorders = true;
        if (marker == "ACAD_MTEXT_TEXT_BORDERS_END") r->inBorders = false;
    } else if (group.code == 1005 && r->inBorders) {
        r->borders.emplace_back(DxfGroupToken(group));
    }
}

// The layer a group 8 value names. Entities mostly come in runs on one
// layer, so the last name is kept as written and compared first.
int CadLayerOf(CadParse* p, std::string_view written) {
    if (p->lastLayerValid && written == p->lastLayerText) return p->lastLayer;
    p->lastLayerText.assign(written);
    p->lastLayer = CadInternLayer(p->d, DxfLayerName(written));
    p->lastLayerValid = true;
    return p->lastLayer;
}

// An LWPOLYLINE's vertex groups: every group 10 starts a vertex.
bool CadTakeLightVertex(CadParse* p, const DxfGroup& pair) {
    CadChunks<CadVertex>& v = p->d->vertices;
    bool open = v.size() > p->rec.firstVertex;
    if (pair.code == 10) {
        v.push_back(CadVertex{DxfGroupReal(pair), 0.0, 0.0, 0.0});
    } else if (pair.code == 20 && open) {
        v.back().y = DxfGroupReal(pair);
    } else if (pair.code == 42 && open) {
        v.back().bulge = DxfGroupReal(pair);
    } else {
        return false;
    }
    return true;
}

// Takes one group into the record being read.
void CadTakeGroup(CadParse* p, const DxfGroup& pair) {
    CadRecord& r = p->rec;
    if (r.kind == RecordLightPolyline && CadTakeLightVertex(p, pair)) return;
    if (r.kind == RecordText) CadTakeTextFrame(&r, pair);
    int code = pair.code;
    if (code == 5 && !p->textFrames.empty()) r.handle.assign(DxfGroupToken(pair));
    switch (code) {
        case 2: r.text2.assign(pair.text); return;
        case 8: r.layer = CadLayerOf(p, pair.text); return;
        case 62: r.colour = DxfGroupInt(pair); return;
        case 420:
            r.hasTrueColour = true;
            r.trueColour = DxfGroupInt(pair);
            return;
        case 60: r.invisible = DxfGroupInt(pair) == 1; return;
        case 67: r.paper = DxfGroupInt(pair) == 1; return;
        case 38: r.elevation = DxfGroupReal(pair); return;
        case 70: r.flags = DxfGroupInt(pair); return;
        case 71: r.rows = DxfGroupInt(pair); return;
        case 50: r.rotation = DxfGroupReal(pair); return;
        case 44: r.spacing[0] = DxfGroupReal(pair); return;
        case 45: r.spacing[1] = DxfGroupReal(pair); return;
        case 10: r.p10[0] = DxfGroupReal(pair); return;
        case 20: r.p10[1] = DxfGroupReal(pair); return;
        case 30: r.p10[2] = DxfGroupReal(pair); return;
        case 11: r.p11[0] = DxfGroupReal(pair); return;
        case 21: r.p11[1] = DxfGroupReal(pair); return;
        case 31: r.p11[2] = DxfGroupReal(pair); return;
        case 41: r.scale[0] = DxfGroupReal(pair); return;
        case 42:  // a VERTEX's bulge, and a reference's y scale
            r.bulge = DxfGroupReal(pair);
            r.scale[1] = r.bulge;
            return;
        case 43: r.scale[2] = DxfGroupReal(pair); return;
        case 210: r.n[0] = DxfGroupReal(pair); return;
        case 220: r.n[1] = DxfGroupReal(pair); return;
        case 230: r.n[2] = DxfGroupReal(pair); return;
        default: return;
    }
}

// The record's colour as written: a true colour (group 420) is the colour
// shown, whatever group 62 says.
int CadRecordColour(const CadRecord& r) { return r.hasTrueColour ? DxfCadNearestColour(r.trueColour) : r.colour; }

void CadCommitLayer(CadParse* p) {
    const CadRecord& r = p->rec;
    CadDrawing* d = p->d;
    int index = CadInternLayer(d, DxfLayerName(r.text2));
    CadLayer& layer = d->layers[static_cast<size_t>(index)];
    if (layer.known) return;  // the first record of a name counts
    int colour = r.colour == kDxfColourByLayer ? kCadColourLayerDefault : r.colour;
    layer.off = colour < 0;
    layer.colour = colour < 0 ? (colour == INT32_MIN ? INT32_MAX : -colour) : colour;
    if (r.hasTrueColour) layer.colour = DxfCadNearestColour(r.trueColour);
    layer.frozen = (r.flags & kCadLayerFrozen) != 0;
    layer.known = true;
}

// Writes the fields every kind of entity has, from the record, into *e.
void CadEntityFill(CadParse* p, CadKind kind, CadEntity* e) {
    const CadRecord& r = p->rec;
    e->kind = kind;
    e->invisible = r.invisible;
    e->paper = r.paper;
    e->layer = r.layer;
    e->colour = CadRecordColour(r);
    e->extrusion = -1;
    if (r.n[0] != 0.0 || r.n[1] != 0.0 || r.n[2] != 1.0) {
        e->extrusion = static_cast<int>(p->d->extrusions.size());
        p->d->extrusions.push_back({r.n[0], r.n[1], r.n[2]});
    }
}

// The entity the record stands for, without its kind's own fields.
CadEntity CadEntityOf(CadParse* p, CadKind kind) {
    CadEntity e{};
    CadEntityFill(p, kind, &e);
    e.span.first = p->d->vertices.size();
    return e;
}

CadEntity CadInsertOf(CadParse* p) {
    const CadRecord& r = p->rec;
    CadEntity e = CadEntityOf(p, CadInsert);
    e.span.block = CadInternBlock(p->d, CadTrim(r.text2));
    e.span.first = p->d->placements.size();
    // Groups 70 and 71 of a reference are its grid's columns and rows (a
    // MINSERT); without them it is one cell.
    p->d->placements.push_back(CadPlacement{r.p10[0], r.p10[1], r.p10[2], r.scale[0], r.scale[1], r.scale[2],
                                            r.rotation, r.spacing[0], r.spacing[1], r.flags, r.rows});
    return e;
}

CadBlock* CadBlockAt(CadDrawing* d, int index) {
    return index < 0 ? &d->model : &d->blocks[static_cast<size_t>(index)];
}

// A LINE record, stored at the end of its owner's entities.
void CadCommitLine(CadParse* p, int owner) {
    const CadRecord& r = p->rec;
    CadEntity* e = CadBlockAt(p->d, owner)->entities.grow();
    CadEntityFill(p, CadLine, e);
    e->ends = CadEnds{r.p10[0], r.p10[1], r.p10[2], r.p11[0], r.p11[1], r.p11[2]};
}

// An owner index that is no block and not model space.
constexpr int kCadNoOwner = -2;

// A VERTEX of the open POLYLINE.
void CadCommitVertex(CadParse* p) {
    const CadRecord& r = p->rec;
    if (p->polylineOwner == kCadNoOwner || (r.flags & kCadVertexSplineFrame) != 0) return;
    CadEntity& e = CadBlockAt(p->d, p->polylineOwner)->entities[p->polylineAt];
    double z = (e.span.flags & kCadPolyline3d) != 0 ? r.p10[2] : p->polylineElevation;
    p->d->vertices.push_back(CadVertex{r.p10[0], r.p10[1], z, r.bulge});
    ++e.span.count;
}

// The block (its index) or model space (-1) an entity record belongs to, or
// kCadNoOwner.
int CadOwner(const CadParse* p) {
    if (p->block >= 0) return p->block;
    if (p->section == SectionEntities || !p->anySection) return -1;
    return kCadNoOwner;
}

// The entity a polyline or reference record stands for.
CadEntity CadEntityFrom(CadParse* p) {
    const CadRecord& r = p->rec;
    CadDrawing* d = p->d;
    if (r.kind == RecordLightPolyline) {
        CadEntity e = CadEntityOf(p, CadPolyline);
        e.span.first = r.firstVertex;
        e.span.count = d->vertices.size() - r.firstVertex;
        e.span.flags = r.flags & ~(kCadPolyline3d | kCadPolylineMesh);
        for (size_t i = e.span.first; i < d->vertices.size(); ++i) d->vertices[i].z = r.elevation;
        return e;
    }
    if (r.kind == RecordPolyline) {
        CadEntity e = CadEntityOf(p, CadPolyline);
        e.span.flags = r.flags;
        p->polylineElevation = r.p10[2];
        return e;
    }
    return CadInsertOf(p);
}

void CadCountOther(CadParse* p, int owner) {
    size_t kind = CadInternKind(p->d, p->rec.name);
    std::vector<std::pair<size_t, uint64_t>>& others = CadBlockAt(p->d, owner)->others;
    for (auto& [index, count] : others) {
        if (index == kind) {
            ++count;
            return;
        }
    }
    others.emplace_back(kind, 1);
}

// An entity record: stored in its block or in model space.
void CadCommitEntity(CadParse* p, int owner) {
    const CadRecord& r = p->rec;
    if (r.kind == RecordVertex) return CadCommitVertex(p);
    p->polylineOwner = kCadNoOwner;
    if (r.kind == RecordSeqend || r.kind == RecordAttrib) return;  // a reference's texts are no lines
    if (!r.handle.empty() && p->textFrames.erase(r.handle) > 0) return;
    for (const std::string& frame : r.borders) p->textFrames.insert(frame);
    if (r.kind == RecordLine) return CadCommitLine(p, owner);
    if (r.kind != RecordLightPolyline && r.kind != RecordPolyline && r.kind != RecordInsert) {
        return CadCountOther(p, owner);
    }
    CadEntity e = CadEntityFrom(p);  // may add a block, so the owner is looked up after it
    CadChunks<CadEntity>& entities = CadBlockAt(p->d, owner)->entities;
    entities.push_back(e);
    if (r.kind == RecordPolyline) {
        p->polylineOwner = owner;
        p->polylineAt = entities.size() - 1;
    }
}

// The record read up to the group 0 just met.
void CadCommit(CadParse* p) {
    const CadRecord& r = p->rec;
    if (r.kind == RecordSection) {
        p->anySection = true;
        std::string name = DxfLayerName(r.text2);
        p->section = name == "TABLES"     ? SectionTables
                     : name == "BLOCKS"   ? SectionBlocks
                     : name == "ENTITIES" ? SectionEntities
                                          : SectionOther;
        p->block = -1;
        p->polylineOwner = kCadNoOwner;
        return;
    }
    if (r.kind == RecordEndsec) {
        p->section = SectionNone;
        p->block = -1;
        p->polylineOwner = kCadNoOwner;
        return;
    }
    if (p->section == SectionTables) {
        if (r.kind == RecordLayer) CadCommitLayer(p);
        return;
    }
    if (p->section == SectionBlocks && r.kind == RecordBlock) {
        p->block = CadInternBlock(p->d, CadTrim(r.text2));
        CadBlock& b = p->d->blocks[static_cast<size_t>(p->block)];
        if (b.defined) {
            p->block = -1;  // the first definition of a name counts
            return;
        }
        b.defined = true;
        for (int i = 0; i < 3; ++i) b.base[i] = r.p10[i];
        return;
    }
    if (p->section == SectionBlocks && r.kind == RecordEndblk) {
        p->block = -1;
        p->polylineOwner = kCadNoOwner;
        return;
    }
    int owner = CadOwner(p);
    if (owner != kCadNoOwner) CadCommitEntity(p, owner);
}

// Step 1: the whole file into the drawing, by its pairs.
void CadParseFile(CadParse* p) {
    DxfGroup pair{};
    bool open = false;
    size_t faults = 0;
    while (DxfGroupNext(&p->pairs, &pair)) {
        if (p->pairs.faultCount != faults) {
            // The record the pairs fell out of step in is damaged: dropped.
            faults = p->pairs.faultCount;
            open = false;
        }
        if (pair.code != 0) {
            if (open) CadTakeGroup(p, pair);
            continue;
        }
        if (open) CadCommit(p);
        std::string_view name = DxfGroupToken(pair);
        if (name == "EOF") return;
        CadRecordOpen(p, name);
        open = true;
    }
    if (open) CadCommit(p);
}

// ---- Step 2: the bounds, bottom-up, before anything is placed.

uint64_t CadSaturatedAdd(uint64_t a, uint64_t b) {
    uint64_t sum = a + b;
    return sum < a || sum > kDxfCadPlacedMax ? kDxfCadPlacedMax + 1 : sum;
}

uint64_t CadSaturatedMul(uint64_t a, uint64_t b) {
    if (a == 0 || b == 0) return 0;
    if (a > (kDxfCadPlacedMax + 1) / b) return kDxfCadPlacedMax + 1;
    return CadSaturatedAdd(a * b, 0);
}

// Cells of a MINSERT's grid (1 for an INSERT); numbers below 1 count as 1.
uint64_t CadCells(const CadPlacement& pl) {
    uint64_t columns = pl.columns < 1 ? 1 : static_cast<uint64_t>(pl.columns);
    uint64_t rows = pl.rows < 1 ? 1 : static_cast<uint64_t>(pl.rows);
    return CadSaturatedMul(columns, rows);
}

// Straight segments of a line or polyline entity; meshes have none here.
uint64_t CadOwnSegments(const CadDrawing& d, const CadEntity& e) {
    if (e.kind == CadLine) return 1;
    if (e.kind != CadPolyline || (e.span.flags & kCadPolylineMesh) != 0 || e.span.count < 2) return 0;
    bool solid = (e.span.flags & kCadPolyline3d) != 0;
    uint64_t n = 0;
    size_t last = e.span.count - 1;
    for (size_t i = 0; i < last; ++i) n += solid || d.vertices[e.span.first + i].bulge == 0.0 ? 1 : 0;
    bool closed = (e.span.flags & kCadPolylineClosed) != 0;
    if (closed) n += solid || d.vertices[e.span.first + last].bulge == 0.0 ? 1 : 0;
    return n;
}

struct CadWalkStep {
    int block;
    size_t next;  // the entity to look at next
};

// "A -> B -> A": the path from the block referred to again, back to it.
std::string CadCyclePath(const CadDrawing& d, const std::vector<CadWalkStep>& path, int again) {
    std::string text;
    bool on = false;
    for (const CadWalkStep& step : path) {
        on = on || step.block == again;
        if (on) text += "\"" + d.blocks[static_cast<size_t>(step.block)].name + "\" -> ";
    }
    return text + "\"" + d.blocks[static_cast<size_t>(again)].name + "\"";
}

// Adds an entity's own counts to its block's.
void CadCountEntity(CadDrawing* d, CadBlock* b, const CadEntity& e) {
    if (e.kind == CadInsert) {
        const CadBlock& child = d->blocks[static_cast<size_t>(e.span.block)];
        uint64_t cells = CadCells(d->placements[e.span.first]);
        // Each cell costs its walk even when the block places nothing: a
        // grid of an empty block is no free loop. An undefined block is not
        // walked at all.
        uint64_t placed = !child.defined ? 0 : child.placed > 0 ? child.placed : 1;
        b->placed = CadSaturatedAdd(b->placed, CadSaturatedAdd(1, CadSaturatedMul(cells, placed)));
        b->segments = CadSaturatedAdd(b->segments, CadSaturatedMul(cells, child.defined ? child.segments : 0));
        return;
    }
    uint64_t own = CadOwnSegments(*d, e);
    b->placed = CadSaturatedAdd(b->placed, own > 0 ? own : 1);
    b->segments = CadSaturatedAdd(b->segments, own);
}

// Starts a block's counts with the entities only counted, each placing one.
void CadCountOpen(CadBlock* b) {
    b->state = 1;
    b->placed = 0;
    b->segments = 0;
    for (const auto& other : b->others) b->placed = CadSaturatedAdd(b->placed, other.second);
}

// Counts root's expansion bottom-up without recursion, so that blocks nested
// to any depth cannot exhaust the stack. Returns false, with why, when a block
// refers to itself.
bool CadCountFrom(CadDrawing* d, int root, std::string* refusal) {
    CadBlock* start = CadBlockAt(d, root);
    if (start->state == 2) return true;
    std::vector<CadWalkStep> path{CadWalkStep{root, 0}};
    CadCountOpen(start);
    while (!path.empty()) {
        CadWalkStep& step = path.back();
        CadBlock* b = CadBlockAt(d, step.block);
        if (step.next == b->entities.size()) {
            b->state = 2;
            path.pop_back();
            if (!path.empty()) {
                CadWalkStep& parent = path.back();
                CadCountEntity(d, CadBlockAt(d, parent.block), CadBlockAt(d, parent.block)->entities[parent.next]);
                ++parent.next;
            }
            continue;
        }
        const CadEntity& e = b->entities[step.next];
        CadBlock* child = e.kind == CadInsert ? &d->blocks[static_cast<size_t>(e.span.block)] : nullptr;
        if (child == nullptr || !child->defined || child->state == 2) {
            CadCountEntity(d, b, e);
            ++step.next;
        } else if (child->state == 1) {
            *refusal = "block " + CadCyclePath(*d, path, e.span.block) +
                       " refers to itself, so its references have no end; nothing was converted";
            return false;
        } else {
            CadCountOpen(child);
            path.push_back(CadWalkStep{e.span.block, 0});
        }
    }
    return true;
}

// Model space and the layouts, counted; false when refused, with why.
bool CadCheckBounds(CadDrawing* d, std::string* refusal) {
    if (!CadCountFrom(d, -1, refusal)) return false;
    for (size_t i = 0; i < d->blocks.size(); ++i) {
        if (d->blocks[i].layout && !CadCountFrom(d, static_cast<int>(i), refusal)) return false;
    }
    if (d->model.placed > kDxfCadPlacedMax) {
        *refusal = "the block references would place more than " + std::to_string(kDxfCadPlacedMax) +
                   " segments, entities and block copies; nothing was converted";
        return false;
    }
    return true;
}

// ---- Step 3: placing, as a plan view shows it.

// An affine map of 3D points: p' = m * (x, y, z, 1).
struct CadAffine {
    double m[3][4];
    bool identity;  // kept apart, so that model space's points stay exactly as written
};

CadAffine CadIdentity() {
    CadAffine a{{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}}, true};
    return a;
}

void CadApply(const CadAffine& a, double x, double y, double z, double* outX, double* outY) {
    if (a.identity) {
        *outX = x;
        *outY = y;
        return;
    }
    *outX = a.m[0][0] * x + a.m[0][1] * y + a.m[0][2] * z + a.m[0][3];
    *outY = a.m[1][0] * x + a.m[1][1] * y + a.m[1][2] * z + a.m[1][3];
}

// a after b: (a * b)(p) = a(b(p)).
CadAffine CadCompose(const CadAffine& a, const CadAffine& b) {
    if (a.identity) return b;
    if (b.identity) return a;
    CadAffine c{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            c.m[i][j] = j == 3 ? sum + a.m[i][3] : sum;
        }
    }
    c.identity = false;
    return c;
}

double CadLength(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Below this an extrusion's x and y, after normalising, are rounding: the
// direction is the z axis itself, up or down.
constexpr double kCadAxisRounding = 1e-12;

// The entity's own coordinate system (OCS) as a map into the drawing's, by
// the format's arbitrary axis rule: with N the extrusion direction, the OCS
// x axis is the world's y axis crossed with N when N's x and y both lie
// within 1/64 of 0, else the world's z axis crossed with N; the OCS y axis is
// N crossed with that x axis; both normalised.
CadAffine CadOcs(const double direction[3]) {
    double length = CadLength(direction);
    if (!(length > 0.0) || !std::isfinite(length)) return CadIdentity();
    double n[3] = {direction[0] / length, direction[1] / length, direction[2] / length};
    CadAffine a = CadIdentity();
    if (std::fabs(n[0]) < kCadAxisRounding && std::fabs(n[1]) < kCadAxisRounding) {
        if (n[2] > 0.0) return a;
        // Seen from below: x mirrored, exactly.
        a.m[0][0] = -1.0;
        a.m[2][2] = -1.0;
        a.identity = false;
        return a;
    }
    constexpr double kNearZ = 1.0 / 64.0;
    double ax[3];
    if (std::fabs(n[0]) < kNearZ && std::fabs(n[1]) < kNearZ) {
        ax[0] = n[2];  // world y cross n
        ax[1] = 0.0;
        ax[2] = -n[0];
    } else {
        ax[0] = -n[1];  // world z cross n
        ax[1] = n[0];
        ax[2] = 0.0;
    }
    double axLength = CadLength(ax);
    for (double& c : ax) c /= axLength;
    double ay[3] = {n[1] * ax[2] - n[2] * ax[1], n[2] * ax[0] - n[0] * ax[2], n[0] * ax[1] - n[1] * ax[0]};
    double ayLength = CadLength(ay);
    for (double& c : ay) c /= ayLength;
    for (int i = 0; i < 3; ++i) {
        a.m[i][0] = ax[i];
        a.m[i][1] = ay[i];
        a.m[i][2] = n[i];
        a.m[i][3] = 0.0;
    }
    a.identity = false;
    return a;
}

// The extrusion direction of an entity.
const double* CadDirection(const CadDrawing& d, const CadEntity& e) {
    static const double kUp[3] = {0.0, 0.0, 1.0};
    return e.extrusion < 0 ? kUp : d.extrusions[static_cast<size_t>(e.extrusion)].data();
}

// Cosine and sine of an angle in degrees; exact at the quarter turns, where
// a drawing's rotations mostly are.
void CadTurn(double degrees, double* c, double* s) {
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0) r += 360.0;
    if (r == 0.0 || r == 90.0 || r == 180.0 || r == 270.0) {
        static const double kCos[4] = {1.0, 0.0, -1.0, 0.0};
        static const double kSin[4] = {0.0, 1.0, 0.0, -1.0};
        int quarter = static_cast<int>(r / 90.0);
        *c = kCos[quarter];
        *s = kSin[quarter];
        return;
    }
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    *c = std::cos(r * kRadiansPerDegree);
    *s = std::sin(r * kRadiansPerDegree);
}

// The map of one cell of a reference: the block's base point to the origin,
// scaled, rotated, moved to the insertion point (plus the cell's offset in
// the rotated grid) and taken from the reference's own coordinates.
CadAffine CadCellMap(const CadDrawing* d, const CadEntity& e, const CadPlacement& pl, const CadBlock& b, uint64_t cell) {
    uint64_t columns = pl.columns < 1 ? 1 : static_cast<uint64_t>(pl.columns);
    double column = static_cast<double>(cell % columns);
    double row = static_cast<double>(cell / columns);
    double c = 0.0;
    double s = 0.0;
    CadTurn(pl.rotation, &c, &s);
    double gx = column * pl.columnSpacing;
    double gy = row * pl.rowSpacing;
    double px = pl.x + (c * gx - s * gy);
    double py = pl.y + (s * gx + c * gy);
    double rs[3][3] = {{c * pl.sx, -s * pl.sy, 0.0}, {s * pl.sx, c * pl.sy, 0.0}, {0.0, 0.0, pl.sz}};
    double p[3] = {px, py, pl.z};
    CadAffine local{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) local.m[i][j] = rs[i][j];
        local.m[i][3] = p[i] - (rs[i][0] * b.base[0] + rs[i][1] * b.base[1] + rs[i][2] * b.base[2]);
    }
    local.identity = false;
    return CadCompose(CadOcs(CadDirection(*d, e)), local);
}

// Where an entity is placed from: the map, the layer that layer "0" stands
// for, and the colour "by block" stands for.
struct CadFrame {
    int block;  // -1 for model space
    size_t next;
    uint64_t cell;  // the next cell of the reference at next
    CadAffine map;
    int layer;   // inside a block: the reference's layer
    int colour;  // inside a block: the reference's colour as shown
    bool inside;
};

// Why a CAD program does not show an entity.
enum CadHidden { ShownEntity, HiddenInvisible, HiddenPaper, HiddenFrozen, HiddenOff };

struct CadPlace {
    CadDrawing* d;
    DxfSummary* summary;
    DxfCadSink sink;
    std::vector<uint64_t> kindCounts;  // by the drawing's kind index
};

int CadShownLayer(const CadDrawing& d, const CadFrame& f, const CadEntity& e) {
    return f.inside && e.layer == d.layer0 ? f.layer : e.layer;
}

// The colour an entity is shown in.
int CadShownColour(const CadDrawing& d, const CadFrame& f, const CadEntity& e) {
    if (e.colour == kDxfColourByBlock) return f.inside ? f.colour : kDxfColourByBlock;
    if (e.colour == kDxfColourByLayer) return d.layers[static_cast<size_t>(CadShownLayer(d, f, e))].colour;
    return e.colour;
}

// A reference on a layer that is only off still shows its contents on other
// layers; one on a frozen layer shows nothing.
CadHidden CadHiddenWhy(const CadDrawing& d, const CadFrame& f, const CadEntity& e) {
    if (e.invisible) return HiddenInvisible;
    if (e.paper && !f.inside) return HiddenPaper;
    const CadLayer& layer = d.layers[static_cast<size_t>(CadShownLayer(d, f, e))];
    if (layer.frozen) return HiddenFrozen;
    if (layer.off && e.kind != CadInsert) return HiddenOff;
    return ShownEntity;
}

void CadCountHidden(CadPlace* pl, CadHidden why, uint64_t segments) {
    int* counts[] = {nullptr, &pl->summary->hiddenInvisible, &pl->summary->hiddenPaper, &pl->summary->hiddenFrozen,
                     &pl->summary->hiddenOff};
    int* count = counts[why];
    uint64_t sum = static_cast<uint64_t>(*count) + segments;
    *count = sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}

uint64_t CadEntitySegments(const CadDrawing& d, const CadEntity& e) {
    if (e.kind != CadInsert) return CadOwnSegments(d, e);
    const CadBlock& child = d.blocks[static_cast<size_t>(e.span.block)];
    return child.defined ? CadSaturatedMul(CadCells(d.placements[e.span.first]), child.segments) : 0;
}

void CadEmit(CadPlace* pl, const CadAffine& map, const CadVertex& a, const CadVertex& b, int colour) {
    DxfCadSegment s{0.0, 0.0, 0.0, 0.0, colour};
    CadApply(map, a.x, a.y, a.z, &s.x0, &s.y0);
    CadApply(map, b.x, b.y, b.z, &s.x1, &s.y1);
    pl->sink.segment(pl->sink.context, s);
}

// A polyline's straight segments in vertex order, the closing one last.
void CadPlacePolyline(CadPlace* pl, const CadFrame& f, const CadEntity& e, int colour) {
    if ((e.span.flags & kCadPolylineMesh) != 0) {
        ++pl->summary->polylineMeshes;
        return;
    }
    bool solid = (e.span.flags & kCadPolyline3d) != 0;  // vertices in the drawing's coordinates
    CadAffine map = solid ? f.map : CadCompose(f.map, CadOcs(CadDirection(*pl->d, e)));
    const CadChunks<CadVertex>& vertices = pl->d->vertices;
    auto v = [&vertices, &e](size_t i) -> const CadVertex& { return vertices[e.span.first + i]; };
    size_t n = e.span.count;
    auto segment = [&](size_t i, size_t j) {
        if (!solid && v(i).bulge != 0.0) {
            ++pl->summary->polylineArcs;
            return;
        }
        CadEmit(pl, map, v(i), v(j), colour);
    };
    for (size_t i = 0; i + 1 < n; ++i) segment(i, i + 1);
    if ((e.span.flags & kCadPolylineClosed) != 0 && n > 1) segment(n - 1, 0);
}

// Places the entity at f's next position; returns the frame of a reference's
// cell to descend into, or false when the entity is done.
bool CadPlaceEntity(CadPlace* pl, CadFrame* f, CadFrame* child) {
    CadDrawing* d = pl->d;
    const CadEntity& e = CadBlockAt(d, f->block)->entities[f->next];
    CadHidden why = CadHiddenWhy(*d, *f, e);
    if (why != ShownEntity) {
        CadCountHidden(pl, why, CadEntitySegments(*d, e));
        return false;
    }
    int colour = CadShownColour(*d, *f, e);
    if (e.kind == CadLine) {
        const CadEnds& ends = e.ends;
        CadEmit(pl, f->map, CadVertex{ends.x0, ends.y0, ends.z0, 0.0}, CadVertex{ends.x1, ends.y1, ends.z1, 0.0}, colour);
        return false;
    }
    if (e.kind == CadPolyline) {
        CadPlacePolyline(pl, *f, e, colour);
        return false;
    }
    const CadBlock& b = d->blocks[static_cast<size_t>(e.span.block)];
    if (!b.defined) {
        ++pl->summary->missingBlocks;
        return false;
    }
    const CadPlacement& placement = d->placements[e.span.first];
    if (f->cell == CadCells(placement)) return false;
    *child = CadFrame{e.span.block, 0, 0, CadCompose(f->map, CadCellMap(d, e, placement, b, f->cell)),
                      CadShownLayer(*d, *f, e), colour, true};
    ++f->cell;
    return true;
}

// A block placed once more: its other entities are counted once more.
void CadCountPlacedOthers(CadPlace* pl, int block) {
    for (const auto& [kind, count] : CadBlockAt(pl->d, block)->others) pl->kindCounts[kind] += count;
}

// Model space, each reference expanded in place, without recursion.
void CadPlaceModel(CadPlace* pl) {
    std::vector<CadFrame> stack{CadFrame{-1, 0, 0, CadIdentity(), pl->d->layer0, kDxfColourByBlock, false}};
    CadCountPlacedOthers(pl, -1);
    while (!stack.empty()) {
        CadFrame& f = stack.back();
        if (f.next == CadBlockAt(pl->d, f.block)->entities.size()) {
            stack.pop_back();
            continue;
        }
        CadFrame child;  // written whole by CadPlaceEntity when it returns true
        if (CadPlaceEntity(pl, &f, &child)) {
            CadCountPlacedOthers(pl, child.block);
            stack.push_back(child);  // f may move; it is not used after this
            continue;
        }
        f.cell = 0;
        ++f.next;
    }
}

// Segments of the layouts, which a plan view of model space never shows.
void CadCountLayouts(CadPlace* pl) {
    for (const CadBlock& b : pl->d->blocks) {
        if (b.layout) CadCountHidden(pl, HiddenPaper, b.segments);
    }
}

void CadReport(const CadPlace& pl, const DxfPairs& pairs) {
    DxfSummary* summary = pl.summary;
    for (size_t i = 0; i < pl.kindCounts.size(); ++i) {
        if (pl.kindCounts[i] == 0) continue;
        std::string kept = pl.d->kindNames[i].substr(0, 40);
        for (char& c : kept) {
            if (c < '!' || c > '~') c = '?';  // the warning stays one line of printable text
        }
        summary->skippedNames.push_back(kept);
        summary->skippedCounts.push_back(pl.kindCounts[i] > INT32_MAX ? INT32_MAX : static_cast<int>(pl.kindCounts[i]));
    }
    summary->pairFaults = static_cast<long long>(pairs.faultCount);
    size_t kept = pairs.faultCount < kDxfPairFaultsKept ? pairs.faultCount : kDxfPairFaultsKept;
    for (size_t i = 0; i < kept; ++i) {
        const DxfPairFault& f = pairs.faults[i];
        std::string place = "line " + std::to_string(f.line) + " (found \"" + f.found + "\"), ";
        place += f.resumedAt == 0 ? "and no entity followed" : "resumed at line " + std::to_string(f.resumedAt);
        summary->pairFaultPlaces.push_back(place);
    }
}

}  // namespace

int DxfCadNearestColour(int32_t rgb) {
    // The standard palette's colours 0..255, 0xRRGGBB (0 has none of its own):
    // every colour number below "by layer".
    static const int32_t kPalette[kDxfColourByLayer] = {
    0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF,
    0x808080, 0xC0C0C0, 0xFF0000, 0xFF7F7F, 0xA50000, 0xA55252, 0x7F0000, 0x7F3F3F,
    0x4C0000, 0x4C2626, 0x260000, 0x261313, 0xFF3F00, 0xFF9F7F, 0xA52900, 0xA56752,
    0x7F1F00, 0x7F4F3F, 0x4C1300, 0x4C2F26, 0x260900, 0x261713, 0xFF7F00, 0xFFBF7F,
    0xA55200, 0xA57C52, 0x7F3F00, 0x7F5F3F, 0x4C2600, 0x4C3926, 0x261300, 0x261C13,
    0xFFBF00, 0xFFDF7F, 0xA57C00, 0xA59152, 0x7F5F00, 0x7F6F3F, 0x4C3900, 0x4C4226,
    0x261C00, 0x262113, 0xFFFF00, 0xFFFF7F, 0xA5A500, 0xA5A552, 0x7F7F00, 0x7F7F3F,
    0x4C4C00, 0x4C4C26, 0x262600, 0x262613, 0xBFFF00, 0xDFFF7F, 0x7CA500, 0x91A552,
    0x5F7F00, 0x6F7F3F, 0x394C00, 0x424C26, 0x1C2600, 0x212613, 0x7FFF00, 0xBFFF7F,
    0x52A500, 0x7CA552, 0x3F7F00, 0x5F7F3F, 0x264C00, 0x394C26, 0x132600, 0x1C2613,
    0x3FFF00, 0x9FFF7F, 0x29A500, 0x67A552, 0x1F7F00, 0x4F7F3F, 0x134C00, 0x2F4C26,
    0x092600, 0x172613, 0x00FF00, 0x7FFF7F, 0x00A500, 0x52A552, 0x007F00, 0x3F7F3F,
    0x004C00, 0x264C26, 0x002600, 0x132613, 0x00FF3F, 0x7FFF9F, 0x00A529, 0x52A567,
    0x007F1F, 0x3F7F4F, 0x004C13, 0x264C2F, 0x002609, 0x135817, 0x00FF7F, 0x7FFFBF,
    0x00A552, 0x52A57C, 0x007F3F, 0x3F7F5F, 0x004C26, 0x264C39, 0x002613, 0x13581C,
    0x00FFBF, 0x7FFFDF, 0x00A57C, 0x52A591, 0x007F5F, 0x3F7F6F, 0x004C39, 0x264C42,
    0x00261C, 0x135858, 0x00FFFF, 0x7FFFFF, 0x00A5A5, 0x52A5A5, 0x007F7F, 0x3F7F7F,
    0x004C4C, 0x264C4C, 0x002626, 0x135858, 0x00BFFF, 0x7FDFFF, 0x007CA5, 0x5291A5,
    0x005F7F, 0x3F6F7F, 0x00394C, 0x26427E, 0x001C26, 0x135858, 0x007FFF, 0x7FBFFF,
    0x0052A5, 0x527CA5, 0x003F7F, 0x3F5F7F, 0x00264C, 0x26397E, 0x001326, 0x131C58,
    0x003FFF, 0x7F9FFF, 0x0029A5, 0x5267A5, 0x001F7F, 0x3F4F7F, 0x00134C, 0x262F7E,
    0x000926, 0x131758, 0x0000FF, 0x7F7FFF, 0x0000A5, 0x5252A5, 0x00007F, 0x3F3F7F,
    0x00004C, 0x26267E, 0x000026, 0x131358, 0x3F00FF, 0x9F7FFF, 0x2900A5, 0x6752A5,
    0x1F007F, 0x4F3F7F, 0x13004C, 0x2F267E, 0x090026, 0x171358, 0x7F00FF, 0xBF7FFF,
    0x5200A5, 0x7C52A5, 0x3F007F, 0x5F3F7F, 0x26004C, 0x39267E, 0x130026, 0x1C1358,
    0xBF00FF, 0xDF7FFF, 0x7C00A5, 0x9152A5, 0x5F007F, 0x6F3F7F, 0x39004C, 0x42264C,
    0x1C0026, 0x581358, 0xFF00FF, 0xFF7FFF, 0xA500A5, 0xA552A5, 0x7F007F, 0x7F3F7F,
    0x4C004C, 0x4C264C, 0x260026, 0x581358, 0xFF00BF, 0xFF7FDF, 0xA5007C, 0xA55291,
    0x7F005F, 0x7F3F6F, 0x4C0039, 0x4C2642, 0x26001C, 0x581358, 0xFF007F, 0xFF7FBF,
    0xA50052, 0xA5527C, 0x7F003F, 0x7F3F5F, 0x4C0026, 0x4C2639, 0x260013, 0x58131C,
    0xFF003F, 0xFF7F9F, 0xA50029, 0xA55267, 0x7F001F, 0x7F3F4F, 0x4C0013, 0x4C262F,
    0x260009, 0x581317, 0x000000, 0x656565, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF,
    };
    int r = (rgb >> 16) & 0xFF;
    int g = (rgb >> 8) & 0xFF;
    int b = rgb & 0xFF;
    // Nearest by the squared distance of the red, green and blue values;
    // among equally near entries the lowest number.
    int best = 1;
    int bestDistance = INT32_MAX;
    for (int i = 1; i < kDxfColourByLayer; ++i) {
        int dr = ((kPalette[i] >> 16) & 0xFF) - r;
        int dg = ((kPalette[i] >> 8) & 0xFF) - g;
        int db = (kPalette[i] & 0xFF) - b;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

bool DxfCadRead(DxfSource source, DxfSummary* summary, DxfCadSink sink) {
    summary->cadOption = true;
    std::unique_ptr<CadParse> parse = std::make_unique<CadParse>();
    CadDrawing drawing{};
    parse->d = &drawing;
    parse->section = SectionNone;
    parse->anySection = false;
    parse->block = -1;
    parse->polylineOwner = kCadNoOwner;
    parse->polylineAt = 0;
    parse->polylineElevation = 0.0;
    parse->lastLayerValid = false;
    parse->lastLayer = 0;
    DxfPairsOpen(&parse->pairs, source);
    drawing.layer0 = CadInternLayer(&drawing, std::string(1, kDxfDefaultLayer));
    CadParseFile(parse.get());
    summary->binary = parse->pairs.binary;
    summary->entitiesFound = true;
    CadPlace place{&drawing, summary, sink, std::vector<uint64_t>(drawing.kindNames.size(), 0)};
    if (!CadCheckBounds(&drawing, &summary->refusal)) return false;
    CadPlaceModel(&place);
    CadCountLayouts(&place);
    CadReport(place, parse->pairs);
    return true;
}
