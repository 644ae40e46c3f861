#pragma once

#include <algorithm>
#include <cstddef>

// The end of the run of entries from `from` (before `to`) whose key(entry)
// equals that of *from, in entries ordered by key: searched for by doubling
// steps, since most runs are short. Both indexes keep a cell's entries so,
// by direction group.
template <class Entry, class Key>
const Entry* ChopRunEnd(const Entry* from, const Entry* to, Key key) {
    const auto own = key(*from);
    auto within = [&key, own](const Entry& e) { return !(own < key(e)); };
    size_t step = 1;
    const Entry* lo = from;
    while (step < static_cast<size_t>(to - lo) && within(lo[step])) {
        lo += step;
        step *= 2;
    }
    const Entry* hi = lo + std::min(step, static_cast<size_t>(to - lo));
    return std::partition_point(lo, hi, within);
}
