// Deleting a key tree before anything else touched the settings store (a fresh
// process, the store not yet read from its file).
#include "platform/registry.h"

#include <gtest/gtest.h>

TEST(RegistryUnloaded, DeleteTreeBeforeTheStoreWasLoaded)
{
    CRegistry& reg = CRegistry::Instance();
    EXPECT_FALSE(reg.DeleteTree(HKey::CurrentUser, "Software\\Nothing\\Here"));
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, "Software\\Kept\\Sub", "v", "1"));
    EXPECT_TRUE(reg.DeleteTree(HKey::CurrentUser, "Software\\Kept"));
    EXPECT_FALSE(reg.KeyExists(HKey::CurrentUser, "Software\\Kept"));
}
