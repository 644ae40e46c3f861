#include "chop/line_pair_cut.h"
// placeholder until the pair test lands
PairCutResult LinePairCut(const Line&, const Line&) { return {NoCut, {0.0, 0.0}}; }
PairCutResult LinePairCutShrinking(const Line&, const Line&) { return {NoCut, {0.0, 0.0}}; }
