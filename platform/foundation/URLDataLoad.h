#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Data.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URLRequest.h"

namespace dispatch {
class Queue;
}

namespace ns {

class URLSessionTask;

struct URLLoadedData {
  HTTPURLResponse response;
  Data data;
};

// Loads the whole body of `request` into memory through URLSession::shared(). `completion` runs
// once on `queue` (serial) with the final response and the body, or with the error: a body above
// `maxBytes` fails with kURLErrorDataLengthExceedsMaximum (before any byte when the announced
// length is already too long). Nothing is reported after the task is cancelled. Any thread.
std::shared_ptr<URLSessionTask> loadData(URLRequest request, std::uint64_t maxBytes,
                                         std::shared_ptr<dispatch::Queue> queue,
                                         ns::OnceFunction<void(Result<URLLoadedData>)> completion);

}  // namespace ns
