// The benchmarks' web server on 127.0.0.1: "/small/<n>" answers a few bytes, "/big" answers
// OMVI_NET_BENCH_MB megabytes of text (100 by default), "/sticker/<n>" 200 KB of bytes. Prints
// its port, then serves until killed; connections are kept alive.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  const char* megabytes = std::getenv("OMVI_NET_BENCH_MB");
  const std::size_t size = static_cast<std::size_t>(megabytes ? std::atol(megabytes) : 100) << 20;
  std::string big(size, 'a');
  for (std::size_t i = 0; i < size; i += 64) big[i] = '\n';
  httplib::Server server;
  server.set_keep_alive_max_count(100000);
  server.set_keep_alive_timeout(30);
  // Headers and body go out in two writes: without this the second waits for a delayed ACK.
  server.set_tcp_nodelay(true);
  server.Get(R"(/small/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("item " + req.matches[1].str(), "text/plain");
  });
  std::string sticker(200 * 1024, '\0');
  for (std::size_t i = 0; i < sticker.size(); ++i) sticker[i] = static_cast<char>(i * 131 % 251);
  server.Get(R"(/sticker/(\d+))", [&sticker](const httplib::Request&, httplib::Response& res) {
    res.set_content(sticker, "image/png");
  });
  server.Get("/big", [&big](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(big.size(), "text/plain",
                             [&big](size_t offset, size_t length, httplib::DataSink& sink) {
                               sink.write(big.data() + offset, std::min<size_t>(length, 1 << 20));
                               return true;
                             });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::printf("%d\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
}
