/*
 * Checks that StorageManager hands out one shared Storage per domain once activeStorageWithDomain
 * has created it. It also checks that serializing a domain keeps its pending setItem values, while
 * values set after the serialize are gone once ProcessState::resetAll starts afresh.
 */
#include "runtime/kit/StorageManager.h"

#include <gtest/gtest.h>

#include "platform/base/ProcessState.h"
#include "runtime/kit/Storage.h"
#include "tests/support/TestSandbox.h"

namespace {

TEST(StorageManagerTest, OneStoragePerDomainOnceActivated) {
  // Before activation the lookup finds nothing, yet serializing the unknown domain still reports
  // success.
  EXPECT_EQ(StorageManager::storageWithDomain("app"), nullptr);
  EXPECT_TRUE(StorageManager::serializeStorageWithDomain("app"));
  auto storage = StorageManager::activeStorageWithDomain("app");
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->domain(), "app");
  EXPECT_EQ(StorageManager::activeStorageWithDomain("app"), storage);
  EXPECT_EQ(StorageManager::storageWithDomain("app"), storage);
  // The empty domain is a domain of its own, not another name for "app".
  EXPECT_NE(StorageManager::activeStorageWithDomain(""), storage);
}

TEST(StorageManagerTest, SerialisingADomainWritesItsPendingItems) {
  const auto root = (omvi::testing::sandbox() / "data").string();
  auto storage = StorageManager::activeStorageWithDomain("app");
  ASSERT_TRUE(storage->setRootPath(root));
  storage->setItem("written", "1");
  EXPECT_TRUE(StorageManager::serializeStorageWithDomain("app"));
  storage->setItem("dropped", "2");
  storage.reset();
  // A new process: what was not serialised is gone.
  base::ProcessState::resetAll();
  auto again = StorageManager::activeStorageWithDomain("app");
  ASSERT_TRUE(again->setRootPath(root));
  EXPECT_EQ(again->getItem("written"), "1");
  EXPECT_FALSE(again->getItem("dropped").has_value());
}

}  // namespace
