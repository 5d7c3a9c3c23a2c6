#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/uikit/Document.h"

// A document the user picked, opened to hand back its bytes. Any thread.
class PGDocument : public ui::Document {
 public:
  explicit PGDocument(std::string fileURL) : ui::Document(std::move(fileURL)) {}

  // Whether cloud documents can be picked: always from system 11 on; before, when the system
  // gives the default cloud container.
  static bool iCloudEnable();
  // Opens the document at `url`; `callback` receives its bytes, or nothing when it does not open.
  // Called once, on the document's queue.
  static void downloadWithDocumentURL(const std::string& url,
                                      ns::OnceFunction<void(std::optional<ns::Data>)> callback);

  // Bytes are taken; anything else (a folder) is refused.
  bool loadFromContents(const std::optional<ns::Data>& contents, const std::string& typeName,
                        std::optional<ns::Error>& error) override;

  const std::optional<ns::Data>& data() const { return data_; }

 private:
  std::optional<ns::Data> data_;
};
