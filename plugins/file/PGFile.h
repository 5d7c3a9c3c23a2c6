#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/graphics/Size.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/DocumentPickerViewController.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PageCallback.h"
#include "runtime/kit/H5CoreImageLoaderDelegate.h"

class PGMethod;

namespace ui {
class Image;
}

// The "File" feature: a small file system over four roots of the app's sandbox (its web
// resources, private documents, public documents and downloads). Pages resolve and convert paths,
// read metadata, list, create, copy, move and remove entries, read and write file contents, and
// ask for digests and for audio, video and image information. Every refusal or failure answers
// one code of the plug-in's error table (errorMsgWithCode).
//
// Access: reading (resolving, listing, sources of copies and moves) is allowed inside the four
// roots; writing strictly inside the private documents, public documents and downloads roots.
// Both are the runtime's sandbox policy (PTPathUtil). The other reads (contents, metadata,
// parents, media information) are refused outside the app's sandbox. Every path is resolved as
// the kernel walks it before it is checked, and the file calls are given that resolved path, so
// a link and a ".." after it are checked where they lead; a refusal because the path leads out
// of the sandbox says so in its text.
// Refusals are answered before anything about the path's existence is.
//
// Operations run and answer on the thread the runtime calls them on, except: getMetadata counts
// on a global queue and answers on the main queue; contents (readAsText, readAsDataURL,
// readAsBase64), digests and media information are read in the background and answered on the
// main thread; remote image information is answered on the
// image loader's thread.
//
// Document import (chooseFile) shows the system document picker over the page and copies each
// picked document into the downloads folder, or under the page's save name when it is a writable
// place; a pick answers the call that opened its picker. The documents are opened in the
// background and copied on their own queues; answers are delivered on the main queue.
class PGFile : public PGPlugin,
               public H5CoreImageLoaderDelegate,
               public ui::DocumentPickerDelegate {
 public:
  // The file-system types of the four roots; 0 is none of them.
  enum FileSystemType : int {
    kUnknownFileSystem = 0,
    kPrivateWWW = 1,
    kPrivateDocuments = 2,
    kPublicDocuments = 3,
    kPublicDownloads = 4,
  };

  // Registers the class and its page operations in the object registry.
  static void registerClass();
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  ~PGFile() override;

  // The most bytes one read answers: a file's contents travel to the page as one text, so a
  // larger read (a sparse file of a terabyte, say) is refused with 10 and read in ranges.
  static constexpr std::uint64_t kMostReadBytes = 128ull * 1024 * 1024;

  // Codes 1 to 13 of the table; "Unknown Error" for any other.
  std::string errorMsgWithCode(long code) override;
  // The document picker is a view: chooseFile runs on the main thread whichever thread the page
  // calls from; the other operations run where they are called.
  bool runsOnMainThread(const std::string& operation) const override {
    return operation == "chooseFile";
  }

  // The tree. Argument 0 is the callback id, argument 1 the array of parameters.
  void requestFileSystem(const std::shared_ptr<PGMethod>& command);
  void resolveLocalFileSystemURL(const std::shared_ptr<PGMethod>& command);
  // Synchronous; argument 0 is the path.
  std::string convertLocalFileSystemURL(const std::shared_ptr<PGMethod>& command);
  std::string convertAbsoluteFileSystem(const std::shared_ptr<PGMethod>& command);
  void getMetadata(const std::shared_ptr<PGMethod>& command);
  void getFileMetadata(const std::shared_ptr<PGMethod>& command);
  void getFile(const std::shared_ptr<PGMethod>& command);
  void getDirectory(const std::shared_ptr<PGMethod>& command);
  void getParent(const std::shared_ptr<PGMethod>& command);
  void readEntries(const std::shared_ptr<PGMethod>& command);
  void copyTo(const std::shared_ptr<PGMethod>& command);
  void moveTo(const std::shared_ptr<PGMethod>& command);
  void remove(const std::shared_ptr<PGMethod>& command);
  void removeRecursively(const std::shared_ptr<PGMethod>& command);

  // Contents.
  void readAsText(const std::shared_ptr<PGMethod>& command);
  void readAsDataURL(const std::shared_ptr<PGMethod>& command);
  void readAsBase64(const std::shared_ptr<PGMethod>& command);
  void write(const std::shared_ptr<PGMethod>& command);
  void writeAsBinary(const std::shared_ptr<PGMethod>& command);
  void truncate(const std::shared_ptr<PGMethod>& command);

  // Information. Argument 0 is the callback id, argument 1 the options or the source.
  void getFileInfo(const std::shared_ptr<PGMethod>& command);
  void getAudioInfo(const std::shared_ptr<PGMethod>& command);
  void getVideoInfo(const std::shared_ptr<PGMethod>& command);
  void getImageInfo(const std::shared_ptr<PGMethod>& command);

  // Document import. Argument 0 is the callback id, argument 1 the options {"multiple",
  // "filename"}.
  void chooseFile(const std::shared_ptr<PGMethod>& command);
  void documentPicker(ui::DocumentPickerViewController& controller,
                      const std::vector<std::string>& urls) override;
  void documentPicker(ui::DocumentPickerViewController& controller,
                      const std::string& url) override;
  void documentPickerWasCancelled(ui::DocumentPickerViewController& controller) override;
  // Copies the documents at `urls` and answers `callbackId` with {"files": paths} once all are
  // copied, or error 10 for each that fails; no URLs answer error 10.
  void _downloadDocumentFileWithURLs(const std::optional<std::vector<std::string>>& urls,
                                     const std::string& callbackId);
  // The last import's callback id, and the save name pages gave last (kept while later calls
  // give none).
  const std::string& chooseFileCBID() const { return chooseFileCBID_; }
  const std::optional<std::string>& chooseFileSaveFileName() const {
    return chooseFileSaveFileName_;
  }

  // The common write step: `data` (bytes, or text as its UTF-8 bytes) replaces everything from
  // byte `pos` on; answers the number of bytes written.
  void writeToFile(const std::string& path, std::string_view data, std::int64_t pos,
                   omvi::core::PageCallback callback);
  // Keeps the `truncateSize` bytes from `position` on as the whole file (zero-filled when the
  // file is shorter), copying in bounded pieces; the offset in the file afterwards, or nothing
  // when the file cannot be opened for update.
  std::optional<std::uint64_t> truncateFile(const std::string& path, std::int64_t position,
                                            std::int64_t truncateSize);
  // Lower-case hex digests; nothing when the file cannot be read.
  static std::optional<std::string> fileMD5HashWithPath(const std::string& path);
  static std::optional<std::string> fileSha1HashWithPath(const std::string& path);
  // The media description of the file, or the error that kept it from loading; `complete` runs
  // on a background thread.
  void getMeidaFileInfoWithPath(
      const std::string& path,
      std::function<void(std::optional<Json>, std::optional<ns::Error>)> complete);
  // What getImageInfo reports of a picture: its upright size in points and its orientation.
  struct ImageHeader {
    cg::Size size;
    ui::ImageOrientation orientation;
  };
  void callGetImageInfoCallback(omvi::core::PageCallback reply,
                                const std::optional<ImageHeader>& image,
                                const std::string& imagePath, int imageType);

  // The image loader's answers for getImageInfo.
  void imageLoaded(const omvi::kit::LoadedImage& image, const std::string& imagePath, int type,
                   const Json& userInfo) override;
  void imageloadError(const ns::Error& error, const Json& userInfo) override;

  // The roots' absolute paths, empty before the plug-in is bound to an app.
  std::string privateWWW() const;
  std::string privateDocuments() const;
  std::string publicDocuments() const;
  std::string publicDownloads() const;

  // The roots' names; "Unkown File System" for any other type.
  static std::string fileSystemName(int type);

 private:
  std::string rootPath(int type) const;
  // The type of the first root that holds `path`, 0 when none does.
  int fileSystemType(const std::string& path) const;
  // The path the file calls of an operation are given for the page's absolute path `path`:
  // resolved as the kernel walks it, with the last component followed or kept, inside the four
  // roots (read), strictly inside a writable root (write) or inside the sandbox; nothing when
  // the rule refuses it (PTPathUtil).
  std::optional<std::string> readablePath(const std::string& path,
                                          ns::LastLink last = ns::LastLink::kFollow) const;
  std::optional<std::string> writablePath(const std::string& path,
                                          ns::LastLink last = ns::LastLink::kFollow) const;
  std::optional<std::string> sandboxPath(const std::string& path) const;
  // Answers `code` for a refused `path`; the text says so when the path leads out of the app's
  // sandbox.
  void refuse(omvi::core::PageCallback reply, long code, const std::string& path,
              ns::LastLink last = ns::LastLink::kFollow);
  Json entry(const std::string& path, bool isDirectory) const;
  void getItem(const std::shared_ptr<PGMethod>& command, bool directory);
  void copyOrMove(const std::shared_ptr<PGMethod>& command, bool move);
  void readAsEncoded(const std::shared_ptr<PGMethod>& command, bool dataURL);
  // Reads the bytes of `path` from `start` (`length` of them; the whole file without a start) on
  // a background runner, where `answer` makes the reply of them; answers 1 when the file
  // cannot be read and 10 when the bytes are more than kMostReadBytes. Answers once.
  // The answer is made from the bytes away from the main thread: an error code, or the whole
  // result already written as JSON text (SLXPluginResult::okStringJSONText).
  struct ReadReply {
    long error = 0;
    std::string resultText;
  };
  using ReadAnswer = std::function<ReadReply(const ns::Data&)>;
  void readThenAnswer(omvi::core::PageCallback reply, const std::string& path,
                      std::optional<std::int64_t> start, std::int64_t length, ReadAnswer answer);
  void writeCommand(const std::shared_ptr<PGMethod>& command, bool binary);
  void answerOK(omvi::core::PageCallback reply);
  // Answers `code` (the parameter error by default) and true when one of `texts` cannot name a
  // file as it stands (PTPathUtil::isPathText): checked before any access rule or file call.
  bool refusedPathText(omvi::core::PageCallback& reply,
                       std::initializer_list<std::string_view> texts, long code);
  std::string baseURLOfPage() const;
  // Where a page path of the information operations leads; nothing for an empty one, and
  // `refused` set when a non-empty one is refused.
  std::optional<std::string> resolvePagePath(const std::string& path, bool& refused) const;
  // The callback id of the call that opened `controller`, forgotten as it is taken.
  std::string takePickerCallback(const ui::DocumentPickerViewController& controller);

  std::string chooseFileCBID_;
  std::optional<std::string> chooseFileSaveFileName_;
  std::map<const ui::DocumentPickerViewController*, std::string> pickerCallbacks_;
  // The replies of getImageInfo calls waiting for the image loader, by the callback id their
  // load context names; loads answer on the loader's threads.
  omvi::core::PageCallback takeImageInfoReply(const Json& userInfo);
  std::mutex imageInfoMutex_;
  std::multimap<std::string, omvi::core::PageCallback> imageInfoReplies_;
};
