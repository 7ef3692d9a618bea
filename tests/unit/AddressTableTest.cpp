// The parameter cache's table: every parameter ID is found at its own entry,
// a key is its address (equal text elsewhere is another key), and a crowded
// table still ends every probe.
#include "core/AddressTable.h"
#include "core/Params.h"

#include <gtest/gtest.h>

#include <string>

TEST (AddressTable, FindsEveryParameterIdAndOnlyByItsAddress)
{
    vel::AddressTable<int, 128> table;
    const auto& ids = vel::params::kAllIds;
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_TRUE (table.insert (ids[i], static_cast<int> (i)));
    EXPECT_EQ (table.size(), ids.size());
    EXPECT_FALSE (table.insert (ids[3], 99)) << "a key goes in once";

    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        const int* found = table.find (ids[i]);
        ASSERT_NE (found, nullptr) << ids[i];
        EXPECT_EQ (*found, static_cast<int> (i)) << ids[i];
    }

    const std::string copy = vel::params::id::tone;
    EXPECT_EQ (table.find (copy.c_str()), nullptr);
}

TEST (AddressTable, CrowdedTableKeepsOneSlotFreeAndFindsAcrossCollisions)
{
    // Eight slots hold seven keys; some of them share a home slot and probe on.
    static const char keys[9][2] = { "a", "b", "c", "d", "e", "f", "g", "h", "i" };
    vel::AddressTable<int, 8> table;
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE (table.insert (keys[i], i));
    EXPECT_FALSE (table.insert (keys[7], 7)) << "the last slot stays empty";

    for (int i = 0; i < 7; ++i)
    {
        const int* found = table.find (keys[i]);
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (*found, i);
    }
    EXPECT_EQ (table.find (keys[8]), nullptr);
}
