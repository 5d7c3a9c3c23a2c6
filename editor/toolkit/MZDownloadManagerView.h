#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

namespace ns {
class Url;
}
namespace ui {
class View;
}
class MZDownloadInfo;

// The download manager's view category (`UIView(MZDownloadManager)`; the suffix keeps it apart
// from the class): a view downloads one URL at a time, and callbacks of a request it replaced
// are dropped. Main thread.
namespace MZDownloadManagerView {

using Progress = std::function<void(float progress, const ns::Url& url)>;
using Completed = std::function<void(std::shared_ptr<const ns::Data> data,
                                     const std::optional<ns::Error>& error, const ns::Url& url)>;

std::shared_ptr<MZDownloadInfo> mz_downloadInfo(const ui::View& view);
void setMz_downloadInfo(ui::View& view, const std::shared_ptr<MZDownloadInfo>& info);

void mz_downloadImageWithURL(ui::View& view, const ns::Url& url, Progress progress,
                             Completed completed);
void mz_downloadCancel(ui::View& view);
std::shared_ptr<const ns::Data> dataFromCacheWithURL(const ns::Url& url);

}  // namespace MZDownloadManagerView
