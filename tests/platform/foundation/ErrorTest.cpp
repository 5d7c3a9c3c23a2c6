/*
 * Checks how Error builds localizedDescription: a description given in userInfo wins;
 * kCocoaErrorDomain file codes give device-style sentences that quote the file name when
 * kFilePathErrorKey is present; other domains fall back to a generic sentence. The expected texts
 * use typographic quotes and apostrophes, so exact matching also checks those characters.
 */
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/foundation/Json.h"

namespace {

using ns::Error;

TEST(ErrorTest, LocalizedDescriptionPrefersTheGivenText) {
  // A text value under kLocalizedDescriptionKey is returned as it is, whatever the domain and
  // code.
  Error error("omvi.crop.error", -1, Json{{ns::kLocalizedDescriptionKey, "Crop failed"}});
  EXPECT_EQ(error.localizedDescription(), "Crop failed");
}

TEST(ErrorTest, FileErrorsNameTheFileLikeTheDevice) {
  struct Case {
    long code;
    const char* withPath;
    const char* withoutPath;
  };
  const Case cases[] = {
      {4, "The file \u201cx.txt\u201d doesn\u2019t exist.", "The file doesn\u2019t exist."},
      {260, "The file \u201cx.txt\u201d couldn\u2019t be opened because there is no such file.",
       "The file couldn\u2019t be opened because there is no such file."},
      {513,
       "You don\u2019t have permission to save the file \u201cx.txt\u201d in the folder "
       "\u201cdocs\u201d.",
       "You don\u2019t have permission to save the file."},
      {640,
       "The file \u201cx.txt\u201d couldn\u2019t be saved because there isn\u2019t enough "
       "space.",
       "The file couldn\u2019t be saved because there isn\u2019t enough space."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Only the last path component "x.txt" is quoted; for code 513 the sentence also names the
    // parent folder "docs".
    EXPECT_EQ(Error(ns::kCocoaErrorDomain, c.code, Json{{ns::kFilePathErrorKey, "/docs/x.txt"}})
                  .localizedDescription(),
              c.withPath);
    // Without a path the sentence drops the file name and keeps the rest of its wording.
    EXPECT_EQ(Error(ns::kCocoaErrorDomain, c.code).localizedDescription(), c.withoutPath);
  }
}

TEST(ErrorTest, OtherErrorsFallBackToDomainAndCode) {
  EXPECT_EQ(Error("SomeDomain", 7).localizedDescription(),
            "The operation couldn\u2019t be completed. (SomeDomain error 7.)");
  EXPECT_EQ(Error(ns::kPOSIXErrorDomain, ENOENT).localizedDescription(),
            "The operation couldn\u2019t be completed. No such file or directory");
  // A non-text description does not count.
  EXPECT_EQ(Error("D", 1, Json{{ns::kLocalizedDescriptionKey, 5}}).localizedDescription(),
            "The operation couldn\u2019t be completed. (D error 1.)");
}

}  // namespace
