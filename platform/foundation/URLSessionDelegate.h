#pragma once

#include "platform/foundation/Data.h"

namespace ns {

struct Error;
struct HTTPURLResponse;
class URLSessionTask;

// Told how one transfer goes, on the queue given with it, in this order: the response once (the
// final one, after redirects and interim answers), its body in pieces, then exactly one of
// didFinish or didFail. A failure may come without a response. Nothing comes after the task is
// cancelled. The session holds the delegate until its last report has returned or the task is
// cancelled.
class URLSessionDelegate {
 public:
  virtual ~URLSessionDelegate() = default;

  virtual void didReceiveResponse(URLSessionTask& task, const HTTPURLResponse& response) = 0;
  // The next bytes of the body (as received, after any content decoding). Pieces are merged
  // while the queue is busy, so a slow receiver gets fewer, larger ones.
  virtual void didReceiveData(URLSessionTask& task, const Data& data) = 0;
  virtual void didFinish(URLSessionTask& task) = 0;
  virtual void didFail(URLSessionTask& task, const Error& error) = 0;
};

}  // namespace ns
