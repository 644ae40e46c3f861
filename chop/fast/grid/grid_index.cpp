#include "chop/fast/passes.h"

#include "chop/chop_bounds.h"
#include "chop/fast/grid/chop_grid.h"
#include "chop/fast/core_walk.h"
#include "chop/line_pair_cut.h"
#include "model/list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// Lines are named by their creation index: the list position they were given
// (0 .. n-1 for the imported lines) and then one index per piece, in the
// order the pieces are appended.
//
// The grid's index (GridIndex) serves the core's walk (core_walk.h): a walk
// for A gathers the lines its cells list, each once by the core's stamps,
// drops those that provably miss A's band or share an end with it (to within
// rounding), and the core tests the rest in creation order until the first
// cut. Only "tame" lines are placed: finite, within kTameCoord of the origin
// and at least kTameLength long, the lines for which the bounds are proven.
// The others ("wild") are few in real drawings; they sit in the core's one
// list of their own that every walk reads, and a walk for a wild line reads
// all lines.
//
// A piece is not entered anew: it continues the line it was cut from (its
// root, the line that was entered) and lies in the root's band, so the
// root's cells are where it is found. A cell lists roots and pieces in any
// order; one that lists a line since cut is brought up to date when it is
// next read, by the dead line's pieces that reach it (ChopCellResolve). The
// grid is built anew, finer, as the lines multiply.
//
// Where cells crowd with lines that the walks' bands miss (lines crossing at
// small angles, long lines drawn over one another), the grid keeps forms
// (chop_grid.h): a sample of walks decides at each build whether they pay.

namespace {

constexpr uint32_t kGridNone = UINT32_MAX;
// A walk through more cells than this reads its lines' records lazily.
constexpr size_t kFilterCells = 16;

// How a tame line stands to the grid: the line entered in the cells that
// it continues, and once dead, its first piece.
struct GridLink {
    uint32_t root;   // tame: the entered line it continues (itself when entered)
    uint32_t child;  // dead: its first piece
};

// Lines of a cell that end at one point (a hub): taken off the cell's list,
// so that a walk whose line also ends there passes over them all at once.
// Every member is tame and live: a member's death puts them all back.
// Lines that end near one point, as a walk that ends there too passes over
// them all at once (ChopEndsPassed): a hub's members, a point group's ends.
struct GridEnds {
    double x, y;        // the point, sheet units
    double spread;      // every line has an end at most this far from it on each axis, sheet units
    float least, most;  // the lines' recorded lengths, sheet units
};

inline GridEnds GridEndsAt(double x, double y) { return GridEnds{x, y, 0.0, HUGE_VALF, 0.0f}; }

struct GridHub {
    GridEnds at;
    std::vector<uint32_t> ids;
    std::vector<GridForm> forms;  // with forms: each member's, as the cell kept it
};

// Lines that pass through one point or end at it (a point group), taken
// off the lists of the cells that hold the group and held in creation
// order: a walk through such a cell reads them lazily, in order with its
// other lines (ChopStream), and stops at its first cut, so a walk through
// the point reads the first of them that cuts it rather than all of them.
// Members are tame and listed, or dead and not yet dropped. A member's
// pieces that continue its root join the group as they are entered (they
// are the newest lines, so the order holds): those ending at the point as
// its ends, the others with the lines through it. A walk whose line ends at
// the point too passes over the ends at once, as over a hub's.
struct GridPoint {
    GridEnds at;                    // the point, and the bound on `ends`
    std::vector<uint32_t> through;  // members that do not end at it, ascending
    std::vector<uint32_t> ends;     // members with an end at it (within kHubNear on each axis), ascending
    uint32_t killed;              // members gone dead since the group was last trimmed
    size_t throughFront, endsFront;  // the members before these are dead
    uint32_t walk;                // the last walk it was handed to (ChopCore::walkStamp)
};

// The grid's index over the core's lines (the concept ChopWalkIndex): its
// members are defined below, after the steps they take.
struct GridIndex {
    // The walks read many records, and the copies lie together in memory.
    static constexpr bool kWholeRecords = true;

    ChopCore* core;                 // the lines; its scale is the sheet's, by which the grid's frame
                                    // and drift are sized, and its reach the longest line's
    LineChopFastSizes sizes;
    ChopArray<GridLink> link;       // by creation index, up to the last tame line (and the piece cut with it)
    uint32_t builtTame;             // lines in kTame when the grid was last built
    uint32_t killedSinceBuild;      // lines gone dead since then
    uint32_t imported = UINT32_MAX; // lines imported, once the core has taken them
    uint32_t twinLooks;             // cells read for a piece's listed twin (ListedTwin)
    uint32_t twinsFound;            // of them, those that held one
    ChopFrame frame;
    GridCells grid;
    std::vector<uint32_t> cellsOfA; // the current first line's cells
    std::vector<uint32_t> scratch;  // cells of a line being entered
    std::vector<uint32_t> kept;     // a cell's entries as it is brought up to date
    std::vector<GridForm> keptForms;  // and their lines
    std::vector<uint32_t> near;     // a cell's lines near the walk's part of it
    std::vector<SortedEntry> sorting;  // a cell's entries as it is put in order
    std::vector<uint32_t> stack;    // lines still to resolve
    WalkBand walkBand;              // the walk's band, when tame and the grid has forms
    std::unordered_map<uint32_t, GridHub> hubs;  // by cell
    std::vector<uint32_t> hubTried;  // by cell: its entries when a hub was last looked for
    std::vector<uint32_t> hubOf;     // by creation index: the cell whose hub holds it, or kGridNone;
                                     // sized only once a hub is looked for
    std::vector<std::unique_ptr<GridPoint>> points;  // point groups (the walks' streams point into them)
    std::unordered_map<uint32_t, uint32_t> pointAt;  // by cell: the point group it holds
    std::vector<uint32_t> pointTried;  // by cell: its entries when a point group was last looked for
    std::vector<uint32_t> pointOf;     // by creation index: the point group that holds it, or
                                       // kGridNone; sized only as far as the members
    std::vector<uint32_t> walkPoints;  // the point groups of the current walk's cells
    double cutX = 0.0, cutY = 0.0;     // the last cut point a piece was entered with
    bool cut = false;                  // whether there is one

    void Enter(uint32_t j, uint32_t from, int cutEnd);
    void List(uint32_t j);
    uint32_t ListedTwin(uint32_t j);
    void Kill(uint32_t j);
    ChopTestPlan Gather(uint32_t i);
    void AfterWalk();
    void Refresh();
};

// Cells of at most this many entries are read without their forms: cutting
// the walk's band to a cell costs about as much as reading a few entries.
constexpr uint32_t kFewEntries = 8;
// Walks sampled when a grid is built, and the entries a walk must pass over
// on average for the forms to be kept.
constexpr uint32_t kFormSample = 256;
constexpr double kFormsWorthPassed = 100.0;
// Where the grid hides twins (kGridHidesTwins), a piece's twin is looked
// for while at least one look in kTwinLooksPerFound finds one, judged once
// kTwinLooksTried looks were made. Tuning: they change the speed only.
constexpr uint32_t kTwinLooksTried = 256;
constexpr uint32_t kTwinLooksPerFound = 4;

// ---- Hubs. ----
//
// Lines cut at one point leave pieces that end there, of every direction,
// and a cell around the point lists them all: every later walk through it
// would read them one by one. A walk whose line ends within m of the hub's
// point on each axis has an end within m + spread of an end of every member,
// so ChopNearEndOfAll, for the walker's length against the members' least
// and most, proves every pair NoCut at once, as ChopNearEnd proves one pair
// for ChopWanted: whatever the members' directions, the pair test's
// parameter at the shared end stays under kOneInside along both lines (or
// the pair is near parallel and dropped before it). A walk the bound does
// not hold for reads the members like any entries.

// Cells of fewer entries are not looked at for a hub; a cell is looked at
// again once its entries have doubled. Tuning: they change the speed only.
constexpr uint32_t kHubFrom = 64;
// How near an end must lie to the hub's point on each axis to join it: a
// few roundings of the cut points that make such pieces, for the bound to
// hold for walkers down to about 1e-6 long. Sheet units.
constexpr double kHubNear = 1e-12;

// The larger of |dx| and |dy| between two points, as computed.
double ChopHubApart(double ax, double ay, double bx, double by) {
    return std::max(std::fabs(ax - bx), std::fabs(ay - by));
}

// How far an end of seg lies from (x, y), the nearer end, on each axis.
double ChopHubEndApart(const ChopSeg& seg, double x, double y) {
    return std::min(ChopHubApart(seg.x0, seg.y0, x, y), ChopHubApart(seg.x1, seg.y1, x, y));
}

// Widens the bound to one more line, s, ending near its point.
void ChopEndsAdd(GridEnds* e, const ChopSeg& s) {
    e->spread = std::max(e->spread, ChopHubEndApart(s, e->x, e->y));
    e->least = std::min(e->least, s.len);
    e->most = std::max(e->most, s.len);
}

// True when the walk's tame line provably shares an end with every line
// the bound holds.
bool ChopEndsPassed(const ChopCore* core, const GridEnds& e) {
    if (!ChopCoreTame(core, core->first.id)) return false;
    const ChopSeg& w = core->first.seg;
    double m = ChopHubEndApart(w, e.x, e.y);
    return ChopNearEndOfAll(m, e.spread, w.len, e.least, e.most, core->sizes.scale.margin);
}

// The point group that holds line j, or kGridNone.
uint32_t ChopPointOf(const GridIndex* p, uint32_t j) { return j < p->pointOf.size() ? p->pointOf[j] : kGridNone; }

// True when line j may join a hub at (x, y): tame, in no other hub nor a
// point group, with an end near the point.
bool ChopHubJoins(const GridIndex* p, uint32_t j, double x, double y) {
    return ChopCoreListed(p->core, j) && p->hubOf[j] == kGridNone && ChopPointOf(p, j) == kGridNone &&
           ChopHubEndApart(p->core->seg[j], x, y) <= kHubNear;
}

// Entries of cell c that may join a hub at (x, y).
uint32_t ChopHubCount(const GridIndex* p, uint32_t c, double x, double y) {
    const GridCell& cell = p->grid.cell[c];
    uint32_t n = 0;
    for (uint32_t k = 0; k < cell.count; ++k) n += ChopHubJoins(p, p->grid.pool[cell.at + k], x, y);
    return n;
}

// Takes off cell c's list the entries that take(j, form) takes elsewhere
// (it returns true for them), keeping the others in their order: a sorted
// part stays sorted, and a fan bounds fewer lines than it did.
template <class Take>
void ChopCellTakeOut(GridIndex* p, uint32_t c, Take take) {
    GridCells& g = p->grid;
    GridCell& cell = g.cell[c];
    const uint32_t sorted = g.withForms ? g.order[c].sorted : 0;
    uint32_t kept = 0, keptSorted = 0;
    for (uint32_t k = 0; k < cell.count; ++k) {
        uint32_t j = g.pool[cell.at + k];
        GridForm form = g.withForms ? g.forms[cell.at + k] : GridForm{};
        if (take(j, form)) continue;
        g.pool[cell.at + kept] = j;
        if (g.withForms) g.forms[cell.at + kept] = form;
        ++kept;
        if (k < sorted) ++keptSorted;
    }
    cell.count = kept;
    if (g.withForms) g.order[c].sorted = keptSorted;
}

// Moves the entries of cell c that may join the hub at its point from the
// cell's list to the hub.
void ChopHubTake(GridIndex* p, uint32_t c, GridHub* hub) {
    ChopCellTakeOut(p, c, [p, c, hub](uint32_t j, const GridForm& form) {
        if (!ChopHubJoins(p, j, hub->at.x, hub->at.y)) return false;
        ChopEndsAdd(&hub->at, p->core->seg[j]);
        hub->ids.push_back(j);
        if (p->grid.withForms) hub->forms.push_back(form);
        p->hubOf[j] = c;
        return true;
    });
}

// Looks in cell c, once its entries have doubled, for a hub: at the point of
// the one it has, else at the end of the walk's line or of one of two of
// its entries that the most entries share, when at least half do.
void ChopHubTry(GridIndex* p, uint32_t c) {
    const GridCell& cell = p->grid.cell[c];
    if (cell.count < kHubFrom || cell.count < 2 * uint64_t{p->hubTried[c]}) return;
    p->hubOf.resize(p->core->line.size(), kGridNone);
    auto it = p->hubs.find(c);
    if (it == p->hubs.end()) {
        std::vector<const ChopSeg*> from;
        if (ChopCoreTame(p->core, p->core->first.id)) from.push_back(&p->core->first.seg);
        for (uint32_t k : {0u, cell.count / 2}) {
            uint32_t j = p->grid.pool[cell.at + k];
            if (ChopCoreListed(p->core, j)) from.push_back(&p->core->seg[j]);
        }
        uint32_t best = 0;
        double bx = 0.0, by = 0.0;
        for (const ChopSeg* s : from) {
            for (int end = 0; end < 2; ++end) {
                double x = end == 0 ? s->x0 : s->x1, y = end == 0 ? s->y0 : s->y1;
                uint32_t n = ChopHubCount(p, c, x, y);
                if (n <= best) continue;
                best = n;
                bx = x;
                by = y;
            }
        }
        if (2 * best >= cell.count) {
            it = p->hubs.emplace(c, GridHub{GridEndsAt(bx, by), {}, {}}).first;
        }
    }
    if (it != p->hubs.end()) ChopHubTake(p, c, &it->second);
    p->hubTried[c] = std::max(kHubFrom / 2, p->grid.cell[c].count);
}

// Puts the members of cell c's hub back on its list, one of them having died.
void ChopHubDissolve(GridIndex* p, uint32_t c) {
    auto it = p->hubs.find(c);
    const GridHub& hub = it->second;
    for (size_t k = 0; k < hub.ids.size(); ++k) {
        p->hubOf[hub.ids[k]] = kGridNone;
        ChopCellAppend(&p->grid, c, hub.ids[k], p->grid.withForms ? hub.forms[k] : GridForm{});
    }
    p->hubs.erase(it);
}

// Drops every hub, for a grid built anew.
void ChopHubsReset(GridIndex* p) {
    for (const auto& [c, hub] : p->hubs) {
        for (uint32_t j : hub.ids) p->hubOf[j] = kGridNone;
    }
    p->hubs.clear();
    p->hubTried.assign(p->grid.cell.size(), 0);
}

// ---- Point groups. ----
//
// Lines through one point (a fan) are all listed by the cells around it,
// and each walk through the point, which stops at the first line in
// creation order that cuts it, would be handed all of them. A point group
// hands them to the walk in creation order instead (GridPoint). Nothing is
// passed over on its account but what a hub passes over: a walk still
// reads every member made before it up to its first cut, so the group
// needs no bound, only its order and its completeness (every live line a
// cell must list is on its list or in its group).

void ChopCellResolve(GridIndex* p, uint32_t c, uint32_t live);

// Cells are looked at for a point group once they have kHubFrom entries, and
// again once their entries have doubled; a group is made when at least half
// of them pass through the point. Lines join it that pass within kPointNear
// of the point, or end within kHubNear of it. Tuning: they change the speed
// only. Sheet units.
constexpr double kPointNear = 1e-9;
// A group's dead members are dropped once they are an eighth of it, past
// this many. Tuning.
constexpr uint32_t kPointTrimFrom = 64;

// How far (x, y) lies from the segment of seg, as computed.
double ChopPointApart(const ChopSeg& seg, double x, double y) {
    double dx = seg.x1 - seg.x0, dy = seg.y1 - seg.y0;
    double t = std::clamp(((x - seg.x0) * dx + (y - seg.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (seg.x0 + t * dx), y - (seg.y0 + t * dy));
}

// True when line j passes within kPointNear of (x, y) without ending
// there.
bool ChopPointThrough(const ChopSeg& s, double x, double y) {
    return ChopHubEndApart(s, x, y) > kHubNear && ChopPointApart(s, x, y) <= kPointNear;
}

// Adds line j to group k, after its members: j is newer than all of them,
// or they are put in order after (ChopPointOrder).
void ChopPointAdd(GridIndex* p, uint32_t k, uint32_t j) {
    GridPoint& g = *p->points[k];
    const ChopSeg& s = p->core->seg[j];
    if (ChopHubEndApart(s, g.at.x, g.at.y) <= kHubNear) {
        g.ends.push_back(j);
        ChopEndsAdd(&g.at, s);
    } else {
        g.through.push_back(j);
    }
    if (p->pointOf.size() <= j) p->pointOf.resize(j + 1, kGridNone);
    p->pointOf[j] = k;
}

// Puts a group's members in creation order and drops the dead ones.
void ChopPointOrder(const GridIndex* p, GridPoint* g) {
    for (std::vector<uint32_t>* ids : {&g->through, &g->ends}) {
        std::erase_if(*ids, [p](uint32_t j) { return !ChopCoreListed(p->core, j); });
        std::sort(ids->begin(), ids->end());
    }
    g->killed = 0;
    g->throughFront = 0;
    g->endsFront = 0;
}

// Lines of cell c's list (each live: the cell is up to date) that pass
// through (x, y).
uint32_t ChopPointThroughCount(const GridIndex* p, uint32_t c, double x, double y) {
    const GridCell& cell = p->grid.cell[c];
    uint32_t n = 0;
    for (uint32_t k = 0; k < cell.count; ++k) n += ChopPointThrough(p->core->seg[p->grid.pool[cell.at + k]], x, y);
    return n;
}

// Moves the entries of cell c that pass through or end at group k's point
// (or are its members already) from the cell's list to the group, keeping
// the others in their order, and puts the group in creation order.
void ChopPointTake(GridIndex* p, uint32_t c, uint32_t k) {
    const GridEnds at = p->points[k]->at;
    ChopCellTakeOut(p, c, [p, k, at](uint32_t j, const GridForm&) {
        uint32_t in = ChopPointOf(p, j);
        if (in == k) return true;
        const ChopSeg& s = p->core->seg[j];
        bool near = ChopHubEndApart(s, at.x, at.y) <= kHubNear || ChopPointApart(s, at.x, at.y) <= kPointNear;
        if (in != kGridNone || !near) return false;
        ChopPointAdd(p, k, j);
        return true;
    });
    ChopPointOrder(p, p->points[k].get());
}

// The group at (x, y), made when there is none.
uint32_t ChopPointAtOrNew(GridIndex* p, double x, double y) {
    for (uint32_t k = 0; k < p->points.size(); ++k) {
        if (p->points[k]->at.x == x && p->points[k]->at.y == y) return k;
    }
    p->points.push_back(std::make_unique<GridPoint>(GridPoint{GridEndsAt(x, y), {}, {}, 0, 0, 0, 0}));
    return static_cast<uint32_t>(p->points.size() - 1);
}

// Looks in cell c, once its entries have doubled, for lines of a point
// group: of the one it holds, else of one at the last cut point, when at
// least half its entries pass through it (lines cut at one point leave it
// there).
void ChopPointTry(GridIndex* p, uint32_t c) {
    if (!p->cut || p->grid.cell[c].count < kHubFrom || p->grid.cell[c].count < 2 * uint64_t{p->pointTried[c]}) return;
    ChopCellResolve(p, c, 0);
    auto it = p->pointAt.find(c);
    if (it == p->pointAt.end() && 2 * ChopPointThroughCount(p, c, p->cutX, p->cutY) >= p->grid.cell[c].count) {
        it = p->pointAt.emplace(c, ChopPointAtOrNew(p, p->cutX, p->cutY)).first;
    }
    if (it != p->pointAt.end()) ChopPointTake(p, c, it->second);
    p->pointTried[c] = std::max(kHubFrom / 2, p->grid.cell[c].count);
}

// Moves *front past the dead members at the front of ids: dead lines stay
// dead, and a fan's lines die in about the order they were made.
void ChopPointFront(const GridIndex* p, const std::vector<uint32_t>* ids, size_t* front) {
    while (*front < ids->size() && !ChopCoreListed(p->core, (*ids)[*front])) ++*front;
}

// Notes the point group cell c holds, once a walk, for the walk to be
// handed after all its cells are read (a later cell may still add to it).
void ChopNotePoint(GridIndex* p, uint32_t c) {
    if (p->pointAt.empty()) return;
    auto it = p->pointAt.find(c);
    if (it == p->pointAt.end()) return;
    GridPoint& g = *p->points[it->second];
    if (g.walk == p->core->walkStamp) return;
    g.walk = p->core->walkStamp;
    p->walkPoints.push_back(it->second);
}

// Hands the walk group k in creation order, as streams, dropping its dead
// members first once they are an eighth of it. Its ends are passed over at
// once by a walk whose line ends at the point too.
void ChopGatherPoint(GridIndex* p, uint32_t k) {
    GridPoint& g = *p->points[k];
    ChopCore* core = p->core;
    if (8 * uint64_t{g.killed} > g.through.size() + g.ends.size() + kPointTrimFrom) ChopPointOrder(p, &g);
    ChopPointFront(p, &g.through, &g.throughFront);
    ChopPointFront(p, &g.ends, &g.endsFront);
    if (g.throughFront < g.through.size()) core->streams.push_back(ChopStream{&g.through, g.throughFront});
    if (g.endsFront == g.ends.size()) return;
    if (ChopEndsPassed(core, g.at)) return;
    core->streams.push_back(ChopStream{&g.ends, g.endsFront});
}

// Drops every point group, for a grid built anew.
void ChopPointsReset(GridIndex* p) {
    std::fill(p->pointOf.begin(), p->pointOf.end(), kGridNone);
    p->points.clear();
    p->pointAt.clear();
    p->pointTried.assign(p->grid.cell.size(), 0);
}

// Enters line j, a root, in every cell within the entry band of its
// lengthened segment: the band of a walk's own cells plus the drift its
// continuations may have.
void ChopEnter(GridIndex* p, uint32_t j) {
    p->link[j].root = j;
    ChopEnds band = ChopEndsOf(p->core->seg[j]);
    ChopCellsOf(p->frame, band, kThickness + kDrift, &p->scratch);
    for (uint32_t c : p->scratch) {
        ChopCellAppend(&p->grid, c, j, p->grid.withForms ? ChopFormOf(p->frame, c, band) : GridForm{});
    }
}

// True when piece k's lengthened segment lies within half the drift of root
// r's, so that every cell k's own band touches holds r or its pieces, and,
// while the grid has forms, its direction within kTurn of r's, so that a
// line near parallel to r is near parallel to all its pieces
// (ChopEntryParallel; every line is a root again when the grid is built and
// its forms chosen). Each end is checked across the root's line and along
// it.
bool ChopContinues(const GridIndex* p, uint32_t k, uint32_t r) {
    ChopEnds re = ChopEndsOf(p->core->seg[r]);
    ChopEnds ke = ChopEndsOf(p->core->seg[k]);
    double dx = re.bx - re.ax, dy = re.by - re.ay;
    double len2 = dx * dx + dy * dy;
    if (p->grid.withForms) {
        // The sine of the angle between them, rounded far below kTurn's margin.
        double kx = ke.bx - ke.ax, ky = ke.by - ke.ay;
        if (!(std::fabs(dx * ky - dy * kx) <= kTurn * std::sqrt(len2 * (kx * kx + ky * ky)))) return false;
    }
    double allow = 0.5 * kDrift * std::sqrt(len2);
    for (int end = 0; end < 2; ++end) {
        double qx = (end == 0 ? ke.ax : ke.bx) - re.ax;
        double qy = (end == 0 ? ke.ay : ke.by) - re.ay;
        double across = dx * qy - dy * qx;
        double along = dx * qx + dy * qy;
        if (!(std::fabs(across) <= allow && along >= -allow && along <= len2 + allow)) return false;
    }
    return true;
}

// A cell's box as the pieces that may reach it are found: a border cell,
// which reaches to infinity, is reached by every one.
struct PieceTarget {
    ChopRange box;
    bool border;
};

PieceTarget ChopPieceTargetOf(const ChopFrame& f, uint32_t c) {
    ChopRange box = ChopCellBoxOf(f, c);
    return PieceTarget{box, !std::isfinite(box.x0 + box.x1 + box.y0 + box.y1)};
}

// True when piece k's band's box may reach the target's box.
bool ChopPieceBoxReaches(const GridIndex* p, uint32_t k, const PieceTarget& t) {
    return t.border || !ChopBoxesApart(ChopBoxOf(ChopEndsOf(p->core->seg[k])), ChopWiden(t.box, kThickness));
}

// Which of the two pieces first, first + 1 cut from a line that continue
// its root r may reach the target, as bits 1 and 2. Only when the boxes of
// both do is each band checked: the line was listed for the target, so when
// one piece's box misses it the other is the one that reaches it (or, at
// worst, one more line the cell lists than it must).
unsigned ChopPiecesReaching(const GridIndex* p, uint32_t first, uint32_t r, const PieceTarget& t) {
    unsigned reach = 0;
    for (unsigned k = 0; k < 2; ++k) {
        uint32_t piece = first + k;
        if (p->link[piece].root == r && ChopPieceBoxReaches(p, piece, t)) reach |= 1u << k;
    }
    if (reach != 3 || t.border) return reach;
    for (unsigned k = 0; k < 2; ++k) {
        if (!ChopBandTouches(ChopEndsOf(p->core->seg[first + k]), t.box)) reach &= ~(1u << k);
    }
    return reach;
}

// Adds live line j, with `form`, to the entries a cell keeps as it is
// brought up to date.
void ChopKeep(GridIndex* p, uint32_t j, const GridForm& form) {
    p->kept.push_back(j);
    if (p->grid.withForms) p->keptForms.push_back(form);
}

// Adds to p->kept the live continuations of line j that may reach the
// target (pieces of pieces, as far as needed), each with `form`.
void ChopKeepPiecesOf(GridIndex* p, uint32_t j, const PieceTarget& target, const GridForm& form) {
    p->stack.push_back(j);
    while (!p->stack.empty()) {
        uint32_t k = p->stack.back();
        p->stack.pop_back();
        if (ChopCoreListed(p->core, k)) {
            ChopKeep(p, k, form);
        } else if (ChopCoreDead(p->core, k) && p->link[k].child != kGridNone) {
            uint32_t first = p->link[k].child;
            unsigned reach = ChopPiecesReaching(p, first, p->link[k].root, target);
            for (unsigned piece = 0; piece < 2; ++piece) {
                if (reach & (1u << piece)) p->stack.push_back(first + piece);
            }
        }
    }
}

// Replaces the lines of cell c that are no longer live by their live
// continuations that may reach it. Pieces entered on their own, wild and
// inert ones are dropped: they are found elsewhere or never. A piece keeps
// the form of the entry it replaces, its root's, so the entries in order
// stay in order, each replaced in place; the live entries before the first
// dead one (of which the first `live` are known) stay where they are.
void ChopCellResolve(GridIndex* p, uint32_t c, uint32_t live) {
    GridCells& g = p->grid;
    const GridCell& cell = g.cell[c];
    uint32_t from = live;
    while (from < cell.count && ChopCoreListed(p->core, g.pool[cell.at + from])) ++from;
    if (from == cell.count) return;
    std::vector<uint32_t>& kept = p->kept;
    std::vector<GridForm>& keptForms = p->keptForms;
    kept.clear();
    keptForms.clear();
    const PieceTarget target = ChopPieceTargetOf(p->frame, c);
    const uint32_t sorted = g.withForms ? g.order[c].sorted : 0;
    uint32_t keptSorted = std::min(sorted, from);
    for (uint32_t k = from; k < cell.count; ++k) {
        uint32_t entry = g.pool[cell.at + k];
        const GridForm form = g.withForms ? g.forms[cell.at + k] : GridForm{};
        // A live entry stays, without the descent through pieces.
        if (ChopCoreListed(p->core, entry)) {
            ChopKeep(p, entry, form);
        } else {
            ChopKeepPiecesOf(p, entry, target, form);
        }
        if (k + 1 == sorted) keptSorted = from + static_cast<uint32_t>(kept.size());
    }
    if (g.withForms) g.order[c].sorted = keptSorted;
    GridCell& out = g.cell[c];
    if (from + kept.size() <= out.room) {
        std::copy(kept.begin(), kept.end(), g.pool.begin() + out.at + from);
        if (g.withForms) std::copy(keptForms.begin(), keptForms.end(), g.forms.begin() + out.at + from);
        out.count = from + static_cast<uint32_t>(kept.size());
        return;
    }
    out.count = from;
    for (size_t k = 0; k < kept.size(); ++k) {
        ChopCellAppend(&g, c, kept[k], g.withForms ? keptForms[k] : GridForm{});
    }
}

// The frame for the tame lines now live.
ChopFrame ChopFrameFor(const GridIndex* p) {
    auto eachTame = [p](auto take) {
        for (uint32_t j = 0; j < p->core->line.size(); ++j) {
            if (ChopCoreListed(p->core, j)) take(j, p->core->seg[j]);
        }
    };
    return ChopFrameOver(eachTame, p->core->tameLive, p->core->sizes.reach, p->sizes.cellsPerLine);
}

// Whether the grid just built over roots only should keep each entry's line
// (GridForm). They cost 12 bytes an entry and a little on every entry and
// cut; they pay where crowded cells hold many lines that miss the walks'
// bands there, as where lines cross at small angles: a sample of walks
// counts the entries the forms would pass over.
bool ChopFormsWorth(GridIndex* p) {
    std::vector<uint32_t> sample;
    uint32_t step = std::max<uint32_t>(1, p->core->tameLive / kFormSample);
    for (uint32_t j = 0, seen = 0; j < p->core->line.size(); ++j) {
        if (ChopCoreListed(p->core, j) && seen++ % step == 0) sample.push_back(j);
    }
    // The count only grows: once past what is needed, the rest of the sample
    // cannot change the answer.
    const double needed = kFormsWorthPassed * static_cast<double>(sample.size());
    double passed = 0.0;
    std::vector<uint32_t> cells;
    for (uint32_t i : sample) {
        ChopEnds ends = ChopEndsOf(p->core->seg[i]);
        WalkBand band = ChopWalkBandOf(ends);
        ChopCellsOf(p->frame, ends, kThickness, &cells);
        for (uint32_t c : cells) {
            const GridCell& cell = p->grid.cell[c];
            if (cell.count <= kFewEntries) continue;
            CellPart part = ChopCellPartOf(p->frame, c, band);
            for (uint32_t k = 0; k < cell.count; ++k) {
                uint32_t j = p->grid.pool[cell.at + k];
                GridForm form = ChopFormOf(p->frame, c, ChopEndsOf(p->core->seg[j]));
                passed += part.empty || !ChopEntryNear(form, part);
            }
            if (passed > needed) return true;
        }
    }
    return false;
}

// Gives every entry of a grid of roots its line.
void ChopFillForms(GridIndex* p) {
    GridCells& g = p->grid;
    g.withForms = true;
    g.forms.assign(g.pool.size(), GridForm{});
    g.order.assign(g.cell.size(), CellOrder{0, NormalFan{0.0f, 0.0f, 0.0f}, CellKind::kOneFan});
    for (uint32_t c = 0; c < g.cell.size(); ++c) {
        for (uint32_t k = 0; k < g.cell[c].count; ++k) {
            uint32_t at = g.cell[c].at + k;
            g.forms[at] = ChopFormOf(p->frame, c, ChopEndsOf(p->core->seg[g.pool[at]]));
        }
    }
}

// Gives a grid of roots just built, still without forms, its forms where
// they pay.
void ChopChooseForms(GridIndex* p) {
    if (p->sizes.gridForms || ChopFormsWorth(p)) ChopFillForms(p);
}

// Builds the grid anew over the tame lines now live, each a root.
void ChopGridBuild(GridIndex* p) {
    p->frame = ChopFrameFor(p);
    p->grid.cell.assign(static_cast<size_t>(p->frame.nx) * p->frame.ny, GridCell{0, 0, 0});
    ChopHubsReset(p);
    ChopPointsReset(p);
    p->grid.pool.clear();
    p->grid.withForms = false;
    p->grid.forms.clear();
    p->grid.order.clear();
    for (uint32_t j = 0; j < p->core->line.size(); ++j) {
        if (ChopCoreListed(p->core, j)) ChopEnter(p, j);
    }
    ChopChooseForms(p);
    p->builtTame = p->core->tameLive;
    p->killedSinceBuild = 0;
}

// ---- Lines taken and killed. ----

// Gives line j a link, and the lines before it that have none (wild and
// inert lines, hidden twins) an empty one.
void ChopLinkUpTo(GridIndex* p, uint32_t j) {
    while (p->link.size() <= j) p->link.push_back(GridLink{kGridNone, kGridNone});
}

// New tame line j, cut from line `from` at its end cutEnd. A piece that
// stays within the band of from's root continues it and is found through
// the root's cells; any other tame piece is entered as a root of its own.
// An imported line is listed in the first grid already (ChopGridStartOf).
void GridIndex::Enter(uint32_t j, uint32_t from, int cutEnd) {
    if (from == kChopNotCut) {
        ChopLinkUpTo(this, j);
        link[j].root = j;
        return;
    }
    // Both pieces get links, so that a cell descending from `from` to its
    // pieces reads the links of both.
    uint32_t firstPiece = cutEnd == 1 ? j : j - 1;
    ChopLinkUpTo(this, firstPiece + 1);
    uint32_t r = kGridNone;
    if (from < link.size()) {
        link[from].child = firstPiece;
        r = link[from].root;
    }
    const ChopSeg& s = core->seg[j];
    cutX = cutEnd == 1 ? s.x1 : s.x0;
    cutY = cutEnd == 1 ? s.y1 : s.y0;
    cut = true;
    if (r != kGridNone && !sizes.enterEveryPiece && ChopContinues(this, j, r)) {
        link[j].root = r;
        uint32_t k = ChopPointOf(this, from);
        if (k != kGridNone) ChopPointAdd(this, k, j);
    } else {
        ChopEnter(this, j);
    }
}

void GridIndex::List(uint32_t j) {
    ChopLinkUpTo(this, j);
    ChopEnter(this, j);
}

// A twin is looked for in the cell of j's start, where a listed twin is
// listed alike when it is a root or a piece that replaced its root there;
// one found only through its root, or in a hub, is missed, and j is listed
// itself. Lines made after j are in the first grid's cells already. Where
// most looks for a piece's twin find none (the table of ends seen mistakes
// a few ends for twins' ends), the cells, often crowded, are no longer read
// for them.
uint32_t GridIndex::ListedTwin(uint32_t j) {
    bool piece = j >= imported;
    if (piece && twinLooks >= kTwinLooksTried && twinLooks > kTwinLooksPerFound * twinsFound) return kNoTwin;
    ++twinLooks;
    const ChopSeg& s = core->seg[j];
    uint32_t cx = ChopCellIndex(s.x0, frame.x0, frame.ix, frame.nx);
    uint32_t cy = ChopCellIndex(s.y0, frame.y0, frame.iy, frame.ny);
    const GridCell& cell = grid.cell[cy * frame.nx + cx];
    const Line& L = *core->line[j];
    for (uint32_t k = 0; k < cell.count; ++k) {
        uint32_t t = grid.pool[cell.at + k];
        if (t < j && ChopCoreListed(core, t) && ChopSameEnds(*core->line[t], L)) {
            ++twinsFound;
            return t;
        }
    }
    return kNoTwin;
}

void GridIndex::Kill(uint32_t j) {
    if (!hubs.empty() && j < hubOf.size() && hubOf[j] != kGridNone) ChopHubDissolve(this, hubOf[j]);
    uint32_t k = ChopPointOf(this, j);
    if (k != kGridNone) ++points[k]->killed;
    ++killedSinceBuild;
}

// Adds the lines ids[0 .. n) made before the walk and not met yet in it to
// found: with filter only the wanted ones, else all. Stops at a line no
// longer live, whose cell must be brought up to date and read again from
// there; returns the number of ids read before it (n when none).
uint32_t ChopGatherLines(GridIndex* p, const uint32_t* ids, uint32_t n, bool filter) {
    ChopCore* c = p->core;
    // The lines' records lie all over the pattern: asking for them all first
    // lets their fetches overlap.
    for (uint32_t k = 0; filter && k < n; ++k) {
        __builtin_prefetch(&c->state[ids[k]]);
        __builtin_prefetch(&c->stamp[ids[k]]);
        __builtin_prefetch(&c->seg[ids[k]]);
    }
    const uint32_t limit = c->limit, walkStamp = c->walkStamp;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t j = ids[k];
        if (!ChopCoreListed(c, j)) return k;
        if (j >= limit || c->stamp[j] == walkStamp) continue;
        c->stamp[j] = walkStamp;
        if (!filter || ChopWanted<true>(c, j)) c->found.push_back(j);
    }
    return n;
}

// ChopGatherLines for the lines of cell c; with forms, of a cell of more
// than a few only those near the walk's part of it. Cutting the band to a
// cell costs about as much as reading a few entries. Returns false, having
// stopped, at a line no longer live: the cell must be brought up to date and
// read again.
bool ChopGatherNear(GridIndex* p, uint32_t c, bool filter) {
    CellPart part = ChopCellPartOf(p->frame, c, p->walkBand);
    if (part.empty) return true;
    p->near.clear();
    ChopNearEntries(p->frame, &p->grid, c, part, &p->sorting, &p->near);
    uint32_t n = static_cast<uint32_t>(p->near.size());
    return ChopGatherLines(p, p->near.data(), n, filter) == n;
}

// Gathers the members of cell c's hub, unless the walk passes over them.
// They are all live.
void ChopGatherHub(GridIndex* p, uint32_t c, bool filter) {
    if (p->hubs.empty()) return;
    auto it = p->hubs.find(c);
    if (it == p->hubs.end() || ChopEndsPassed(p->core, it->second.at)) return;
    const std::vector<uint32_t>& ids = it->second.ids;
    ChopGatherLines(p, ids.data(), static_cast<uint32_t>(ids.size()), filter);
}

// Gathers the lines of cell c's list, bringing it up to date on the way.
// Read whole, it is read on from the first line no longer live once that is
// replaced.
void ChopGatherList(GridIndex* p, uint32_t c, bool filter) {
    const GridCell& cell = p->grid.cell[c];
    if (p->grid.withForms && (cell.count > kFewEntries || p->sizes.gridForms)) {
        if (!ChopGatherNear(p, c, filter)) {
            ChopCellResolve(p, c, 0);
            ChopGatherNear(p, c, filter);
        }
        return;
    }
    uint32_t read = ChopGatherLines(p, p->grid.pool.data() + cell.at, cell.count, filter);
    if (read == cell.count) return;
    ChopCellResolve(p, c, read);
    const GridCell& now = p->grid.cell[c];  // its list may have moved
    ChopGatherLines(p, p->grid.pool.data() + now.at + read, now.count - read, filter);
}

// Gathers the lines of cell c: its hub's and its list's; then looks for a
// point group and a hub there, and notes its point group for the walk.
void ChopGatherCell(GridIndex* p, uint32_t c, bool filter) {
    ChopGatherHub(p, c, filter);
    ChopGatherList(p, c, filter);
    if (p->grid.cell[c].count >= kHubFrom) {
        ChopPointTry(p, c);
        ChopHubTry(p, c);
    }
    ChopNotePoint(p, c);
}

// After a walk that cut a line (A, or one it met), brings A's cells up to
// date while they are still in the cache: the lines cut there are listed in
// them, and most of the cells are read again before long by the walks of
// the pieces (a long line cut again and again reads them all each time).
// Not in a grid with forms, whose walks read only the entries near them:
// there, bringing whole cells up to date costs more than it saves.
void ChopResolveAfterCut(GridIndex* p) {
    if (p->grid.withForms || p->core->line.size() == p->core->limit) return;
    for (uint32_t c : p->cellsOfA) ChopCellResolve(p, c, 0);
}

// A walk for a tame line: the wanted lines of its cells, each once (a line
// may lie in several) by the walk's stamp, and their point groups' lines
// as streams read in creation order; the core adds the wanted wild lines.
// Cells are brought up to date before any cut.
ChopTestPlan GridIndex::Gather(uint32_t) {
    if (grid.withForms) walkBand = ChopWalkBandOf(core->first.ends);
    ChopCellsOf(frame, core->first.ends, kThickness, &cellsOfA);
    // A long A meets many lines, of which the first few in creation order
    // usually decide: their records are read only as they come out.
    bool filter = cellsOfA.size() <= kFilterCells;
    walkPoints.clear();
    for (uint32_t c : cellsOfA) ChopGatherCell(this, c, filter);
    for (uint32_t k : walkPoints) ChopGatherPoint(this, k);
    // Filtered lines from few cells are sorted at once; unfiltered ones
    // (a long walk) always go through the heap, and the rest are read in
    // order as they come: a long walk's first cut usually comes soon.
    return ChopTestPlan{filter, filter ? kHeapFrom : 0, false};
}

void GridIndex::AfterWalk() { ChopResolveAfterCut(this); }

// Between inner walks: builds the grid anew, finer, once the tame lines have
// doubled since the last build, or once more lines have died than are tame
// (their entries fill the cells).
void GridIndex::Refresh() {
    uint32_t tame = core->tameLive;
    if (tame > 2 * uint64_t{builtTame} || killedSinceBuild > tame + 1024) ChopGridBuild(this);
}

static_assert(ChopWalkIndex<GridIndex>, "the grid serves the core's walk");

// The reach every line of the grid has: the longest line's, so that the
// grid's frame and a piece's continuation of its root both rest on a band no
// line exceeds. *count is set to the number of lines, *longest to the bound
// on their lengths (ChopLongestFor).
double ChopGridReach(const CreasePattern* cp, size_t* count, double* longest) {
    *longest = ChopLongestFor(cp, count);
    return ChopReach(*longest, *longest);
}

// The first grid, built over the imported lines before their records are
// made: a drawing the grid gives way on costs only its cells' counts.
struct GridStart {
    ChopFrame frame;
    GridCells grid;
    uint32_t tame;
    double twins;  // the share of the tame lines drawn exactly over an earlier one (about), 0 .. 1
};

// Counts the tame lines whose ends were seen before: twins, but for a few
// in a hundred.
struct GridTwinCount {
    ChopTwins seen;
    uint32_t twins = 0;

    explicit GridTwinCount(uint32_t tame) { ChopTwinsOpen(&seen, tame); }
    void Take(const ChopSeg& s) { twins += ChopEndsSeen(&seen, Line{s.x0, s.y0, s.x1, s.y1, 0}); }
    double ShareOf(uint32_t tame) const { return twins / std::max(1.0, static_cast<double>(tame)); }
};

// The share of the tame lines eachTame gives that are twins (about).
template <class EachTame>
double ChopTwinShareOf(uint32_t tame, EachTame eachTame) {
    GridTwinCount count(tame);
    eachTame([&count](uint32_t, const ChopSeg& s) { count.Take(s); });
    return count.ShareOf(tame);
}

// The first grid's shape from its cells' counts: each line listed in a
// cell is read by the walks of all the cell's lines, so a cell costs its
// count squared. Twins are counted (ChopGridShape) by eachTame.
template <class EachTame>
ChopGridShape ChopGridShapeOf(const std::vector<uint32_t>& counts, uint32_t tame, EachTame eachTame) {
    double reads = 0.0;
    size_t occupied = 0;
    for (uint32_t count : counts) {
        reads += static_cast<double>(count) * count;
        occupied += count != 0;
    }
    double lines = std::max(1u, tame);
    ChopGridShape shape{reads / lines, static_cast<double>(occupied) / static_cast<double>(counts.size()), 0.0, 0.0};
    if (shape.reads > kGridTwinReads) shape.twins = ChopTwinShareOf(tame, eachTame);
    return shape;
}

// Builds the first grid into *start, unless decline gives way on its shape
// (then returns false). Its cells are counted first, then filled, each
// with room for its lines.
bool ChopGridStartOf(const CreasePattern* cp, const LineChopFastSizes& sizes, double reach,
                     const ChopGridDecline& decline, GridStart* start) {
    // The records are made three or four times, for the frame, the counts
    // (and the twins) and the cells, rather than kept; without the direction
    // key they cost little.
    auto eachTame = [cp, reach, &sizes](auto take) {
        uint32_t j = 0;
        for (const List* n = cp->lines; n != nullptr; n = n->next, ++j) {
            const Line& L = *static_cast<const Line*>(n->data);
            if (ChopStateOf(L, sizes.scanEveryWalk, kSheetScale) == kTame) take(j, ChopSegUnkeyedOf(L, reach));
        }
    };
    start->tame = 0;
    uint32_t wild = 0;
    for (const List* n = cp->lines; n != nullptr; n = n->next) {
        ChopState s = ChopStateOf(*static_cast<const Line*>(n->data), sizes.scanEveryWalk, kSheetScale);
        start->tame += s == kTame;
        wild += s == kWild;
    }
    start->frame = ChopFrameOver(eachTame, start->tame, reach, sizes.cellsPerLine);
    const ChopFrame& frame = start->frame;
    std::vector<uint32_t> counts(static_cast<size_t>(frame.nx) * frame.ny, 0);
    std::vector<uint32_t> cells;
    auto eachCell = [&eachTame, &frame, &cells](auto take) {
        eachTame([&](uint32_t j, const ChopSeg& seg) {
            ChopCellsOf(frame, ChopEndsOf(seg), kThickness + kDrift, &cells);
            for (uint32_t c : cells) take(c, j);
        });
    };
    eachCell([&counts](uint32_t c, uint32_t) { ++counts[c]; });
    start->twins = -1.0;
    if (decline) {
        ChopGridShape shape = ChopGridShapeOf(counts, start->tame, eachTame);
        shape.wild = wild;
        if (decline(shape)) return false;
        if (shape.reads > kGridTwinReads) start->twins = shape.twins;
    }
    GridCells& grid = start->grid;
    grid.withForms = false;
    grid.cell.clear();
    grid.cell.reserve(counts.size());
    uint32_t at = 0;
    for (uint32_t count : counts) {
        grid.cell.push_back(GridCell{at, 0, count});
        at += count;
    }
    grid.pool.grow(at);
    // Twins are counted as the cells are filled, where the shape has not.
    const bool countTwins = start->twins < 0.0;
    GridTwinCount twins(countTwins ? start->tame : 0);
    eachTame([&](uint32_t j, const ChopSeg& seg) {
        if (countTwins) twins.Take(seg);
        ChopCellsOf(frame, ChopEndsOf(seg), kThickness + kDrift, &cells);
        for (uint32_t c : cells) ChopCellAppend(&grid, c, j, GridForm{});
    });
    if (countTwins) start->twins = twins.ShareOf(start->tame);
    return true;
}

// Takes the first grid as the pass's own, before the core takes the lines:
// every tame line is its own root (GridIndex::Enter).
void ChopGridAdopt(GridIndex* p, GridStart* start) {
    p->frame = start->frame;
    p->grid = std::move(start->grid);
    ChopHubsReset(p);
    ChopPointsReset(p);
}

// Once the core has taken the lines: the forms, where they pay.
void ChopGridAdopted(GridIndex* p) {
    p->imported = static_cast<uint32_t>(p->core->line.size());
    p->twinLooks = 0;
    p->twinsFound = 0;
    ChopChooseForms(p);
    p->builtTame = p->core->tameLive;
    p->killedSinceBuild = 0;
}

}  // namespace

ChopGridShape ChopGridShapeFor(const CreasePattern* cp, const LineChopFastSizes& sizes) {
    LineChopFastSizes own = sizes;
    own.cellsPerLine = std::max(sizes.cellsPerLine, 1e-9);
    size_t count;
    double longest;
    double reach = ChopGridReach(cp, &count, &longest);
    ChopGridShape shape{};
    GridStart start{};
    ChopGridStartOf(cp, own, reach, [&shape](const ChopGridShape& s) { return shape = s, true; }, &start);
    return shape;
}

int ChopGridPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes, const ChopGridDecline& decline) {
    GridIndex index{};
    index.sizes = sizes;
    index.sizes.cellsPerLine = std::max(sizes.cellsPerLine, 1e-9);
    size_t count;
    double longest;
    double reach = ChopGridReach(cp, &count, &longest);
    GridStart start{};
    if (!ChopGridStartOf(cp, index.sizes, reach, decline, &start)) return -1;
    // The grid's frame and drift are sized at the sheet's scale, every
    // record with the longest line's reach; every walk reads every wild
    // line, and a wild line's walk every line.
    ChopCoreSizes coreSizes{.scale = kSheetScale,
                            .longest = longest,
                            .reach = reach,
                            .scanEveryWalk = sizes.scanEveryWalk,
                            .wildByPlace = false,
                            .twins = start.twins >= kGridHidesTwins,
                            .stamps = true,
                            .wholeRecords = true};
    ChopCore core;
    index.core = &core;
    index.link.reserve(count);
    ChopGridAdopt(&index, &start);
    ChopCoreOpen(&core, &index, cp, out, coreSizes, count);
    ChopGridAdopted(&index);
    return ChopCoreRun(&core, &index);
}
