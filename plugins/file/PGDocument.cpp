/*
 * Opens a picked document to hand back its bytes: loadFromContents keeps what the open reads, and
 * downloadWithDocumentURL answers those bytes from the open's completion handler.
 */
#include "plugins/file/PGDocument.h"

#include <memory>

#include "platform/foundation/FileManager.h"
#include "platform/uikit/Device.h"

bool PGDocument::iCloudEnable() {
  // From major version 11 on, the container is not asked for at all.
  if (ui::Device::currentDevice()->profile().majorSystemVersion() >= 11) return true;
  return ns::FileManager::URLForUbiquityContainerIdentifier(std::nullopt).has_value();
}

void PGDocument::downloadWithDocumentURL(const std::string& url,
                                         ns::OnceFunction<void(std::optional<ns::Data>)> callback) {
  auto document = std::make_shared<PGDocument>(url);
  document->openWithCompletionHandler(
      [document, callback = std::move(callback)](bool success) mutable {
        if (!success) {
          std::move(callback)(std::nullopt);
          return;
        }
        document->closeWithCompletionHandler(nullptr);
        std::move(callback)(document->data());
      });
}

bool PGDocument::loadFromContents(const std::optional<ns::Data>& contents, const std::string&,
                                  std::optional<ns::Error>&) {
  data_ = contents;
  return contents.has_value();
}
