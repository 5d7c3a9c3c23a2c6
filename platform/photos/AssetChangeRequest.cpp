/*
 * Builds change requests for new library items and commits them to the store. A change block sets
 * a per-thread list with setCollectingRequests, and each factory enlists its request there,
 * throwing when no list is set. A request collects resources; commit takes the first picture or
 * video, either checking that its file exists and decodes as that type or writing its data to a
 * temporary file in the store's folder, then hands the file to the store under the request's uuid
 * and returns the new record or an invalid-resource error.
 */
#include "platform/photos/AssetChangeRequest.h"
#include "platform/foundation/Json.h"

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/foundation/Url.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/LibraryStore.h"

namespace ph {
namespace {

namespace fs = std::filesystem;

// Per thread, so change blocks on different threads collect separately; null outside any block.
thread_local AssetChangeRequest::RequestList* t_collecting = nullptr;

ns::Error invalidResource(const std::string& why) {
  return ns::Error(
      kPhotosErrorDomain, kPhotosErrorInvalidResource,
      Json{{ns::kLocalizedDescriptionKey, "The operation couldn't be completed. (" + why + ")"}});
}

// Why the file cannot be a resource of `type`: a picture must decode, a video must have a video
// track, as the device's library refuses anything else. Nothing when it can. `name` is the name
// the item would keep (a file given by descriptor has none of its own).
std::optional<std::string> unfitResource(AssetResourceType type, const fs::path& file,
                                         const std::string& name) {
  if (type == AssetResourceType::Photo) {
    ns::Error error;
    auto source = cg::ImageSource::createWithFile(file, &error);
    // A file that cannot be opened or holds no images is refused before any decoding.
    if (!source || source->count() == 0) return "not a picture: " + name;
    // A reduced decode reads the whole picture, so damage anywhere shows.
    cg::ThumbnailOptions options;
    // The small size keeps the decode cheap while still reading the whole file.
    options.maxPixelSize = 256;
    if (!source->createThumbnailAtIndex(0, options, &error)) {
      return "the picture cannot be decoded: " + name;
    }
    return std::nullopt;
  }
  if (type == AssetResourceType::Video) {
    auto info = LibraryStore::probeMedia(file);
    if (!info || info->mediaType != AssetMediaType::Video) {
      return "not a video: " + name;
    }
  }
  // Resource types other than picture and video are not checked.
  return std::nullopt;
}

// The extension data of this kind is stored with.
std::string extensionFor(const ns::Data& data, const AssetResourceCreationOptions& options,
                         AssetResourceType type) {
  if (options.originalFilename) {
    std::string ext = fs::path(*options.originalFilename).extension().string();
    // The original name's extension wins, without its dot: "IMG_1.heic" gives "heic".
    if (!ext.empty()) return ext.substr(1);
  }
  // Otherwise the image format is sniffed from the bytes; formats not listed fall back to "JPG".
  if (auto source = cg::ImageSource::createWithData(std::span<const std::uint8_t>(data))) {
    switch (source->format()) {
      case cg::ImageFormat::PNG:
        return "PNG";
      case cg::ImageFormat::GIF:
        return "GIF";
      case cg::ImageFormat::HEIC:
      case cg::ImageFormat::HEIF:
        return "HEIC";
      case cg::ImageFormat::WebP:
        return "WEBP";
      default:
        return "JPG";
    }
  }
  // Data that is not an image is stored as "MOV" for a video and "JPG" otherwise.
  return type == AssetResourceType::Video ? "MOV" : "JPG";
}

}  // namespace

AssetChangeRequest::RequestList* AssetChangeRequest::collectingRequests() { return t_collecting; }

void AssetChangeRequest::setCollectingRequests(RequestList* list) { t_collecting = list; }

AssetChangeRequest::AssetChangeRequest()
    : uuid_(ns::Uuid::create().uuidString()),
      placeholder_(std::make_shared<ObjectPlaceholder>(uuid_ + "/L0/001")) {}

void AssetChangeRequest::enlist(const std::shared_ptr<AssetChangeRequest>& request) {
  if (!t_collecting) {
    throw std::logic_error("a photo-library change request can only be made inside a change block");
  }
  t_collecting->push_back(request);
}

std::shared_ptr<AssetChangeRequest> AssetChangeRequest::creationRequestForAssetFromImage(
    std::shared_ptr<ui::Image> image) {
  std::shared_ptr<AssetChangeRequest> request(new AssetChangeRequest);
  // Enlisted before any resource work, so outside a change block it throws without encoding the
  // image.
  enlist(request);
  Resource resource;
  resource.type = AssetResourceType::Photo;
  // JPEG at quality 0.9; a null image or failed encoding leaves empty data, which commit refuses
  // with "no data".
  if (image) resource.data = ui::ImageJPEGRepresentation(*image, 0.9).value_or(ns::Data{});
  if (!resource.data) resource.data = ns::Data{};
  resource.options.originalFilename = LibraryStore::shared().nextCameraFilename("JPG");
  request->addResource(std::move(resource));
  return request;
}

std::shared_ptr<AssetChangeRequest> AssetChangeRequest::creationRequestForAssetFromImageAtFileURL(
    const ns::Url& fileURL) {
  auto request = AssetCreationRequest::creationRequestForAsset();
  request->addResourceWithType(AssetResourceType::Photo, fileURL);
  return request;
}

std::shared_ptr<AssetChangeRequest> AssetChangeRequest::creationRequestForAssetFromVideoAtFileURL(
    const ns::Url& fileURL) {
  auto request = AssetCreationRequest::creationRequestForAsset();
  request->addResourceWithType(AssetResourceType::Video, fileURL);
  return request;
}

std::shared_ptr<AssetCreationRequest> AssetCreationRequest::creationRequestForAsset() {
  std::shared_ptr<AssetCreationRequest> request(new AssetCreationRequest);
  enlist(request);
  return request;
}

void AssetCreationRequest::addResourceWithType(AssetResourceType type, ns::Data data,
                                               const AssetResourceCreationOptions& options) {
  addResource({type, std::move(data), std::nullopt, options});
}

void AssetCreationRequest::addResourceWithType(AssetResourceType type, const ns::Url& fileURL,
                                               const AssetResourceCreationOptions& options) {
  Resource resource{type, std::nullopt, std::nullopt, options};
  // A URL that is not a file URL leaves both file and data empty, so commit fails with "no data".
  if (fileURL.isFileUrl()) resource.file = fs::path(fileURL.path());
  addResource(std::move(resource));
}

ns::Result<AssetRecord> AssetChangeRequest::commit() const {
  // The primary resource: the first picture or video.
  const Resource* primary = nullptr;
  // Only the first picture or video counts; other resources are not committed here.
  for (const auto& r : resources_) {
    if (r.type == AssetResourceType::Photo || r.type == AssetResourceType::Video) {
      primary = &r;
      break;
    }
  }
  if (!primary) return invalidResource("no picture or video");
  std::optional<double> date;
  if (creationDate_) date = creationDate_->timeIntervalSince1970();
  auto& store = LibraryStore::shared();
  if (primary->file) {
    std::error_code ec;
    // The error_code overload does not throw: a missing path or a directory is reported as no
    // file.
    if (!fs::is_regular_file(*primary->file, ec)) {
      return invalidResource("no file at " + primary->file->string());
    }
    const std::string name =
        primary->options.originalFilename.value_or(primary->file->filename().string());
    if (auto why = unfitResource(primary->type, *primary->file, name)) return invalidResource(*why);
    return store.addFile(*primary->file, primary->options.shouldMoveFile, name, date, uuid_,
                         hidden_);
  }
  // Absent and empty data are both refused, since an empty item could not be stored.
  if (!primary->data || primary->data->empty()) return invalidResource("no data");
  std::string ext = extensionFor(*primary->data, primary->options, primary->type);
  // Named after the request's uuid, so requests committed together do not share a temporary file.
  fs::path temp = store.folder() / "PhotoData" / (uuid_ + ".incoming." + ext);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(primary->data->data()),
              static_cast<std::streamsize>(primary->data->size()));
    out.close();
    // Checked after close so that a failed final flush is also caught.
    if (!out) {
      // Nothing half written stays in the library's folder.
      std::error_code ec;
      fs::remove(temp, ec);
      return invalidResource("cannot write the data");
    }
  }
  std::string name = primary->options.originalFilename.value_or(store.nextCameraFilename(ext));
  // Data without a date of its own is dated now.
  if (!date) {
    // Only when no creation date was set: content that carries no date of its own, or that cannot
    // be probed, is dated now.
    auto info = LibraryStore::probeMedia(temp);
    if (!info || !info->datedByContents) date = ns::Date::now().timeIntervalSince1970();
  }
  // Asks the store to move the temporary file; the removal afterwards clears it if it is still
  // there, ignoring any error.
  auto record = store.addFile(temp, true, name, date, uuid_, hidden_);
  std::error_code ec;
  fs::remove(temp, ec);
  return record;
}

}  // namespace ph
