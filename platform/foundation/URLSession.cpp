#include "platform/foundation/URLSession.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/IdleWork.h"
#include "platform/dispatch/OutsideWork.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/CryptoLibrary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/HugePages.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLSessionDelegate.h"
#include "platform/foundation/URLSessionDownloadDelegate.h"
#include "platform/foundation/URLSessionTask.h"
#include "platform/foundation/URLSessionTaskDelegate.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/WorkSession.h"

namespace ns {
namespace {

using Clock = base::Clock;

constexpr int kMaxRedirects = 20;
// Received bytes are held back until they reach what was already reported (at least
// kMinReportBytes), so a large body goes out in pieces of growing size and receivers that look at
// the whole body each time still do linear work. Bytes that stop short of that go out once they
// have waited a little on wall time: longer the more was reported, so the whole-body work of a
// slow stream stays a small share of its time, and never so long that a quiet server's last
// bytes miss the busy window below.
constexpr std::size_t kMinReportBytes = 64 * 1024;
constexpr auto kHoldAtLeast = std::chrono::milliseconds(10);
constexpr auto kHoldPerMegabyte = std::chrono::milliseconds(10);
constexpr auto kHoldAtMost = std::chrono::milliseconds(500);
// curl allocates its receive buffer for each transfer and frees it at the end. Kept below
// malloc's trim threshold, the block is reused from the top of the heap; a larger one made every
// small request grow the heap and give it back, a system call and a TLB flush of every thread
// each way. Big bodies are no slower for it: their reports gather at least kMinReportBytes.
constexpr long kReceiveBufferBytes = 64 * 1024;
// Ended transfers' handles kept for reuse, so a run of small requests makes none.
constexpr std::size_t kMaxIdleEasy = 16;
// Longest sleep of the worker between looks at idle time-outs on the real clock.
constexpr int kMaxPollMillis = 1000;
// Wall time without a byte after which an answered transfer no longer keeps the app busy.
constexpr auto kQuietAfter = std::chrono::seconds(1);
// How long transfers started on the main thread wait for its idle wait before the worker takes
// them.
constexpr auto kMainTakesOver = std::chrono::milliseconds(5);
constexpr auto kLongestRestLook = std::chrono::milliseconds(100);

bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string lowerHost(const Url& url) {
  std::string host = url.host().value_or("");
  std::transform(host.begin(), host.end(), host.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return host;
}

bool isWebScheme(const Url& url) {
  return asciiEqualsIgnoringCase(url.scheme(), "http") ||
         asciiEqualsIgnoringCase(url.scheme(), "https");
}

// Fields the client sets itself: what a caller gives for them is ignored.
bool isClientOwnedField(std::string_view name) {
  for (std::string_view owned : {"Host", "Content-Length", "Transfer-Encoding", "Connection"}) {
    if (asciiEqualsIgnoringCase(name, owned)) return true;
  }
  return false;
}

bool isHostBoundField(std::string_view name) {
  return asciiEqualsIgnoringCase(name, "Authorization") || asciiEqualsIgnoringCase(name, "Cookie");
}

// What travels from the worker to the delegate's queue. Destroyed on that queue (the worker hands
// its last reference over in a task), so the delegate never dies on the worker thread.
//
// Reports wait in one list and a single task on the queue runs all that are there when it runs.
// That task is posted by the worker once its turn of curl's loop is over (Kicks), so a small
// transfer's response, body, end and last reference reach the receiving thread in one wake;
// only a full piece of a large body goes at once.
struct Delivery;

// Deliveries that need a task on their queue, posted together at the end of the worker's turn.
// Worker thread only.
struct Kicks {
  std::vector<std::shared_ptr<Delivery>> due;
  void add(const std::shared_ptr<Delivery>& delivery);
  void handBack(std::shared_ptr<Delivery> delivery);
  void post();
};

struct Delivery {
  using Report = std::function<void(URLSessionTask&, URLSessionDelegate&)>;

  std::shared_ptr<URLSessionTask> task;
  std::shared_ptr<URLSessionDelegate> delegate;
  std::shared_ptr<dispatch::Queue> queue;
  Kicks* kicks = nullptr;
  bool kickDue = false;  // in kicks->due; worker thread only

  base::Mutex mutex;
  std::vector<Report> reports;  // in order; an empty one stands for the bytes in `pending`
  Data pending;                 // handed over, not yet reported
  bool drainQueued = false;     // a task on the queue will take `reports`
  bool bodyEnded = false;       // no byte is handed over after `pending`

  void post(Report report, const std::shared_ptr<Delivery>& self) {
    {
      base::MutexLock lock(mutex);
      reports.push_back(std::move(report));
      if (std::exchange(drainQueued, true)) return;
    }
    kicks->add(self);
  }

  // A full piece of a large body goes at once: the receiver works on it while the worker reads
  // the next, and later bytes are not appended to it.
  // `last`: no byte follows these. Said under the same lock as the bytes join, so the drain that
  // takes them knows it, however soon it runs.
  void handOver(Data bytes, bool last, const std::shared_ptr<Delivery>& self) {
    const bool fullPiece = bytes.size() >= kMinReportBytes;
    {
      base::MutexLock lock(mutex);
      if (last) bodyEnded = true;
      // Bytes join those not reported yet; their place among the reports is already taken, and
      // nothing but the end follows the body.
      if (pending.empty()) {
        pending = std::move(bytes);
        reports.emplace_back();
      } else {
        pending.insert(pending.end(), bytes.begin(), bytes.end());
      }
      if (std::exchange(drainQueued, true)) return;
    }
    if (fullPiece) {
      queue->async([self] { self->drain(); });
    } else {
      kicks->add(self);
    }
  }

  // Called once the transfer's last bytes were handed over.
  void endBody() {
    base::MutexLock lock(mutex);
    bodyEnded = true;
  }

  void drain() {
    std::vector<Report> batch;
    Data bytes;
    bool last;
    {
      base::MutexLock lock(mutex);
      batch.swap(reports);
      bytes.swap(pending);
      drainQueued = false;
      last = bodyEnded;
    }
    for (auto& report : batch) {
      // A report may cancel the task: nothing after it is heard.
      if (task->isCancelled()) return;
      if (report) {
        report(*task, *delegate);
      } else if (!bytes.empty()) {
        task->setReportingLastBytes(last);
        delegate->didReceiveData(*task, bytes);
        task->setReportingLastBytes(false);
      }
    }
  }
};

void Kicks::add(const std::shared_ptr<Delivery>& delivery) {
  if (std::exchange(delivery->kickDue, true)) return;
  due.push_back(delivery);
}

// The worker's last reference goes to the queue with a task (a drain finds nothing left, or
// what came since): dropped here it could be the last one.
void Kicks::handBack(std::shared_ptr<Delivery> delivery) {
  if (std::exchange(delivery->kickDue, true)) return;
  due.push_back(std::move(delivery));
}

void Kicks::post() {
  for (auto& delivery : due) {
    delivery->kickDue = false;
    auto queue = delivery->queue;
    queue->async([delivery = std::move(delivery)] { delivery->drain(); });
  }
  due.clear();
}

// One transfer on the worker thread, across its redirect hops.
struct Transfer {
  std::shared_ptr<Delivery> delivery;
  // Held while the transfer waits for its answer or bytes keep coming; let go once a server that
  // has answered falls quiet, so a stalled stream does not keep the app from settling.
  std::optional<dispatch::OutsideWork> busy{std::in_place};
  std::chrono::steady_clock::time_point lastMoved = std::chrono::steady_clock::now();
  URLRequest request;
  std::optional<Url> url;  // the current hop's
  std::string firstHost;   // credentials and host-bound fields stay with it
  int redirects = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  HTTPHeaderBlock block;
  bool discardBody = false;  // the current response is a redirect being followed
  bool responseReported = false;
  std::int64_t declaredBody = -1;  // the final response's body length when it says it, else -1
  std::optional<Error> failure;    // found by a callback; ends the transfer

  Data held;
  std::chrono::steady_clock::time_point heldSince;
  std::uint64_t reported = 0;
  Clock::Duration lastActivity{};
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }

  Clock::Duration deadline() const {
    auto timeout = std::chrono::duration_cast<Clock::Duration>(request.timeoutInterval);
    if (timeout <= Clock::Duration::zero()) return Clock::forever();
    if (timeout >= Clock::forever() - lastActivity) return Clock::forever();
    return lastActivity + timeout;
  }
  bool sameHostAsFirst() const { return url && lowerHost(*url) == firstHost; }

  // When bytes held back go out even though they are fewer than a full piece.
  std::chrono::steady_clock::time_point flushDue() const {
    const auto hold = kHoldAtLeast + kHoldPerMegabyte * static_cast<long>(reported >> 20);
    return heldSince + std::min<std::chrono::steady_clock::duration>(hold, kHoldAtMost);
  }

  void noteMoved() {
    lastMoved = std::chrono::steady_clock::now();
    if (!busy) busy.emplace();
  }
  void letGoWhenQuiet() {
    if (busy && responseReported && std::chrono::steady_clock::now() - lastMoved >= kQuietAfter) {
      busy.reset();
    }
  }
};

HTTPURLResponse responseOf(const Transfer& transfer) {
  HTTPURLResponse response;
  response.url = transfer.url ? transfer.url->absoluteString() : transfer.request.url;
  response.statusCode = transfer.block.statusCode();
  response.httpVersion = transfer.block.httpVersion();
  response.headerFields = transfer.block.headerFields();
  return response;
}

Error errorOfCurl(CURLcode code, Transfer& transfer) {
  const std::string url = transfer.url ? transfer.url->absoluteString() : transfer.request.url;
  const std::string detail =
      transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(code);
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return urlError(kURLErrorBadURL, "unsupported URL", url);
    case CURLE_UNSUPPORTED_PROTOCOL:
      return urlError(kURLErrorUnsupportedURL, "unsupported URL", url);
    case CURLE_OPERATION_TIMEDOUT:
      return urlError(kURLErrorTimedOut, "The request timed out.", url);
    case CURLE_COULDNT_RESOLVE_HOST:
      return urlError(kURLErrorCannotFindHost,
                      "A server with the specified hostname could not be found.", url);
    case CURLE_COULDNT_CONNECT:
      return urlError(kURLErrorCannotConnectToHost, "Could not connect to the server.", url);
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = 0;
      curl_easy_getinfo(transfer.easy, CURLINFO_SSL_VERIFYRESULT, &verify);
      // OpenSSL's X509_V_ERR_CERT_NOT_YET_VALID (9) and X509_V_ERR_CERT_HAS_EXPIRED (10).
      if (verify == 10) {
        return urlError(kURLErrorServerCertificateHasBadDate,
                        "The certificate for this server has expired.", url);
      }
      if (verify == 9) {
        return urlError(kURLErrorServerCertificateNotYetValid,
                        "The certificate for this server is not yet valid.", url);
      }
      return urlError(kURLErrorServerCertificateUntrusted,
                      "The certificate for this server is invalid: " + detail, url);
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return urlError(kURLErrorSecureConnectionFailed,
                      "A TLS error caused the secure connection to fail.", url);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return urlError(kURLErrorNetworkConnectionLost, "The network connection was lost.", url);
    case CURLE_BAD_CONTENT_ENCODING:
      return urlError(kURLErrorCannotDecodeContentData, "cannot decode raw data", url);
    case CURLE_WEIRD_SERVER_REPLY:
      return urlError(kURLErrorBadServerResponse, "The server's answer is not HTTP.", url);
    default:
      return urlError(kURLErrorUnknown, detail, url);
  }
}

}  // namespace

struct URLSession::Engine {
  base::Mutex mutex;
  std::condition_variable cv;
  std::deque<std::unique_ptr<Transfer>> incoming;
  std::thread worker;
  bool running = false;
  bool stopping = false;
  // Bumped by a reset: the worker drops every transfer and its connections.
  std::uint64_t generation = 0;
  std::uint64_t droppedGeneration = 0;
  std::atomic<std::uint64_t> nextIdentifier{1};
  std::string caBundle;   // system authorities plus the trusted certificates; empty: system only
  bool sleeping = false;  // the worker waits on `cv` (no transfer), not in curl's poll
  // The main thread runs curl's loop in its idle wait while the worker rests: a page waiting for
  // a small answer then sleeps once, in curl's poll, instead of the worker waking for the request
  // and waking the main thread for the answer.
  bool mainDriving = false;
  // Transfers started on the main thread wait in `incoming` for its idle wait.
  bool leftForMain = false;

  // State of the thread driving curl's loop: the worker, or the main thread in its idle wait.
  CURLM* multi = nullptr;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
  // Handles of ended transfers, reset and taken by the next ones.
  std::vector<CURL*> idleEasy;
  Kicks kicks;
  // Ended in this turn: they stop keeping the app busy only once their reports are posted, so the
  // receiver is not woken by the one and then again by the other.
  std::vector<std::unique_ptr<Transfer>> ended;

  void wake() {
    base::MutexLock lock(mutex);
    if (multi && (!sleeping || mainDriving)) curl_multi_wakeup(multi);
    cv.notify_all();
  }

  // Ends the worker and waits for it; once only.
  void stopWorker() {
    {
      base::MutexLock lock(mutex);
      if (!running || stopping) return;
      stopping = true;
      if (multi && !sleeping) curl_multi_wakeup(multi);
      cv.notify_all();
    }
    worker.join();
  }

  void ensureWorker() {
    // Called with `mutex` held.
    if (running) return;
    running = true;
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    worker = std::thread([this] { run(); });
  }

  void run();
  void rest(base::UniqueMutexLock& lock);
  // One turn of curl's loop with the transfers that arrived: how long its poll may wait, or
  // nothing when no transfer is left. Run by whichever thread drives the loop.
  std::optional<long> turn(std::deque<std::unique_ptr<Transfer>>& arrived);
  bool driveOnMain(std::chrono::steady_clock::time_point deadline,
                   const std::function<bool()>& woken);
  void wakeMain() {
    base::MutexLock lock(mutex);
    if (multi && mainDriving) curl_multi_wakeup(multi);
  }
  void admit(std::unique_ptr<Transfer> transfer);
  bool configure(Transfer& transfer);
  void finishHop(Transfer& transfer, CURLcode code);
  void end(CURL* easy, std::optional<Error> error);
  // `atEnd`: the transfer is over. A body of declared length knows its end by its size, before
  // curl reports the transfer done.
  static void flush(Transfer& transfer, bool atEnd = false);
  void dropAll();
  void release(std::unique_ptr<Transfer> transfer);
  void cleanupIdleEasy();
  void endTurn();

  static std::size_t onHeader(char* bytes, std::size_t size, std::size_t count, void* user);
  static std::size_t onBody(char* bytes, std::size_t size, std::size_t count, void* user);
  static int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);
};

void URLSession::Engine::release(std::unique_ptr<Transfer> transfer) {
  if (transfer->easy) {
    curl_multi_remove_handle(multi, transfer->easy);
    if (idleEasy.size() < kMaxIdleEasy) {
      curl_easy_reset(transfer->easy);
      idleEasy.push_back(std::exchange(transfer->easy, nullptr));
    }
  }
  // The last references to the delegate go on its own queue.
  if (transfer->delivery) kicks.handBack(std::move(transfer->delivery));
  ended.push_back(std::move(transfer));
}

void URLSession::Engine::endTurn() {
  kicks.post();
  ended.clear();
}

void URLSession::Engine::dropAll() {
  for (auto& [easy, transfer] : active) {
    transfer->delivery->task->cancel();
    release(std::move(transfer));
  }
  active.clear();
  cleanupIdleEasy();
  // Connections to servers of an earlier run are not reused.
  curl_multi_cleanup(multi);
  multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
}

void URLSession::Engine::run() {
  for (;;) {
    std::deque<std::unique_ptr<Transfer>> arrived;
    {
      base::UniqueMutexLock lock(mutex);
      rest(lock);
      if (stopping) break;
      if (droppedGeneration != generation) {
        arrived.swap(incoming);
        lock.unlock();
        for (auto& transfer : arrived) {
          transfer->delivery->task->cancel();
          kicks.handBack(std::move(transfer->delivery));
        }
        arrived.clear();
        dropAll();
        endTurn();
        lock.lock();
        droppedGeneration = generation;
        cv.notify_all();
        continue;
      }
      arrived.swap(incoming);
      leftForMain = false;
    }
    if (auto waitMillis = turn(arrived)) {
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(*waitMillis), nullptr);
    }
  }
  // Stopping: everything goes without reports.
  for (auto& [easy, transfer] : active) {
    transfer->delivery->task->cancel();
    release(std::move(transfer));
  }
  active.clear();
  endTurn();
  cleanupIdleEasy();
  curl_multi_cleanup(multi);
  multi = nullptr;
}

void URLSession::Engine::rest(base::UniqueMutexLock& lock) {
  // While the main thread drives the loop, the worker keeps out of it.
  auto idle = [&] {
    return mainDriving || (active.empty() && (incoming.empty() || leftForMain) && !stopping &&
                           droppedGeneration == generation);
  };
  if (!idle()) return;
  sleeping = true;
  // Transfers left for the main thread are not told of (that would wake this thread): it looks
  // for them now and then, more seldom the longer it rests, and takes those the main thread did
  // not come for.
  auto look = kMainTakesOver;
  while (idle()) {
    if (lock.waitFor(cv, look) == std::cv_status::timeout) {
      if (!mainDriving && leftForMain && !incoming.empty()) {
        leftForMain = false;
      } else {
        look = std::min(look * 2, kLongestRestLook);
      }
    }
  }
  sleeping = false;
}

bool URLSession::Engine::driveOnMain(std::chrono::steady_clock::time_point deadline,
                                     const std::function<bool()>& woken) {
  std::deque<std::unique_ptr<Transfer>> arrived;
  {
    base::MutexLock lock(mutex);
    // Only a resting worker hands its loop over, and only for transfers left for this wait.
    if (!running || !sleeping || mainDriving || stopping || droppedGeneration != generation ||
        !leftForMain || incoming.empty()) {
      return false;
    }
    mainDriving = true;
    leftForMain = false;
    arrived.swap(incoming);
  }
  for (;;) {
    auto waitMillis = turn(arrived);
    if (!waitMillis || woken()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    const long untilDeadline = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min(*waitMillis, untilDeadline)),
                    nullptr);
    base::MutexLock lock(mutex);
    if (stopping || droppedGeneration != generation) break;
    arrived.swap(incoming);
    leftForMain = false;
  }
  base::MutexLock lock(mutex);
  mainDriving = false;
  // What is still running, or arrived, goes on on the worker.
  if (!active.empty() || !incoming.empty() || stopping || droppedGeneration != generation) {
    cv.notify_all();
  }
  return true;
}

std::optional<long> URLSession::Engine::turn(std::deque<std::unique_ptr<Transfer>>& arrived) {
  for (auto& transfer : arrived) admit(std::move(transfer));
  arrived.clear();

  // Cancelled transfers go first: their connections close now.
  for (auto it = active.begin(); it != active.end();) {
    if (it->second->delivery->task->isCancelled()) {
      auto transfer = std::move(it->second);
      it = active.erase(it);
      release(std::move(transfer));
    } else {
      ++it;
    }
  }

  int running = 0;
  curl_multi_perform(multi, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    auto it = active.find(message->easy_handle);
    if (it == active.end()) continue;
    finishHop(*it->second, message->data.result);
  }

  // Bytes held long enough go out; idle transfers time out.
  const Clock::Duration now = Clock::now();
  Clock::Duration nearest = Clock::forever();
  const auto wallNow = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> nearestFlush;
  std::vector<CURL*> timedOut;
  for (auto& [easy, transfer] : active) {
    if (!transfer->held.empty()) {
      const auto due = transfer->flushDue();
      if (due <= wallNow) {
        flush(*transfer);
      } else {
        nearestFlush = nearestFlush ? std::min(*nearestFlush, due) : due;
      }
    }
    transfer->letGoWhenQuiet();
    const Clock::Duration deadline = transfer->deadline();
    if (deadline <= now) {
      timedOut.push_back(easy);
    } else {
      nearest = std::min(nearest, deadline);
    }
  }
  for (CURL* easy : timedOut) {
    auto& transfer = *active[easy];
    end(easy, urlError(kURLErrorTimedOut, "The request timed out.",
                       transfer.url ? transfer.url->absoluteString() : transfer.request.url));
  }
  endTurn();
  if (active.empty()) return std::nullopt;

  long waitMillis = -1;
  curl_multi_timeout(multi, &waitMillis);
  if (waitMillis < 0 || waitMillis > kMaxPollMillis) waitMillis = kMaxPollMillis;
  if (nearestFlush) {
    const auto untilFlush =
        std::chrono::ceil<std::chrono::milliseconds>(*nearestFlush - wallNow).count();
    waitMillis = std::clamp<long>(untilFlush, 0, waitMillis);
  }
  // On the manual clock time moves only when a test says so, and that wakes this thread.
  if (!Clock::isManual() && nearest != Clock::forever()) {
    auto untilDeadline =
        std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
    waitMillis = std::clamp<long>(untilDeadline, 0, waitMillis);
  }
  return waitMillis;
}

void URLSession::Engine::cleanupIdleEasy() {
  for (CURL* easy : idleEasy) curl_easy_cleanup(easy);
  idleEasy.clear();
}

void URLSession::Engine::admit(std::unique_ptr<Transfer> transfer) {
  if (transfer->delivery->task->isCancelled()) {
    release(std::move(transfer));
    return;
  }
  transfer->lastActivity = Clock::now();
  auto url = Url::urlWithString(transfer->request.url);
  if (url && !isWebScheme(*url)) {
    auto error = urlError(kURLErrorUnsupportedURL, "unsupported URL", transfer->request.url);
    transfer->delivery->post(
        [error](URLSessionTask& t, URLSessionDelegate& d) { d.didFail(t, error); },
        transfer->delivery);
    release(std::move(transfer));
    return;
  }
  if (!url || !url->host() || url->host()->empty()) {
    auto error = urlError(kURLErrorBadURL, "unsupported URL", transfer->request.url);
    transfer->delivery->post(
        [error](URLSessionTask& t, URLSessionDelegate& d) { d.didFail(t, error); },
        transfer->delivery);
    release(std::move(transfer));
    return;
  }
  transfer->url = url;
  transfer->firstHost = lowerHost(*url);
  if (idleEasy.empty()) {
    transfer->easy = curl_easy_init();
  } else {
    transfer->easy = idleEasy.back();
    idleEasy.pop_back();
  }
  if (!transfer->easy || !configure(*transfer)) {
    auto error = transfer->failure.value_or(
        urlError(kURLErrorUnknown, "The request could not be made.", transfer->request.url));
    transfer->delivery->post(
        [error](URLSessionTask& t, URLSessionDelegate& d) { d.didFail(t, error); },
        transfer->delivery);
    release(std::move(transfer));
    return;
  }
  CURL* easy = transfer->easy;
  active.emplace(easy, std::move(transfer));
  curl_multi_add_handle(multi, easy);
}

bool URLSession::Engine::configure(Transfer& transfer) {
  CURL* easy = transfer.easy;
  curl_easy_reset(easy);
  if (transfer.headers) {
    curl_slist_free_all(transfer.headers);
    transfer.headers = nullptr;
  }
  transfer.errorBuffer[0] = 0;
  transfer.block = HTTPHeaderBlock();
  transfer.discardBody = false;
  const URLRequest& request = transfer.request;
  const Url& url = *transfer.url;
  const bool sameHost = transfer.sameHostAsFirst();

  curl_easy_setopt(easy, CURLOPT_URL, url.absoluteString().c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Waiting to share a connection only pays where it can be multiplexed (HTTP/2 over TLS);
  // plain HTTP/1.1 requests would queue behind each other.
  curl_easy_setopt(easy, CURLOPT_PIPEWAIT,
                   asciiEqualsIgnoringCase(url.scheme(), "https") ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Engine::onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  {
    base::MutexLock lock(mutex);
    if (!caBundle.empty()) {
      curl_blob blob{caBundle.data(), caBundle.size(), CURL_BLOB_COPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
  }

  const std::string& method = request.httpMethod;
  // The method goes into the request line as it stands: only a token can stand there (no blank,
  // line break or NUL that would end it early or start another field).
  if (!HTTPHeaderBlock::isValidFieldName(method)) {
    transfer.failure = urlError(kURLErrorBadURL, "The method cannot be sent.", request.url);
    return false;
  }
  const bool sendsBody = request.httpBody && method != "GET" && method != "HEAD";
  if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    if (sendsBody || method == "POST") {
      static const std::string kEmpty;
      const std::string& body = sendsBody ? *request.httpBody : kEmpty;
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    }
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // The jar's cookies for this hop, then a caller's own Cookie field.
  std::string cookie;
  for (const auto& stored : HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(url)) {
    if (!cookie.empty()) cookie += "; ";
    cookie += stored.name + "=" + stored.value;
  }
  bool sawContentType = false;
  transfer.headers = curl_slist_append(transfer.headers, "Expect:");
  for (const auto& [name, value] : request.headerFields) {
    if (!HTTPHeaderBlock::isValidFieldName(name) || !HTTPHeaderBlock::isValidFieldValue(name) ||
        !HTTPHeaderBlock::isValidFieldValue(value)) {
      transfer.failure = urlError(kURLErrorBadURL,
                                  "The header field \"" + name + "\" cannot be sent.", request.url);
      return false;
    }
    if (isClientOwnedField(name)) continue;
    if (isHostBoundField(name) && !sameHost) continue;
    if (asciiEqualsIgnoringCase(name, "Cookie")) {
      if (!value.empty()) cookie += (cookie.empty() ? "" : "; ") + value;
      continue;
    }
    if (asciiEqualsIgnoringCase(name, "Accept-Encoding")) {
      // curl sends it and decodes what comes back in the encodings it knows.
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, value.c_str());
      continue;
    }
    if (asciiEqualsIgnoringCase(name, "Content-Type")) sawContentType = true;
    // "Name;" is curl's way to send a field with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    transfer.headers = curl_slist_append(transfer.headers, line.c_str());
  }
  if (!cookie.empty()) {
    transfer.headers = curl_slist_append(transfer.headers, ("Cookie: " + cookie).c_str());
  }
  if (sendsBody && !sawContentType) {
    // Without one curl would label the body as a form.
    transfer.headers = curl_slist_append(transfer.headers, "Content-Type:");
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);

  if (sameHost && (request.user || request.password)) {
    const std::string user = request.user.value_or("");
    const std::string password = request.password.value_or("");
    // curl takes C strings: credentials cut at a NUL would be others than the caller's.
    if (user.find('\0') != std::string::npos || password.find('\0') != std::string::npos) {
      transfer.failure = urlError(kURLErrorUserAuthenticationRequired,
                                  "The credentials cannot be sent.", request.url);
      return false;
    }
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  }
  return true;
}

std::size_t URLSession::Engine::onHeader(char* bytes, std::size_t size, std::size_t count,
                                         void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.lastActivity = Clock::now();
  std::string_view line(bytes, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  transfer.block.addLine(line);
  if (!line.empty() || !transfer.block.isComplete()) return length;

  // The end of one response head. Interim answers (1xx) are followed by the real one.
  const int status = transfer.block.statusCode();
  if (status >= 100 && status < 200) return length;
  if (!transfer.block.setCookieValues().empty() && transfer.url) {
    std::vector<HTTPCookie> cookies;
    for (const auto& value : transfer.block.setCookieValues()) {
      auto some = HTTPCookie::cookiesWithSetCookieHeader(value, *transfer.url);
      cookies.insert(cookies.end(), some.begin(), some.end());
    }
    HTTPCookieStorage::sharedHTTPCookieStorage().setCookies(cookies, *transfer.url, std::nullopt);
  }
  // The body of a redirect that will be followed is nobody's.
  HTTPURLResponse head;
  head.headerFields = transfer.block.headerFields();
  transfer.discardBody = isRedirectStatus(status) && head.valueForHTTPHeaderField("Location");
  return length;
}

std::size_t URLSession::Engine::onBody(char* bytes, std::size_t size, std::size_t count,
                                       void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.lastActivity = Clock::now();
  transfer.noteMoved();
  if (transfer.discardBody || transfer.delivery->task->isCancelled()) return length;
  if (!transfer.responseReported) {
    transfer.responseReported = true;
    auto response = responseOf(transfer);
    transfer.declaredBody = response.expectedContentLength();
    transfer.delivery->post(
        [response](URLSessionTask& t, URLSessionDelegate& d) { d.didReceiveResponse(t, response); },
        transfer.delivery);
  }
  if (transfer.held.empty()) {
    transfer.heldSince = std::chrono::steady_clock::now();
    // A piece grows to this size before it goes: one allocation for it. A body of declared length
    // needs no more than what is left of it: a small answer does not take a fresh block of pages.
    std::uint64_t room = std::max<std::uint64_t>(kMinReportBytes, transfer.reported) + length;
    curl_off_t declared = -1;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) ==
            CURLE_OK &&
        declared >= 0 && static_cast<std::uint64_t>(declared) >= transfer.reported + length) {
      room =
          std::min<std::uint64_t>(room, static_cast<std::uint64_t>(declared) - transfer.reported);
    }
    transfer.held.reserve(room);
    adviseHugePages(transfer.held.data(), transfer.held.capacity());
  }
  // As bytes, so the vector copies them in one go rather than one by one.
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
  transfer.held.insert(transfer.held.end(), first, first + length);
  if (transfer.held.size() >= std::max<std::uint64_t>(kMinReportBytes, transfer.reported)) {
    flush(transfer);
  }
  return length;
}

int URLSession::Engine::onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t,
                                   curl_off_t ulnow) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (dlnow != transfer.lastDown || ulnow != transfer.lastUp) {
    transfer.lastDown = dlnow;
    transfer.lastUp = ulnow;
    transfer.lastActivity = Clock::now();
    transfer.noteMoved();
  }
  return 0;
}

void URLSession::Engine::flush(Transfer& transfer, bool atEnd) {
  // Static: reached from curl's callbacks too.
  if (transfer.held.empty()) return;
  transfer.reported += transfer.held.size();
  const bool last =
      atEnd || (transfer.declaredBody >= 0 &&
                transfer.reported == static_cast<std::uint64_t>(transfer.declaredBody));
  Data bytes;
  bytes.swap(transfer.held);
  transfer.delivery->handOver(std::move(bytes), last, transfer.delivery);
}

void URLSession::Engine::finishHop(Transfer& transfer, CURLcode code) {
  CURL* easy = transfer.easy;
  if (transfer.failure) return end(easy, transfer.failure);
  if (code != CURLE_OK) return end(easy, errorOfCurl(code, transfer));
  const int status = transfer.block.statusCode();
  HTTPURLResponse head = responseOf(transfer);
  auto location = head.valueForHTTPHeaderField("Location");
  if (!isRedirectStatus(status) || !location) {
    if (!transfer.responseReported) {
      transfer.responseReported = true;
      transfer.delivery->post(
          [head](URLSessionTask& t, URLSessionDelegate& d) { d.didReceiveResponse(t, head); },
          transfer.delivery);
    }
    return end(easy, std::nullopt);
  }

  const std::string from = transfer.url->absoluteString();
  if (++transfer.redirects > kMaxRedirects) {
    return end(easy, urlError(kURLErrorHTTPTooManyRedirects, "too many HTTP redirects", from));
  }
  auto next = Url::urlWithString(*location, *transfer.url);
  if (!next) {
    // A Location with characters a URL may not hold: curl's resolution escapes them.
    char* resolved = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &resolved);
    if (resolved) next = Url::urlWithString(resolved);
  }
  if (!next) return end(easy, urlError(kURLErrorBadServerResponse, "bad redirect", from));
  if (!isWebScheme(*next) || !next->host() || next->host()->empty()) {
    return end(easy, urlError(kURLErrorUnsupportedURL, "unsupported URL", next->absoluteString()));
  }
  URLRequest& request = transfer.request;
  const bool toGet = (status == 303 && request.httpMethod != "HEAD") ||
                     ((status == 301 || status == 302) && request.httpMethod == "POST");
  if (toGet) {
    request.httpMethod = "GET";
    request.httpBody.reset();
    std::erase_if(request.headerFields, [](const auto& field) {
      return asciiEqualsIgnoringCase(field.first, "Content-Type");
    });
  }
  curl_multi_remove_handle(multi, easy);
  transfer.url = next;
  transfer.lastActivity = Clock::now();
  if (!configure(transfer)) {
    curl_multi_add_handle(multi, easy);
    return end(easy, transfer.failure);
  }
  curl_multi_add_handle(multi, easy);
}

void URLSession::Engine::end(CURL* easy, std::optional<Error> error) {
  auto it = active.find(easy);
  if (it == active.end()) return;
  auto transfer = std::move(it->second);
  active.erase(it);
  flush(*transfer, true);
  transfer->delivery->endBody();
  if (error) {
    transfer->delivery->post(
        [error = *error](URLSessionTask& t, URLSessionDelegate& d) { d.didFail(t, error); },
        transfer->delivery);
  } else {
    transfer->delivery->post([](URLSessionTask& t, URLSessionDelegate& d) { d.didFinish(t); },
                             transfer->delivery);
  }
  release(std::move(transfer));
}

URLSession& URLSession::shared() {
  // Never destroyed: the worker is stopped at exit and may be reached until then.
  static URLSession& session = *new URLSession;
  return session;
}

URLSession::URLSession() : engine_(new Engine) {
  // libcurl itself is opened, and set up, by the first transfer (platform/medialibs).
  initCryptoLibrary();
  Engine* engine = engine_;
  base::ProcessState::addResetHook("ns::URLSession", [engine] {
    base::UniqueMutexLock lock(engine->mutex);
    engine->caBundle.clear();
    if (!engine->running) return;
    ++engine->generation;
    if (engine->multi && !engine->sleeping) curl_multi_wakeup(engine->multi);
    engine->cv.notify_all();
    lock.waitFor(engine->cv, std::chrono::seconds(5),
                 [&] { return engine->droppedGeneration == engine->generation; });
  });
  // A test moving the manual clock may have made a transfer idle for too long.
  Clock::addChangeHook("ns::URLSession", [engine] { engine->wake(); });
  dispatch::setIdleWork(
      {[](std::chrono::steady_clock::time_point deadline, const std::function<bool()>& woken) {
         return URLSession::shared().engine_->driveOnMain(deadline, woken);
       },
       [] { URLSession::shared().engine_->wakeMain(); }});
  // The worker stops when the process ends, before anything it reaches is destroyed; the exit
  // handler is for a process that exits without ending first.
  base::ProcessState::addEndHook("ns::URLSession", [engine](auto) {
    engine->stopWorker();
    return true;
  });
  std::atexit([] { URLSession::shared().engine_->stopWorker(); });
}

URLSession::URLSession(Engine* engine) : engine_(engine) {}

URLSession::~URLSession() = default;

std::shared_ptr<URLSessionTask> URLSession::startTask(
    URLRequest request, std::shared_ptr<URLSessionDelegate> delegate,
    std::shared_ptr<dispatch::Queue> delegateQueue) {
  Engine* engine = engine_;
  auto task = std::make_shared<URLSessionTask>(engine->nextIdentifier++, request.url,
                                               [engine] { engine->wake(); });
  auto transfer = std::make_unique<Transfer>();
  transfer->delivery = std::make_shared<Delivery>();
  transfer->delivery->kicks = &engine->kicks;
  transfer->delivery->task = task;
  transfer->delivery->delegate = std::move(delegate);
  transfer->delivery->queue = std::move(delegateQueue);
  transfer->request = std::move(request);
  {
    base::MutexLock lock(engine->mutex);
    engine->ensureWorker();
    engine->incoming.push_back(std::move(transfer));
    if (engine->sleeping && !engine->mainDriving && dispatch::turnsToIdleWork()) {
      // The main thread is about to wait for it: it starts the transfer in that wait.
      engine->leftForMain = true;
      return task;
    }
    if (engine->multi && !engine->sleeping) curl_multi_wakeup(engine->multi);
  }
  // Told after the lock is let go, so the worker does not wake only to wait for it.
  engine->cv.notify_all();
  return task;
}

std::vector<std::string> URLSession::setTrustedCertificates(
    const std::vector<std::string>& pemPaths) {
  std::vector<std::string> unreadable;
  std::string extra;
  for (const auto& path : pemPaths) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || text.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      unreadable.push_back(path);
      continue;
    }
    extra += text.str();
    extra += "\n";
  }
  std::string bundle;
  if (!extra.empty()) {
    // The system's authorities first: the blob replaces curl's default file.
    CURL* probe = curl_easy_init();
    char* systemFile = nullptr;
    if (probe) curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemFile);
    if (systemFile) {
      std::ifstream in(systemFile, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      bundle = text.str() + "\n";
    }
    if (probe) curl_easy_cleanup(probe);
    bundle += extra;
  }
  base::MutexLock lock(engine_->mutex);
  engine_->caBundle = std::move(bundle);
  return unreadable;
}

}  // namespace ns

namespace ns {

// Runs one data or download task of a session: starts the transfer on the shared worker, turns
// its reports into the session's delegate calls or the completion handler, and makes sure the
// task completes exactly once, cancelled or not. Reports arrive on the session's delegate queue;
// cancel() may come from any thread.
class URLSessionTask::Driver final : public URLSessionDelegate {
 public:
  enum class Kind { Data, Download };

  Driver(std::shared_ptr<URLSession> session, Kind kind, URLSession::DataCompletion completion)
      : session_(std::move(session)), kind_(kind), completion_(std::move(completion)) {}
  ~Driver() override { closeFile(true); }

  void resume(const std::shared_ptr<URLSessionTask>& task, std::shared_ptr<Driver> self) {
    {
      base::MutexLock lock(mutex_);
      if (done_ || inner_) return;
      task_ = task;  // a running task lives until it completes, as on the device
    }
    task->state_ = URLSessionTaskState::Running;
    auto inner = URLSession::shared().startTask(task->originalRequest(), std::move(self),
                                                session_->delegateQueue());
    base::MutexLock lock(mutex_);
    inner_ = std::move(inner);
    if (done_) inner_->cancel();
  }

  void cancel(URLSessionTask& task) {
    std::shared_ptr<URLSessionTask> running;
    std::shared_ptr<URLSessionTask> inner;
    {
      base::MutexLock lock(mutex_);
      if (done_) return;
      done_ = true;
      inner = inner_;
      running = task_ ? task_ : task.shared_from_this();
    }
    if (inner) inner->cancel();
    running->state_ = URLSessionTaskState::Canceling;
    auto error = urlError(kURLErrorCancelled, "cancelled", running->originalURL());
    session_->delegateQueue()->async([this, running, error] {
      closeFile(true);
      complete(*running, std::nullopt, std::nullopt, error);
    });
  }

  void didReceiveResponse(URLSessionTask&, const HTTPURLResponse& response) override {
    auto task = running();
    if (!task) return;
    {
      base::MutexLock lock(task->mutex_);
      task->response_ = response;
    }
    expected_ = response.expectedContentLength();
    if (expected_ < 0) expected_ = URLSessionDownloadDelegate::kURLSessionTransferSizeUnknown;
  }

  void didReceiveData(URLSessionTask&, const Data& data) override {
    auto task = running();
    if (!task) return;
    if (kind_ == Kind::Data) {
      body_.insert(body_.end(), data.begin(), data.end());
      return;
    }
    if (!openFile() || std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
      return failWriting(*task, kURLErrorCannotWriteToFile);
    }
    written_ += static_cast<std::int64_t>(data.size());
    if (auto delegate = downloadDelegate()) {
      delegate->URLSession_downloadTask_didWriteData(*session_, downloadTask(*task),
                                                     static_cast<std::int64_t>(data.size()),
                                                     written_, expected_);
    }
  }

  void didFinish(URLSessionTask&) override {
    auto task = claim();
    if (!task) return;
    if (kind_ == Kind::Data) {
      Data body = std::move(body_);
      return complete(*task, std::move(body), task->response(), std::nullopt);
    }
    if (!openFile() || std::fflush(file_) != 0) {
      closeFile(true);
      return complete(
          *task, std::nullopt, std::nullopt,
          urlError(kURLErrorCannotCreateFile, "cannot create file", task->originalURL()));
    }
    closeFile(false);
    if (auto delegate = downloadDelegate()) {
      delegate->URLSession_downloadTask_didFinishDownloadingToURL(*session_, downloadTask(*task),
                                                                  path_);
    }
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
    complete(*task, std::nullopt, std::nullopt, std::nullopt);
  }

  void didFail(URLSessionTask&, const Error& error) override {
    auto task = claim();
    if (!task) return;
    closeFile(true);
    complete(*task, std::nullopt, task->response(), error);
  }

 private:
  // The task while it has not completed.
  std::shared_ptr<URLSessionTask> running() {
    base::MutexLock lock(mutex_);
    return done_ ? nullptr : task_;
  }
  // The task, when this report is the one that completes it.
  std::shared_ptr<URLSessionTask> claim() {
    base::MutexLock lock(mutex_);
    if (done_) return nullptr;
    done_ = true;
    return task_;
  }

  std::shared_ptr<URLSessionDownloadDelegate> downloadDelegate() const {
    return std::dynamic_pointer_cast<URLSessionDownloadDelegate>(session_->delegate());
  }
  static URLSessionDownloadTask& downloadTask(URLSessionTask& task) {
    return static_cast<URLSessionDownloadTask&>(task);
  }

  bool openFile() {
    if (file_) return true;
    if (!path_.empty()) return false;
    // In the process's work session: a download cut short by a kill is reclaimed at the next
    // start.
    const auto session = WorkSession::current();
    const std::filesystem::path folder = session ? session->first : temporaryDirectory();
    std::string pattern = (folder / "CFNetworkDownload_XXXXXX.tmp").string();
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      ::close(fd);
      ::unlink(pattern.c_str());
      return false;
    }
    path_ = pattern;
    return true;
  }
  void closeFile(bool remove) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (remove && !path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
      path_.clear();
    }
  }

  void failWriting(URLSessionTask& task, long code) {
    auto claimed = claim();
    if (!claimed) return;
    std::shared_ptr<URLSessionTask> inner;
    {
      base::MutexLock lock(mutex_);
      inner = inner_;
    }
    if (inner) inner->cancel();
    closeFile(true);
    complete(task, std::nullopt, task.response(),
             urlError(code, "cannot write to file", task.originalURL()));
  }

  void complete(URLSessionTask& task, std::optional<Data> data,
                std::optional<HTTPURLResponse> response, std::optional<Error> error) {
    if (kind_ == Kind::Data) {
      auto completion = std::move(completion_);
      if (completion) std::move(completion)(std::move(data), std::move(response), std::move(error));
    } else if (auto delegate = session_->delegate()) {
      delegate->URLSession_task_didCompleteWithError(*session_, task, error);
    }
    task.state_ = URLSessionTaskState::Completed;
    base::MutexLock lock(mutex_);
    task_.reset();
  }

  const std::shared_ptr<URLSession> session_;
  const Kind kind_;
  URLSession::DataCompletion completion_;

  base::Mutex mutex_;
  bool done_ = false;
  std::shared_ptr<URLSessionTask> task_;
  std::shared_ptr<URLSessionTask> inner_;

  // Delegate-queue state.
  Data body_;
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  std::int64_t written_ = 0;
  std::int64_t expected_ = URLSessionDownloadDelegate::kURLSessionTransferSizeUnknown;
};

URLSessionTask::URLSessionTask(std::uint64_t identifier, URLRequest request,
                               std::shared_ptr<Driver> driver)
    : identifier_(identifier), request_(std::move(request)), driver_(std::move(driver)) {
  state_ = URLSessionTaskState::Suspended;
}

URLSessionTask::~URLSessionTask() = default;

void URLSessionTask::resume() {
  if (!driver_ || state_ != URLSessionTaskState::Suspended || cancelled_) return;
  driver_->resume(shared_from_this(), driver_);
}

void URLSessionTask::cancel() {
  if (cancelled_.exchange(true)) return;
  if (driver_) return driver_->cancel(*this);
  if (onCancel_) onCancel_();
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
  base::MutexLock lock(mutex_);
  return response_;
}

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(
    const URLSessionConfiguration& configuration, std::weak_ptr<URLSessionTaskDelegate> delegate,
    std::shared_ptr<dispatch::Queue> delegateQueue) {
  std::shared_ptr<URLSession> session(new URLSession(shared().engine_));
  session->configuration_ = configuration;
  session->delegate_ = std::move(delegate);
  session->delegateQueue_ = delegateQueue
                                ? std::move(delegateQueue)
                                : std::static_pointer_cast<dispatch::Queue>(
                                      dispatch::SerialQueue::create("ns.URLSession.delegateQueue"));
  return session;
}

URLRequest URLSession::requestFor(const Url& url) const {
  URLRequest request;
  request.url = url.absoluteString();
  request.timeoutInterval = configuration_.timeoutIntervalForRequest;
  return request;
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithURL(const Url& url) {
  return downloadTaskWithRequest(requestFor(url));
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithRequest(URLRequest request) {
  auto driver = std::make_shared<URLSessionTask::Driver>(
      shared_from_this(), URLSessionTask::Driver::Kind::Download, nullptr);
  return std::make_shared<URLSessionDownloadTask>(engine_->nextIdentifier++, std::move(request),
                                                  std::move(driver));
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithURL(const Url& url,
                                                                DataCompletion completionHandler) {
  return dataTaskWithRequest(requestFor(url), std::move(completionHandler));
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithRequest(
    URLRequest request, DataCompletion completionHandler) {
  auto driver = std::make_shared<URLSessionTask::Driver>(
      shared_from_this(), URLSessionTask::Driver::Kind::Data, std::move(completionHandler));
  return std::make_shared<URLSessionDataTask>(engine_->nextIdentifier++, std::move(request),
                                              std::move(driver));
}

}  // namespace ns
