/*
 * Implements the Error value. User info is stored, shared and immutable, only when it is something
 * other than an empty object; otherwise userInfo() answers a static empty object.
 * localizedDescription picks its text in order: a string under kLocalizedDescriptionKey, then a
 * file sentence for kCocoaErrorDomain built by cocoaDescription from the code and the
 * kFilePathErrorKey path, then strerror for the POSIX domain, and last a generic text naming
 * domain and code. description wraps that text with the domain, the code and the dumped user info.
 */
#include "platform/foundation/Error.h"

#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/foundation/Json.h"

namespace ns {
namespace {

// The device composes file error texts from the code and the file's name when the error carries
// a path; without one it uses the same sentence without the name.
std::string cocoaDescription(long code, const std::string& path) {
  // Only the last component is shown: "/tmp/a/b.txt" gives "b.txt". A path ending in a slash has
  // an empty filename, so the sentence without a name is used.
  const std::string name =
      path.empty() ? std::string() : std::filesystem::path(path).filename().string();
  const std::string file = name.empty() ? "The file" : "The file \u201c" + name + "\u201d";
  switch (code) {
    case 4:
      return file + " doesn\u2019t exist.";
    case 256:
      return file + " couldn\u2019t be opened.";
    case 257:
      return file + " couldn\u2019t be opened because you don\u2019t have permission to view it.";
    case 258:
    case 514:
      return "The file name is invalid.";
    case 260:
      return file + " couldn\u2019t be opened because there is no such file.";
    case 263:
      return file + " couldn\u2019t be opened because it is too large.";
    case 512:
      return file + " couldn\u2019t be saved.";
    // The folder is the last component of the parent: "/docs/x.txt" gives file "x.txt" in folder
    // "docs".
    case 513: {
      if (name.empty()) return "You don\u2019t have permission to save the file.";
      const std::string folder = std::filesystem::path(path).parent_path().filename().string();
      return "You don\u2019t have permission to save the file \u201c" + name +
             "\u201d in the folder \u201c" + folder + "\u201d.";
    }
    case 516:
      return file + " couldn\u2019t be saved because a file with the same name already exists.";
    case 640:
      return file + " couldn\u2019t be saved because there isn\u2019t enough space.";
    case 642:
      return file + " couldn\u2019t be saved because the volume is read only.";
    // An empty text makes localizedDescription fall through to the generic sentence below.
    default:
      return {};
  }
}

// A function-local static, so every Error without stored user info can return a reference without
// allocating.
const Json& emptyObject() {
  static const Json empty = Json::object();
  return empty;
}

}  // namespace

Error::Error() = default;

Error::Error(std::string domain, long code) : domain(std::move(domain)), code(code) {}

Error::Error(std::string domain, long code, Json userInfo) : domain(std::move(domain)), code(code) {
  // An empty object is not stored, so an Error built with {} compares equal to one built without
  // user info, since both answer emptyObject().
  if (userInfo.is_object() && userInfo.empty()) return;
  userInfo_ = std::make_shared<const Json>(std::move(userInfo));
}

const Json& Error::userInfo() const { return userInfo_ ? *userInfo_ : emptyObject(); }

bool Error::operator==(const Error& other) const {
  return domain == other.domain && code == other.code && userInfo() == other.userInfo();
}

std::string Error::localizedDescription() const {
  const Json& userInfo = this->userInfo();
  if (userInfo.is_object()) {
    auto it = userInfo.find(kLocalizedDescriptionKey);
    if (it != userInfo.end() && it->is_string()) return it->get<std::string>();
  }
  // A code cocoaDescription does not know gives an empty text and falls through to the generic
  // sentence.
  if (domain == kCocoaErrorDomain) {
    std::string path;
    if (userInfo.is_object()) {
      auto it = userInfo.find(kFilePathErrorKey);
      if (it != userInfo.end() && it->is_string()) path = it->get<std::string>();
    }
    std::string text = cocoaDescription(code, path);
    if (!text.empty()) return text;
  }
  if (domain == kPOSIXErrorDomain) {
    // The code is taken as an errno value and cast to int for strerror.
    return std::string("The operation couldn\u2019t be completed. ") +
           std::strerror(static_cast<int>(code));
  }
  return "The operation couldn\u2019t be completed. (" + domain + " error " + std::to_string(code) +
         ".)";
}

std::string Error::description() const {
  std::string text = "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" +
                     localizedDescription() + "\" UserInfo=";
  // Prints "{}" directly when no user info was stored.
  return text + (userInfo_ ? userInfo_->dump() : "{}");
}

}  // namespace ns
