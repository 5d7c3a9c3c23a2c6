#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OnceFunction.h"

namespace dispatch {
class SerialQueue;
}

namespace ui {

// A document at a file URL. Opening reads the file on a background queue and hands its bytes to
// loadFromContents (a folder, a package, hands nothing); a file that cannot be read, or contents
// loadFromContents refuses, make the open fail. Completions run on the document's own queue.
// Any thread.
class Document : public std::enable_shared_from_this<Document> {
 public:
  using Completion = ns::OnceFunction<void(bool success)>;

  explicit Document(std::string fileURL);
  virtual ~Document();

  const std::string& fileURL() const { return fileURL_; }

  void openWithCompletionHandler(Completion completion);
  void closeWithCompletionHandler(Completion completion);
  bool isOpen() const;

  // The document's contents as read: bytes, or nothing for a folder. `typeName` is the type
  // identifier of what was read. False (with an error) refuses them.
  virtual bool loadFromContents(const std::optional<ns::Data>& contents,
                                const std::string& typeName, std::optional<ns::Error>& error);

 private:
  const std::string fileURL_;
  std::shared_ptr<dispatch::SerialQueue> queue_;
  mutable base::Mutex mutex_;
  bool open_ GUARDED_BY(mutex_) = false;
};

}  // namespace ui
