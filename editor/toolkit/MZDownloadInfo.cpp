/*
 * Factory that wraps the URL in a new shared info object.
 */
#include "editor/toolkit/MZDownloadInfo.h"

std::shared_ptr<MZDownloadInfo> MZDownloadInfo::mz_downloadInfoWithURL(const ns::Url& url) {
  return std::make_shared<MZDownloadInfo>(url);
}
