/*
 * Opens a document off the calling thread: a global queue checks that the URL names an existing
 * local file or folder, reads a file's bytes, and hands them to loadFromContents. The result is
 * stored in open_ under mutex_, and the completion is then posted to the document's serial queue.
 * Closing runs entirely on that serial queue and reports whether the document was open. isOpen can
 * be read from any thread through the same mutex.
 */
#include "platform/uikit/Document.h"

#include <filesystem>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Url.h"

namespace ui {

Document::Document(std::string fileURL)
    : fileURL_(std::move(fileURL)), queue_(dispatch::SerialQueue::create("ui.Document")) {}

Document::~Document() = default;

bool Document::isOpen() const {
  base::MutexLock lock(mutex_);
  return open_;
}

void Document::openWithCompletionHandler(Completion completion) {
  // shared_from_this keeps the document alive until the background block ends, so the document
  // must be owned by a shared_ptr when this is called.
  auto self = shared_from_this();
  dispatch::globalQueue()->async([self, completion = std::move(completion)]() mutable {
    bool success = false;
    auto url = ns::Url::urlWithString(self->fileURL_);
    // A string that does not parse as a URL, or a URL that is not a file URL, skips loading and
    // leaves success false.
    if (url && url->isFileUrl()) {
      const std::filesystem::path path = url->path();
      bool isDirectory = false;
      if (ns::FileManager::fileExists(path, &isDirectory)) {
        std::optional<ns::Data> contents;
        bool readable = true;
        // A folder gets no bytes: contents stays empty and the type name passed is
        // "public.folder".
        if (!isDirectory) {
          auto bytes = ns::FileManager::readData(path);
          readable = bytes.ok();
          if (readable) contents = std::move(bytes).value();
        }
        std::optional<ns::Error> error;
        // The error filled in by loadFromContents is dropped here; only the boolean reaches the
        // completion.
        success = readable && self->loadFromContents(
                                  contents, isDirectory ? "public.folder" : "public.data", error);
      }
    }
    {
      base::MutexLock lock(self->mutex_);
      // Written on failure too, so a failed open clears the open state left by an earlier
      // successful open.
      self->open_ = success;
    }
    self->queue_->async([completion = std::move(completion), success]() mutable {
      if (completion) std::move(completion)(success);
    });
  });
}

void Document::closeWithCompletionHandler(Completion completion) {
  auto self = shared_from_this();
  // Closing twice reports true the first time and false the second, because open_ is cleared under
  // the lock before the completion runs.
  queue_->async([self, completion = std::move(completion)]() mutable {
    bool wasOpen;
    {
      base::MutexLock lock(self->mutex_);
      wasOpen = self->open_;
      self->open_ = false;
    }
    if (completion) std::move(completion)(wasOpen);
  });
}

bool Document::loadFromContents(const std::optional<ns::Data>&, const std::string&,
                                std::optional<ns::Error>&) {
  // The base class accepts any contents, so an open fails only when the path is missing or the
  // file cannot be read.
  return true;
}

}  // namespace ui
