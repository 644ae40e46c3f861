#include "chop/line_chop_fast.h"

#include "chop/chop_bounds.h"
#include "chop/chop_chooser.h"
#include "chop/fast/passes.h"

int LineChopFast(CreasePattern* cp, TextSink* out) { return LineChopFastSized(cp, out, kLineChopFastSizes); }

int LineChopFastSized(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes) {
    // An empty pattern's head holds no line; nothing is tested, and the
    // head alone is counted.
    int count = 1;
    if (cp->lines->data != nullptr) {
        count = -1;
        // A drawing the fit shrank beside a stray line far off is indexed
        // at its own scale (ChopScaleOf), which only the levels read.
        const ChopScale scale = ChopScaleOf(cp);
        bool shrunk = sizes.engine == ChopEngine::kChoose && ChopScaleTakesLevels(scale);
        if (sizes.engine != ChopEngine::kLevels && !shrunk) {
            ChopGridDecline decline;
            if (sizes.engine != ChopEngine::kGrid) decline = ChopGridTooCrowded;
            count = ChopGridPass(cp, out, sizes, decline);
        }
        if (count < 0) count = ChopLevelPass(cp, out, sizes, scale);
    }
    TextSinkPuts(out, "numlist:");
    TextSinkPutInt(out, count);
    TextSinkPuts(out, "\n");
    return 0;
}
