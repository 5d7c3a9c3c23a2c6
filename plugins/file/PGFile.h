#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/graphics/Size.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/DocumentPickerViewController.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PTPathUtil.h"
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
// The other reads (contents, metadata, parents, media information) are allowed inside the app's
// sandbox. Every page path reaches its file only through PTPathUtil::pagePlace: a place walked
// from the descriptor of its root, on which the operation then works (work queued for another
// thread keeps the place or an open descriptor, never the text), so a link swapped in or a folder
// renamed in between can make a call fail, never lead it outside. A refusal answers the
// operation's path error (4 to read, 6 to write) with PTPathUtil::placeErrorMessage's text, before
// anything about the path's existence is told; the system's own causes answer their codes (1 for
// a missing file, 11 for a file where a folder is needed, 10 for a loop of links, 5 for a path
// too long).
//
// The operations live in one file per road: the tree (PGFileTree.cpp), contents
// (PGFileContents.cpp), information (PGFileInfo.cpp) and document import (PGFileImport.cpp).
// Operations run and answer on the thread the runtime calls them on, except: getMetadata counts
// on a global queue and answers on the main queue; contents (readAsText, readAsDataURL,
// readAsBase64), digests and media information are read in the background and answered on the
// main thread; remote image information is answered on the image loader's thread.
//
// Document import (chooseFile) shows the system document picker over the page and copies each
// picked document into the downloads folder, or under that call's save name when it is a
// writable place; a pick answers the call that opened its picker, and nothing of one call's
// options reaches the next. The documents are opened in the background and copied on their own
// queues; answers are delivered on the main queue.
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
  // "filename"}, which count for this call alone. While this page's picker is up, another call is
  // answered 10 at once, whatever either call's callback id.
  void chooseFile(const std::shared_ptr<PGMethod>& command);
  void documentPicker(ui::DocumentPickerViewController& controller,
                      const std::vector<std::string>& urls) override;
  void documentPicker(ui::DocumentPickerViewController& controller,
                      const std::string& url) override;
  void documentPickerWasCancelled(ui::DocumentPickerViewController& controller) override;
  // Copies the documents at `urls` (under `saveName` when it names a writable place, else into the
  // downloads folder) and answers `reply` once: {"files": paths} when all are copied, error 10 at
  // the first that fails; no URLs answer error 10.
  void _downloadDocumentFileWithURLs(const std::optional<std::vector<std::string>>& urls,
                                     omvi::core::PageCallback reply,
                                     std::optional<std::string> saveName);

  // The common write step: `data` (bytes, or text as its UTF-8 bytes) replaces everything from
  // byte `pos` on in the file at `place`, which must be there; answers the number of bytes
  // written.
  void writeToFile(const ns::RootedPlace& place, std::string_view data, std::int64_t pos,
                   omvi::core::PageCallback callback);
  // Keeps the `truncateSize` bytes from `position` on as the whole file at `place` (zero-filled
  // when the file is shorter), copying in bounded pieces; the offset in the file afterwards, or
  // the failure.
  ns::Result<std::uint64_t> truncateFile(const ns::RootedPlace& place, std::int64_t position,
                                         std::int64_t truncateSize);
  // Lower-case hex digests of an open file, read from its start; nothing when it cannot be read.
  static std::optional<std::string> fileMD5HashWithPath(int fd);
  static std::optional<std::string> fileSha1HashWithPath(int fd);
  // The media description of the file the media framework opens at `path` (a descriptor's
  // "/proc/self/fd/N"), named `name` (for its type), or the error that kept it from loading;
  // `complete` runs on a background thread.
  void getMeidaFileInfoWithPath(
      const std::string& path, const std::string& name,
      ns::OnceFunction<void(std::optional<Json>, std::optional<ns::Error>)> complete);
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
  // How an operation takes a page's path: what it may reach, whether the last link is the place
  // itself, and the codes its failures answer.
  struct PathRule {
    PTPathUtil::Access access = PTPathUtil::Access::kRead;
    ns::LastLink last = ns::LastLink::kFollow;
    // The code of a refusal (4 to read, 6 to write).
    long refused = 4;
    // The code when something on the way, or the item itself, is not there.
    long missing = 1;
    // The code of the system's other failures (a full disk, too many open files).
    long other = 10;
    // The tree and contents operations take absolute paths only: an app-relative one is no such
    // path and is refused.
    bool absoluteOnly = true;
    ns::MissingFolders folders = ns::MissingFolders::kFail;
    // The folder relative texts are taken in (the calling page's).
    std::string base;
  };

  // How remove and removeRecursively take their path.
  static PathRule removalRule();
  std::string rootPath(int type) const;
  // The type of the root a place lies in, 0 when none.
  int fileSystemTypeOf(const ns::RootedPlace& place) const;
  // Whether a place is one of the four roots itself.
  bool isRootPlace(const ns::RootedPlace& place) const;
  // The place a page path names under `rule` (PTPathUtil::pagePlace); the walk's failure
  // otherwise, answered by no one.
  ns::Result<ns::RootedPlace> findPagePlace(const std::string& text, const PathRule& rule) const;
  // The same, with the failure answered on `reply` (answerFailure): the one prologue of the
  // operations that take a path.
  std::optional<ns::RootedPlace> placeOf(omvi::core::PageCallback& reply, const std::string& text,
                                         const PathRule& rule);
  // Answers a failed walk or file call under `rule`: a refusal with the path error and the one
  // refusal text, a missing item with rule.missing, the system's other causes with their codes.
  void answerFailure(omvi::core::PageCallback reply, const ns::Error& error, const PathRule& rule);
  // The code and text of such a failure.
  long failureCode(const ns::Error& error, const PathRule& rule) const;
  std::string failureText(const ns::Error& error, long code);
  Json entry(const std::string& path, bool isDirectory) const;
  void getItem(const std::shared_ptr<PGMethod>& command, bool directory);
  void copyOrMove(const std::shared_ptr<PGMethod>& command, bool move);
  void readAsEncoded(const std::shared_ptr<PGMethod>& command, bool dataURL);
  // Reads the bytes of the file at `place` from `start` (`length` of them; the whole file without
  // a start) on a background runner, where `answer` makes the reply of them; answers 1 when the
  // file cannot be read, the refusal when a link swapped in since leads out, and 10 when the
  // bytes are more than kMostReadBytes. Answers once.
  // The answer is made from the bytes away from the main thread: an error code, or the whole
  // result already written as JSON text (SLXPluginResult::okStringJSONText).
  struct ReadReply {
    long error = 0;
    std::string resultText;
  };
  struct ReadOutcome {
    bool tooLarge = false;
    std::optional<ns::Error> error;
    ReadReply reply;
  };
  using ReadAnswer = std::function<ReadReply(const ns::Data&)>;
  void readThenAnswer(omvi::core::PageCallback reply, ns::RootedPlace place,
                      std::optional<std::int64_t> start, std::int64_t length, ReadAnswer answer);
  void writeCommand(const std::shared_ptr<PGMethod>& command, bool binary);
  void answerOK(omvi::core::PageCallback reply);
  // Answers `code` (the parameter error by default) and true when one of `texts` cannot name a
  // file as it stands (PTPathUtil::isPathText): checked before any access rule or file call.
  bool refusedPathText(omvi::core::PageCallback& reply,
                       std::initializer_list<std::string_view> texts, long code);
  std::string baseURLOfPage() const;

  // An import waiting for its picker: the call's reply and its save name.
  struct PendingImport {
    omvi::core::PageCallback reply;
    std::optional<std::string> saveName;
  };
  // The import of the call that opened `controller`, forgotten as it is taken.
  std::optional<PendingImport> takePendingImport(
      const ui::DocumentPickerViewController& controller);
  // One per picker on screen, whether or not its call can be answered.
  std::map<const ui::DocumentPickerViewController*, PendingImport> pendingImports_;

  // The replies of getImageInfo calls waiting for the image loader, by the callback id their
  // load context names, with the folder the download is written in (held open until it is done)
  // and the path the answer names; loads answer on the loader's threads.
  struct ImageInfoWait {
    omvi::core::PageCallback reply;
    std::shared_ptr<ns::FileDescriptor> folder;
    std::string path;
  };
  ImageInfoWait takeImageInfoReply(const Json& userInfo);
  base::Mutex imageInfoMutex_;
  std::multimap<std::string, ImageInfoWait> imageInfoReplies_ GUARDED_BY(imageInfoMutex_);
};
