#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace omvi::testing {

// A cpp-httplib web server on 127.0.0.1 for one test: plain, or TLS with a certificate and key
// from PEM files. Routes are set on server() before start(); the port is free and chosen by the
// system. Stopped and joined when destroyed: declare it after what its handlers use, so that a
// handler still running never reads a variable already gone.
class LoopbackServer {
 public:
  LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}
  LoopbackServer(const std::string& certificatePath, const std::string& keyPath)
      : server_(std::make_unique<httplib::SSLServer>(certificatePath.c_str(), keyPath.c_str())),
        scheme_("https") {}
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }

  // Binds and serves on a thread; early connections wait in the socket's backlog.
  void start() {
    // A kept-alive connection holds the server's stop for this long.
    server_->set_keep_alive_timeout(1);
    // A response's head and body leave in two writes: with Nagle's algorithm the body waits for
    // the client's delayed acknowledgement, some 40 ms an answer.
    server_->set_tcp_nodelay(true);
    // A client may be slow to answer the handshake (it reads its trusted authorities between its
    // first message and its next, seconds under a sanitizer on a busy machine): the server waits
    // for it rather than dropping the connection after its 5 s default.
    if (scheme_ == "https") server_->set_read_timeout(std::chrono::minutes(10));
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the server runs would be lost and leave the thread listening.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/path"; `host` replaces the address (another name of the same server).
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_ = "http";
  int port_ = 0;
  std::thread thread_;
};

}  // namespace omvi::testing
