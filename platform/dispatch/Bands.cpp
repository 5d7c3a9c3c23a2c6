/*
 * Splits rows into bands that the caller and up to three helper tasks on the global queue take by
 * an atomic counter. Each finished band raises a locked count. The caller then waits until that
 * count reaches the number of bands.
 */
#include "platform/dispatch/Bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/dispatch/ConcurrentQueue.h"

namespace dispatch {
namespace {

constexpr long kPixelsPerBand = 128 * 1024;
constexpr int kMaxHelpers = 3;

struct BandJob {
  std::function<void(int, int)> work;
  int rows = 0;
  int bandRows = 0;
  int bands = 0;
  std::atomic<int> next{0};
  base::Mutex mutex;
  std::condition_variable finished;
  int done GUARDED_BY(mutex) = 0;

  // Takes bands until none is left.
  void run() {
    for (int band = next++; band < bands; band = next++) {
      int first = band * bandRows;
      work(first, std::min(rows, first + bandRows));
      base::MutexLock lock(mutex);
      if (++done == bands) finished.notify_all();
    }
  }
};

}  // namespace

void forEachRowBand(int rows, long pixelsPerRow, const std::function<void(int, int)>& work) {
  if (rows <= 0) return;
  long total = static_cast<long>(rows) * std::max(1L, pixelsPerRow);
  // Small jobs run in one call: 1000 rows of 200 pixels is 200,000, under 262,144.
  if (total <= kPixelsPerBand * 2) {
    work(0, rows);
    return;
  }
  // Bands hold about 131,072 pixels: rows of 4000 pixels give bands of 32 rows.
  forEachBand(rows, static_cast<int>(std::max(1L, kPixelsPerBand / std::max(1L, pixelsPerRow))),
              work);
}

void forEachBand(int rows, int bandRows, const std::function<void(int, int)>& work) {
  if (rows <= 0) return;
  // Shared so a helper that starts after every band is done, and the caller has returned, still
  // finds the job.
  auto job = std::make_shared<BandJob>();
  job->work = work;
  job->rows = rows;
  job->bandRows = std::max(1, bandRows);
  job->bands = (rows + job->bandRows - 1) / job->bandRows;
  // One helper fewer than bands, since the caller takes a band too: 2 bands get 1 helper.
  int helpers = std::min(kMaxHelpers, job->bands - 1);
  auto queue = dispatch::globalQueue();
  for (int i = 0; i < helpers; ++i) queue->async([job] { job->run(); });
  job->run();
  base::UniqueMutexLock lock(job->mutex);
  lock.wait(job->finished, [&]() REQUIRES(job->mutex) { return job->done == job->bands; });
}

}  // namespace dispatch
