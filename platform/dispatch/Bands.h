#pragma once

#include <functional>

namespace dispatch {

// Runs `work(firstRow, endRow)` over `rows` rows in bands, big jobs side by side on the shared
// concurrent queue. Returns when every band is done. The caller works through bands too and only
// waits for bands already running, so it never waits on a busy pool.
void forEachRowBand(int rows, long pixelsPerRow, const std::function<void(int, int)>& work);

// The same with bands of `bandRows` rows chosen by the caller (the last may be shorter), for work
// whose bands have a fixed cost of their own or must start on given rows.
void forEachBand(int rows, int bandRows, const std::function<void(int, int)>& work);

}  // namespace dispatch
