/*
 * Tests getMimeTypeFromPath: the type comes from the last component's extension, in any case, and
 * unknown or missing extensions give no type.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/core/PTPathUtil.h"

namespace {

TEST(PTPathUtilMimeTypeTest, AnswersTheTypeOfKnownExtensionsWithoutRegardToCase) {
  struct Case {
    const char* path;
    std::optional<std::string> type;
  };
  // A dot in a folder name, a name that begins with a dot, a trailing dot and the empty path all
  // give no type.
  const Case cases[] = {
      {"/a/b/notes.txt", "text/plain"},
      {"/a/b/PHOTO.JPG", "image/jpeg"},
      {"x.jpeg", "image/jpeg"},
      {"x.png", "image/png"},
      {"song.mp3", "audio/mpeg"},
      {"clip.mov", "video/quicktime"},
      {"clip.mp4", "video/mp4"},
      {"page.html", "text/html"},
      {"doc.pdf", "application/pdf"},
      {"/a/b/data.xyz", std::nullopt},
      {"/a/b/noextension", std::nullopt},
      {"/a/b.folder/noextension", std::nullopt},
      {"/a/b/.hidden", std::nullopt},
      {"/a/b/trailing.", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PTPathUtil::getMimeTypeFromPath(c.path), c.type);
  }
}

}  // namespace
