// Two threads sharing one link never mix their exchanges (run under ThreadSanitizer).
#include "serverlink_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

using namespace testing_serverlink;

// Each thread writes its own float sequence to its own entry and reads it back through the one
// link; a failed select or a foreign value raises a shared counter that must end at zero.
TEST(ServerLinkThreads, TwoThreadsOnOneLinkKeepTheirExchangesApart)
{
    CServerLink link;
    ASSERT_TRUE(link.Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000));
    ASSERT_EQ(link.Call(ECallFn::LoadDescription, 3), 0);
    std::map<std::string, int32_t> ids;
    for (const auto& [name, id] : Enumerate(link))
        ids[name] = id;
    ASSERT_TRUE(ids.count("PArA_SetP_SP1") && ids.count("PArA_SetP_SP2"));

    std::atomic<int> mixed{0};
    auto worker = [&](int32_t id, float base) {
        for (int i = 0; i < 1500; ++i) {
            // The ranges are disjoint, 1000 to 2499 and -1000 to 499, so a value from the other
            // thread can't pass as one's own; whole numbers this small are exact in a float, which
            // makes the != below sound.
            const float value = base + static_cast<float>(i);
            // Held until the iteration ends, since WriteValue and ReadValue name no entry
            // themselves and rely on the preceding SelectEntry.
            auto ex = link.Lock(); // one exchange: select, write, select, read
            if (ex.Call(ECallFn::SelectEntry, id) != 0)
                ++mixed;
            ex.Clear(0, 262);
            ex.PutI16(0, 4);
            ex.PutBytes(2, &value, 4);
            ex.Call(ECallFn::WriteValue, 0);
            ex.Call(ECallFn::ReadValue, 0);
            float back = 0;
            ex.GetBytes(2, &back, 4);
            if (back != value)
                ++mixed;
        }
    };
    std::thread a(worker, ids["PArA_SetP_SP1"], 1000.0f);
    std::thread b(worker, ids["PArA_SetP_SP2"], -1000.0f);
    a.join();
    b.join();
    EXPECT_EQ(mixed.load(), 0);
    // Fetched before Disconnect, because the object count afterwards needs the pid.
    const pid_t pid = link.GetServerPid();
    link.Disconnect();
    EXPECT_EQ(CountObjects(callproto::kDevLibName, static_cast<unsigned long>(pid)), 0);
}
