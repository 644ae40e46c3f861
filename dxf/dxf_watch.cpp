#include "dxf/dxf_watch.h"

#include "dxf/parse_number.h"

#include <string>
#include <string_view>

// Distinct names kept, and characters of each; a broken file cannot make the
// summary grow beyond this.
constexpr size_t kWatchNamesMax = 64;
constexpr size_t kWatchNameLength = 40;

static void DxfWatchName(DxfSummary* summary, std::string_view name) {
    if (name == "LINE" || name == "VERTEX" || name == "SEQEND" || name.empty()) return;
    // Converted ones; those skipped all the same are counted by the import.
    if (summary->polylinesOption && (name == "LWPOLYLINE" || name == "POLYLINE")) return;
    std::string kept(name.substr(0, kWatchNameLength));
    for (char& c : kept) {
        if (c < '!' || c > '~') c = '?';  // the warning stays one line of printable text
    }
    for (size_t i = 0; i < summary->skippedNames.size(); ++i) {
        if (summary->skippedNames[i] == kept) {
            ++summary->skippedCounts[i];
            return;
        }
    }
    if (summary->skippedNames.size() < kWatchNamesMax) {
        summary->skippedNames.push_back(kept);
        summary->skippedCounts.push_back(1);
        return;
    }
    // Full: one more entry stands for every kind not kept.
    if (summary->skippedNames.size() == kWatchNamesMax) {
        summary->skippedNames.push_back("(other)");
        summary->skippedCounts.push_back(0);
    }
    ++summary->skippedCounts.back();
}

// The pairs are lost: nothing more about the structure is judged.
static void DxfWatchLost(DxfWatch* w) {
    w->summary->structureKept = false;
    w->following = false;
}

// Counts entity kinds, given a line's first token. A group-code line that
// does not begin like a number means the pairs are lost.
static void DxfWatchKinds(DxfWatch* w, std::string_view token) {
    w->nameLine = false;
    if (!w->active) return;
    // The file's own pairs, when followed, tell the block references instead.
    bool refs = !w->following && DxfBlockLinesWants(w->blocks);
    if (w->codeNext) {
        w->nameNext = token == "0";
        if (refs) w->refCode = DxfParseInt(token.data(), token.size());
        bool numeric = !token.empty() && ((token[0] >= '0' && token[0] <= '9') || token[0] == '-' || token[0] == '+');
        if (!numeric) DxfWatchLost(w);
    } else if (refs && !w->nameNext) {
        DxfBlockLinesValue(&w->blocks, w->refCode, token);
    } else if (w->nameNext) {
        w->nameLine = true;
        if (!w->following) DxfBlockLinesRecord(&w->blocks, token, false);
        if (token == "ENDSEC") {
            // The section's end: follow the file's pairs again, from the
            // group code that comes next.
            w->active = false;
            w->following = w->summary->structureKept;
            // This line, the value of a group 0, is followed too.
            DxfPairFollowRejoin(w->follow);
        } else {
            DxfWatchName(w->summary, token);
        }
    }
    w->codeNext = !w->codeNext;
}

// An ENTITIES section's header. At the first, kinds counted from an earlier
// start (a line that only contained the word) were not entities, and
// counting starts again; a later one adds its entities to the count.
static void DxfWatchHeader(DxfWatch* w) {
    bool first = w->summary->headerLine == 0;
    if (first) w->summary->headerLine = w->line;
    w->following = false;
    if (!w->summary->entitiesFound) return;  // the reading starts here: counting begins after this line
    if (first) {
        w->summary->skippedNames.clear();
        w->summary->skippedCounts.clear();
    }
    w->active = true;
    w->codeNext = true;
    w->nameNext = false;
}

// Looks at one step of the file's own pairs, outside the ENTITIES section:
// which section a line stands in, and where the section's header is. A fault
// means the pairs are lost, and nothing more is judged.
static void DxfWatchPairs(DxfWatch* w, const DxfPairSeen& seen) {
    w->code = -1;
    if (seen.step == DxfFollowFault) DxfWatchLost(w);
    if (seen.step != DxfFollowValue) return;
    std::string_view token(seen.first.text, seen.first.length);
    w->code = seen.code;
    bool only = !seen.first.more;
    if (w->code == 0) DxfBlockLinesRecord(&w->blocks, token, w->section == "BLOCKS");
    if (w->code != 0 && DxfBlockLinesWants(w->blocks)) DxfBlockLinesValue(&w->blocks, w->code, token);
    if (w->code == 0) {
        w->sectionNext = token == "SECTION" && only;
        if (token == "ENDSEC" && only) w->section.clear();
    } else if (w->code == 2 && w->sectionNext) {
        w->sectionNext = false;
        w->section = std::string(token.substr(0, kWatchNameLength));
        for (char& c : w->section) {
            if (c < '!' || c > '~') c = '?';  // the warning stays one line of printable text
        }
        if (token == "ENTITIES" && only) DxfWatchHeader(w);
    }
}

// Whether the reads to come must each be looked at fully.
static void DxfWatchChooseLook(DxfWatch* w) { w->fullLook = w->following || DxfBlockLinesWants(w->blocks); }

void DxfWatchLineFully(DxfWatch* w, const DxfReader* r) {
    DxfWatchKinds(w, std::string_view(r->token.text, r->token.length));
    if (w->following) DxfWatchPairs(w, DxfPairFollowRead(w->follow, r));
    DxfWatchChooseLook(w);
}

// The search's reads come before the reading's start, where no kinds are
// counted (active is still false).
void DxfWatchSearchLine(DxfWatch* w, const DxfReader* r, const DxfPairSeen& seen) {
    DxfWatchCountLine(w, r);
    w->nameLine = false;
    if (w->following) DxfWatchPairs(w, seen);
    DxfWatchChooseLook(w);
}

// A crease whose word LINE was not the value of a group 0 in the ENTITIES
// section came from a text, a layer name, a block definition or another
// section. Past the header the kinds' pairing says which lines are such
// values, and the counting ends with the section.
int* DxfWatchCreaseCount(DxfWatch* w) {
    if (!w->summary->structureKept) return nullptr;
    if (w->summary->headerLine == 0) return &w->summary->creasesBeforeHeader;
    if (!(w->active && w->nameLine)) return &w->summary->creasesOutside;
    return nullptr;
}

// Where the line just seen stands, for the summary: "inside the BLOCKS
// section (a group 8 value)".
static void DxfWatchNoteStart(const DxfWatch* w) {
    DxfSummary* summary = w->summary;
    summary->startLine = w->line;
    summary->startInSection = !w->section.empty();
    summary->startPlace = w->section.empty() ? "outside any section" : "inside the " + w->section + " section";
    if (w->code >= 0) summary->startPlace += " (a group " + std::to_string(w->code) + " value)";
}

void DxfWatchOpen(DxfWatch* w, DxfSummary* summary, DxfImportOptions options, DxfPairFollow* follow) {
    *w = DxfWatch{summary, false, true, false, false, true, 1, 0, follow, -1, false, std::string(),
                  DxfBlockLines{}, -1, true};
    DxfBlockLinesOpen(&w->blocks);
    DxfSummaryClear(summary);
    summary->polylinesOption = options.polylines;
    summary->layerColoursOption = options.layerColours;
}

// A binary DXF file starts with this text, then CR LF, 0x1A and a NUL.
constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";

// True when text holds a CR followed by more text than a LF: in a file's
// first line, the mark of lines that end in CR alone.
static bool DxfHasLoneCr(std::string_view text) {
    for (size_t at = text.find('\r'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('\r', at + 1)) {
        if (text[at + 1] != '\n') return true;
    }
    return false;
}

void DxfWatchFirstLine(DxfWatch* w, std::string_view text) {
    w->summary->binary = text.substr(0, kBinarySentinel.size()) == kBinarySentinel;
    w->summary->crOnly = DxfHasLoneCr(text);
}

void DxfWatchStart(DxfWatch* w) {
    DxfWatchChooseLook(w);
    w->summary->entitiesFound = true;
    DxfWatchNoteStart(w);
    w->active = true;
    w->codeNext = true;
    w->nameNext = false;
}

void DxfWatchClose(DxfWatch* w) {
    uint64_t lines = 0;
    int64_t refs = 0;
    if (!DxfBlockLinesTotal(&w->blocks, &lines, &refs)) return;
    w->summary->blockRefLines = static_cast<long long>(lines);
    w->summary->blockRefs = refs;
}

void DxfWatchStored(DxfWatch* w, int colour) { DxfSummaryStored(w->summary, colour); }
