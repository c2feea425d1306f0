#include "rpc/register.h"

#include "rpc/server.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Each registered command with its category and whether it may run in safe mode.
std::map<std::string, std::pair<std::string, bool>> Rows(const CRPCTable& table)
{
    std::map<std::string, std::pair<std::string, bool>> rows;
    for (const std::string& name : table.listCommands())
        rows[name] = std::make_pair(table[name]->category, table[name]->okSafeMode);
    return rows;
}

} // namespace

TEST(RPCRegisterTest, FamiliesRegisterOnceAndOnlyBeforeTheServerRuns)
{
    CRPCTable table;
    const size_t nServerRows = table.listCommands().size();
    RegisterAllCoreRPCCommands(table);
    const auto rows = Rows(table);
    // Block chain, network, miscellaneous, mining and raw transactions.
    EXPECT_EQ(rows.size(), nServerRows + 18 + 11 + 6 + 13 + 9);
    EXPECT_EQ(rows.at("getstakinginfo"), std::make_pair(std::string("mining"), true));
    EXPECT_EQ(rows.at("checkkernel"), std::make_pair(std::string("mining"), true));
    EXPECT_EQ(rows.at("invalidateblock"), std::make_pair(std::string("hidden"), true));
    EXPECT_EQ(rows.at("reconsiderblock"), std::make_pair(std::string("hidden"), true));
    EXPECT_EQ(rows.at("gettxoutproof"), std::make_pair(std::string("blockchain"), true));
    EXPECT_EQ(rows.at("verifytxoutproof"), std::make_pair(std::string("blockchain"), true));
    // Only the two commands that change the pool are refused in safe mode.
    for (const auto& row : rows) {
        const bool fChangesPool = row.first == "sendrawtransaction" || row.first == "signrawtransaction";
        EXPECT_EQ(row.second.second, !fChangesPool) << row.first;
    }

    // A second registration finds every name taken and changes nothing.
    RegisterAllCoreRPCCommands(table);
    EXPECT_EQ(Rows(table), rows);

    // Once the server runs, a table that never had the rows stays without them.
    CRPCTable late;
    StartRPC();
    RegisterAllCoreRPCCommands(late);
    InterruptRPC();
    EXPECT_EQ(late.listCommands().size(), nServerRows);
}
