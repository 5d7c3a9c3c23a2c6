#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "runtime/core/PGPlugin.h"

class PGMethod;
class PGXHRConnection;

// The "XMLHttpRequest" feature: the pages' native XMLHttpRequest. A page opens a request under an
// id of its own, sends it with a callback id, may override the response's MIME type or abort,
// and hears the request's events on that callback id (PGXHRConnection.h). The plug-in owns the
// connections by id until each finishes or fails. Main thread.
class PGXHR : public PGPlugin {
 public:
  static void registerClass();
  ~PGXHR() override;

  void open(const std::shared_ptr<PGMethod>& command);
  void send(const std::shared_ptr<PGMethod>& command);
  void abort(const std::shared_ptr<PGMethod>& command);
  void overrideMimeType(const std::shared_ptr<PGMethod>& command);

  // The connection of a request id, made when missing.
  std::shared_ptr<PGXHRConnection> getXHR(const std::string& uuid);
  // A connection is done: it leaves the table.
  void connectionEnd(const PGXHRConnection& connection);
  // Aborts every connection and empties the table.
  void stopXhr();

  std::size_t connectionCount() const { return _XHRConnections.size(); }

  // send: names its callback in argument 1; the other operations name none.
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;
  // The connections and their table belong to the main thread, where their answers come: called
  // from the page's script thread, every operation runs there.
  bool runsOnMainThread(const std::string&) const override { return true; }

 private:
  std::map<std::string, std::shared_ptr<PGXHRConnection>> _XHRConnections;
};
