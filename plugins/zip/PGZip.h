#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "runtime/core/PGPlugin.h"

class PGMethod;

// The "Zip" feature: pages zip a file or folder, unzip an archive, compress an image (scale,
// turn, clip, re-encode) and compress a video. The places a call names are found when it is made
// (PTPathUtil::pagePlace) and the work keeps them, never the page's texts, so nothing renamed in
// between leads it elsewhere. Zipping and unzipping run on the runtime's background runner and
// answer on the main thread; image compression decodes, writes and answers on a global queue;
// video compression answers from the compressor's queue. No state.
class PGZip : public PGPlugin {
 public:
  // Registers the class and its page operations in the object registry.
  static void registerClass();

  // [0] source path, [1] zip file path, [2] callback id: success without a message.
  void compress(const std::shared_ptr<PGMethod>& command);
  // [0] zip file path, [1] target folder, [2] callback id: success with 0.
  void decompress(const std::shared_ptr<PGMethod>& command);
  // [0] options, [1] callback id: success {"path", "w", "h", "size"}.
  void compressImage(const std::shared_ptr<PGMethod>& command);
  // [0] options, [1] callback id: success {"tempFilePath", "size"}.
  void compressVideo(const std::shared_ptr<PGMethod>& command);

  // Code 9 has its own text; every other code the runtime's.
  std::string errorMsgWithCode(long code) override;
  // The callback follows the paths: third for compress and decompress, second for the others.
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  // The work of compressImage: on the calling thread, relative paths taken against `baseUrl`
  // (a page's folder): 0 with the answer in `result`, or the error code (with {"message"} in
  // `result` when the error has a text of its own).
  long compressImageNow(const Json& options, const std::string& baseUrl, Json& result);

  // What a call answers (defined with the operations).
  struct Outcome;

 private:
  std::shared_ptr<PGZip> self();
  void answer(omvi::core::PageCallback reply, long errorCode);
  void answerOutcome(omvi::core::PageCallback reply, const Outcome& outcome);
  // The text of an outcome's error: a refused place's (PTPathUtil::placeErrorMessage) when it
  // lies outside the sandbox, else the outcome's own or the code's.
  std::string outcomeText(const Outcome& outcome);
  // compressImage in two steps: the places found before the decode (on the calling thread), then
  // the decode and the write.
  struct ImageJob;
  std::optional<ImageJob> prepareImage(const Json& options, const std::string& baseUrl,
                                       Outcome& failure);
  Outcome compressPreparedImage(const ImageJob& job);
};
