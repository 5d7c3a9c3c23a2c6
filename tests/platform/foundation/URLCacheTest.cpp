/*
 * Stores two responses in the process-wide cache by URL, reads one back, and removes them one at a
 * time and then all at once. The memory usage of 7 matches the body sizes 3 + 4.
 */
#include "platform/foundation/URLCache.h"

#include <gtest/gtest.h>

namespace {

TEST(URLCacheTest, KeepsResponsesByURLUntilRemoved) {
  // The cache is shared by the whole process, so the test ends by emptying it.
  auto& cache = ns::URLCache::sharedURLCache();
  cache.storeCachedResponse("http://a.test/1",
                            {200, Json{{"Content-Type", "text/plain"}}, ns::dataFromString("one")});
  cache.storeCachedResponse("http://a.test/2", {404, Json::object(), ns::dataFromString("two!")});
  auto first = cache.cachedResponseForURL("http://a.test/1");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(ns::stringFromData(first->data), "one");
  EXPECT_EQ(first->headerFields["Content-Type"], "text/plain");
  EXPECT_EQ(cache.currentMemoryUsage(), 7u);
  cache.removeCachedResponseForURL("http://a.test/1");
  EXPECT_FALSE(cache.cachedResponseForURL("http://a.test/1").has_value());
  cache.removeAllCachedResponses();
  EXPECT_FALSE(cache.cachedResponseForURL("http://a.test/2").has_value());
  EXPECT_EQ(cache.currentMemoryUsage(), 0u);
}

}  // namespace
