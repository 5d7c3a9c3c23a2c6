#pragma once

#include <string>

#include "platform/foundation/Url.h"
#include "platform/objc/Object.h"

namespace ns {

// A URL boxed as an object ("NSURL"), for collections and dictionaries that hold URLs among other
// values. Immutable; thread-safe.
class UrlObject : public objc::Object {
 public:
  explicit UrlObject(Url url) : url_(std::move(url)) {}

  const Url& url() const { return url_; }
  std::string description() const override { return url_.absoluteString(); }

 private:
  Url url_;
};

}  // namespace ns
