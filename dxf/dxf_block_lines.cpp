/*
 * Tallies LINE records per block definition and the INSERT records that refer to blocks, then
 * multiplies nested references out into one line count. Each record's name ends the INSERT before
 * it and decides what the values that follow may fill in. Blocks are held by index, so a reference
 * can precede its block's definition. The total must come last: it closes the final INSERT and
 * marks the blocks it counted as done, which later records would not reopen.
 */
#include "dxf/dxf_block_lines.h"

#include "dxf/dxf_layers.h"
#include "dxf/parse_number.h"

// Counts are held below this, so that sums and products stay in range.
constexpr uint64_t kLinesCap = uint64_t{1} << 62;

void DxfBlockLinesOpen(DxfBlockLines* b) {
    b->names.clear();
    b->blocks.clear();
    b->model.clear();
    b->current = -1;
    b->blockNamed = false;
    b->refOpen = false;
    b->refInBlock = false;
    b->ref = DxfBlockLinesRef{-1, 1, 1};
    b->tooMany = false;
}

// The index of a block's name, added when new; -1 when too many are kept.
static int DxfBlockLinesIndex(DxfBlockLines* b, std::string_view value) {
    std::string name = DxfLayerName(value);  // blocks, like layers, match without regard to case
    // Looked up before the limit is tested, so names already kept still resolve once the table is
    // full.
    auto found = b->names.find(name);
    if (found != b->names.end()) return found->second;
    if (b->names.size() == kDxfBlockNamesMax) {
        b->tooMany = true;
        return -1;
    }
    int index = static_cast<int>(b->blocks.size());
    b->names.emplace(name, index);
    b->blocks.push_back(DxfBlockLinesBlock{0, {}, 0, 0});
    return index;
}

// The INSERT read so far is complete.
static void DxfBlockLinesCloseRef(DxfBlockLines* b) {
    if (!b->refOpen) return;
    b->refOpen = false;
    // A reference that never got a name is dropped, as the count uses stored block indices
    // unchecked.
    if (b->ref.block < 0) return;
    if (!b->refInBlock) {
        b->model.push_back(b->ref);
    } else if (b->current >= 0) {
        b->blocks[static_cast<size_t>(b->current)].refs.push_back(b->ref);
    }
}

void DxfBlockLinesRecord(DxfBlockLines* b, std::string_view name, bool inBlocks) {
    // Must run before current changes below: a block's last INSERT is stored when ENDBLK arrives,
    // while current still names that block.
    DxfBlockLinesCloseRef(b);
    b->blockNamed = false;
    if (inBlocks && name == "BLOCK") {
        b->blockNamed = true;
        b->current = -1;
    } else if (inBlocks && name == "ENDBLK") {
        b->current = -1;
    } else if (name == "LINE" && inBlocks && b->current >= 0) {
        ++b->blocks[static_cast<size_t>(b->current)].lines;
    } else if (name == "INSERT" && (!inBlocks || b->current >= 0)) {
        b->refOpen = true;
        b->refInBlock = inBlocks;
        b->ref = DxfBlockLinesRef{-1, 1, 1};
    }
}

void DxfBlockLinesValue(DxfBlockLines* b, int code, std::string_view value) {
    if (b->blockNamed && code == 2) {
        b->blockNamed = false;
        b->current = DxfBlockLinesIndex(b, value);
        return;
    }
    if (!b->refOpen) return;
    DxfToken token{nullptr, 0, false};
    DxfScanLine(value.data(), value.data() + value.size(), &token);
    if (code == 2) b->ref.block = DxfBlockLinesIndex(b, value);
    if (code == 70) b->ref.columns = DxfParseInt(token.text, token.length);
    if (code == 71) b->ref.rows = DxfParseInt(token.text, token.length);
}

static uint64_t DxfLinesAdd(uint64_t a, uint64_t b) { return a + b >= kLinesCap ? kLinesCap : a + b; }

static uint64_t DxfLinesMul(uint64_t a, uint64_t b) {
    if (a == 0 || b == 0) return 0;
    // Dividing the cap finds an overflow before it happens: for 2^40 times 2^30, 2^40 exceeds 2^62
    // / 2^30 = 2^32, so the cap is returned.
    return a > kLinesCap / b ? kLinesCap : a * b;
}

// Cells of a reference's grid; numbers below 1 count as 1.
static uint64_t DxfRefCells(const DxfBlockLinesRef& r) {
    uint64_t columns = r.columns < 1 ? 1 : static_cast<uint64_t>(r.columns);
    uint64_t rows = r.rows < 1 ? 1 : static_cast<uint64_t>(r.rows);
    return DxfLinesMul(columns, rows);
}

// Totals bottom-up from block root, without recursion; false on a block that
// refers to itself.
static bool DxfBlockLinesCount(DxfBlockLines* b, int root) {
    struct Step {
        int block;
        size_t next;
    };
    if (b->blocks[static_cast<size_t>(root)].state == 2) return true;
    std::vector<Step> path{Step{root, 0}};
    b->blocks[static_cast<size_t>(root)].state = 1;
    while (!path.empty()) {
        Step& step = path.back();
        DxfBlockLinesBlock& block = b->blocks[static_cast<size_t>(step.block)];
        if (step.next == block.refs.size()) {
            block.total = DxfLinesAdd(block.total, static_cast<uint64_t>(block.lines));
            block.state = 2;
            path.pop_back();
            continue;
        }
        const DxfBlockLinesRef& ref = block.refs[step.next];
        DxfBlockLinesBlock& child = b->blocks[static_cast<size_t>(ref.block)];
        // State 1 means the block is still on the path, so meeting it again closes a loop.
        if (child.state == 1) return false;
        if (child.state == 0) {
            child.state = 1;
            path.push_back(Step{ref.block, 0});  // block and step may move; looked up again next round
            continue;
        }
        // Only a finished child gets here; after a push, step.next has not moved, so the same
        // reference is met again. A block with 2 lines and a 3 by 2 reference to a block of 5 gets
        // 6 * 5 = 30 here, then 32 with its own lines.
        block.total = DxfLinesAdd(block.total, DxfLinesMul(DxfRefCells(ref), child.total));
        ++step.next;
    }
    return true;
}

// Read the outputs only on true: too many names leaves them unwritten, and a loop leaves a partial
// sum. A loop among blocks that model space never reaches does not matter, as they are not walked.
bool DxfBlockLinesTotal(DxfBlockLines* b, uint64_t* lines, int64_t* refs) {
    DxfBlockLinesCloseRef(b);
    if (b->tooMany) return false;
    *lines = 0;
    *refs = static_cast<int64_t>(b->model.size());
    for (const DxfBlockLinesRef& ref : b->model) {
        if (!DxfBlockLinesCount(b, ref.block)) return false;
        *lines = DxfLinesAdd(*lines, DxfLinesMul(DxfRefCells(ref), b->blocks[static_cast<size_t>(ref.block)].total));
    }
    return true;
}
