/*
 * Runs a wallet through creating, committing and funding transactions, then through its address
 * book and account records. The payment tests first pay the wallet with Fund, build a spend that
 * reserves a change key, and then check amounts, signatures, spent marks and the key pool. The
 * failure tests arm the database fault injector just before the call under test and clear it
 * afterwards, then compare memory with a snapshot taken earlier. Creating a payment changes no
 * coin's spent state; only a successful commit does.
 */
#include "wallet_test_fixture.h"

#include <gtest/gtest.h>

using namespace wallet_test;

// ---------------------------------------------------------------------------------------------------------------
// Creating and committing payments.

TEST_F(WalletSpendTest, FeeFollowsTheRuleOfTheSwitch)
{
    // The case on the real clock has to come first: a zero time skips SetMockTime, so after the
    // other case it would still run at the mocked time.
    const struct {
        int64_t nTime; // 0: now, before the fourth switch
        CAmount nPerByte;
    } cases[] = {{0, 10}, {4102437600 + 1000, 100}};
    for (const auto& c : cases) {
        if (c.nTime) SetMockTime(c.nTime);
        // Nothing is committed, so the second pass has two coins of 10 to pick from. The sum
        // checked at the end of the loop holds only if the payment spends exactly one of them.
        Fund(10 * COIN_);
        CWalletTx wtx;
        CReserveKey reservekey(m_wallet.get());
        CAmount nFee;
        std::string strError;
        ASSERT_TRUE(Create({{CScript() << OP_1, COIN_, false}}, wtx, reservekey, nFee, strError)) << strError;
        const unsigned int nBytes = wtx.GetTotalSize();
        EXPECT_GT(nBytes, 100U);
        // The fee of the last pass, whose size may exceed the final one by what the signature loses when signed
        // again: a byte when r no longer needs its leading zero, one more about once in 256 signatures when r or s
        // is a byte shorter, and a third far more rarely.
        EXPECT_EQ(nFee % c.nPerByte, 0);
        // Dividing by the rate gives back the size the fee was worked out for. At 10 a byte and a
        // final size of 226, fees of 2260, 2270, 2280 and 2290 pass.
        EXPECT_GE(nFee / c.nPerByte, nBytes) << "size " << nBytes;
        EXPECT_LE(nFee / c.nPerByte, nBytes + 3) << "size " << nBytes;
        EXPECT_GE(nFee, GetMinFee(nBytes, static_cast<uint32_t>(GetAdjustedTime())));
        EXPECT_EQ(wtx.GetValueOut() + nFee, 10 * COIN_);
        ExpectSignaturesVerify(wtx);
    }
    // The figures of the rule itself for a typical payment of 226 bytes.
    EXPECT_EQ(GetMinFee(226, 1700000000), 2260);
    // The time argument alone picks the rate: 226 * 10 = 2260 before the switch, 226 * 100 = 22600
    // after it.
    EXPECT_EQ(GetMinFee(226, 4102437600 + 1000), 22600);
}

TEST_F(WalletSpendTest, CreationFailuresAndDust)
{
    // One coin serves every case, because no created transaction is committed.
    Fund(COIN_);
    const CScript payTo = GetScriptForDestination(CKeyID(Hash160(std::vector<unsigned char>{1, 2, 3})));
    // Pins the limit that the amounts below lean on: 5459 is refused and 5460 accepted.
    EXPECT_EQ(CTxOut(0, payTo).GetDustThreshold(::minRelayTxFee), 5460);
    // One recipient plus change makes two outputs, so change position 1 is the last valid one and
    // 2 is out of range. With the fee taken from the amount, 3000 is below the dust limit from the
    // start, while 6000 clears it and fails only afterwards: a fee of 2260, say, would leave 3740.
    const struct {
        std::vector<CRecipient> vecSend;
        int nChangePos;
        const char* pszError; // null: created
    } cases[] = {
        {{}, -1, "Transaction amounts must be positive"},
        {{{payTo, -1, false}}, -1, "Transaction amounts must be positive"},
        {{{payTo, 5459, false}}, -1, "Transaction amount too small"},
        {{{payTo, 5460, false}}, -1, nullptr},
        {{{payTo, 2 * COIN_, false}}, -1, "Insufficient funds"},
        {{{payTo, COIN_ / 2, false}}, 2, "Change index out of range"},
        {{{payTo, COIN_ / 2, false}}, 1, nullptr},
        {{{payTo, 3000, true}}, -1, "Transaction amount too small"},
        {{{payTo, 6000, true}}, -1, "The transaction amount is too small to send after the fee has been deducted"},
    };
    for (const auto& c : cases) {
        CWalletTx wtx;
        CReserveKey reservekey(m_wallet.get());
        CAmount nFee;
        std::string strError;
        int nChangePos = c.nChangePos;
        const bool fOk = m_wallet->CreateTransaction(c.vecSend, wtx, reservekey, nFee, nChangePos, strError);
        if (c.pszError) {
            EXPECT_FALSE(fOk);
            EXPECT_EQ(strError, c.pszError);
        } else {
            EXPECT_TRUE(fOk) << strError;
            // A position of -1 leaves the choice to the wallet, so there is no fixed value to
            // compare with.
            if (c.nChangePos >= 0) {
                EXPECT_EQ(nChangePos, c.nChangePos);
            }
            ExpectSignaturesVerify(wtx);
        }
    }
}

TEST_F(WalletSpendTest, FeeFromAmountIsSplitBetweenRecipients)
{
    Fund(COIN_);
    CWalletTx wtx;
    CReserveKey reservekey(m_wallet.get());
    CAmount nFee;
    std::string strError;
    const CScript a = CScript() << OP_1;
    const CScript b = CScript() << OP_1 << OP_DROP << OP_1;
    // The whole coin goes to the two recipients: no change, and they carry the fee between them.
    ASSERT_TRUE(Create({{a, COIN_ / 2, true}, {b, COIN_ / 2, true}}, wtx, reservekey, nFee, strError)) << strError;
    ASSERT_EQ(wtx.vout.size(), 2U);
    // The first recipient also carries the odd unit. A fee of 2261 takes 1131 from the first and
    // 1130 from the second, so the two shares add up to the whole fee.
    EXPECT_EQ(wtx.vout[0].nValue, COIN_ / 2 - nFee / 2 - nFee % 2);
    EXPECT_EQ(wtx.vout[1].nValue, COIN_ / 2 - nFee / 2);
}

TEST_F(WalletSpendTest, CommitRecordsAndKeepsTheChangeKey)
{
    const CTransaction funding = Fund(COIN_);
    CWalletTx wtx;
    CReserveKey reservekey(m_wallet.get());
    CAmount nFee;
    std::string strError;
    ASSERT_TRUE(Create({{CScript() << OP_1, COIN_ / 2, false}}, wtx, reservekey, nFee, strError));
    // Taken after Create, which has already reserved the change key, so this set lacks that key's
    // index.
    const std::set<int64_t> poolBefore = m_wallet->KeyPool().GetKeyPoolIndexes();
    ASSERT_TRUE(m_wallet->CommitTransaction(wtx, reservekey));
    EXPECT_TRUE(m_wallet->GetWalletTx(wtx.GetHash())->fCreatedHere);
    EXPECT_EQ(m_wallet->GetPeerRequestCount(wtx.GetHash()), 0);
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_TRUE(m_wallet->IsSpent(funding.GetHash(), 0));
    }
    // After a successful commit the reservation is used up, and returning it must change nothing.
    // Were the key to go back, a later payment could hand out the same change address.
    reservekey.ReturnKey();
    EXPECT_EQ(m_wallet->KeyPool().GetKeyPoolIndexes(), poolBefore) << "the change key stays out of the pool";
}

// A transaction the wallet file does not hold must never reach the network.
TEST_F(WalletSpendTest, CommitThatCannotRecordDoesNotBroadcast)
{
    const CTransaction funding = Fund(COIN_);
    // Broadcasting is switched on so that the silence checked below comes from the failed write
    // and not from the setting.
    m_wallet->SetBroadcastTransactions(true);
    CWalletTx wtx;
    CAmount nFee;
    std::string strError;
    std::set<int64_t> poolBefore;
    {
        // The reservation lives only in this block: its destructor gives the unused change key
        // back, which is why the pool is compared after the closing brace.
        CReserveKey reservekey(m_wallet.get());
        ASSERT_TRUE(Create({{CScript() << OP_1, COIN_ / 2, false}}, wtx, reservekey, nFee, strError));
        poolBefore = m_wallet->KeyPool().GetKeyPoolIndexes();
        // Armed only after Create, so the write that fails belongs to the commit.
        FailWritesOf("tx");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(m_wallet->CommitTransaction(wtx, reservekey));
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_EQ(strLog.find("broadcast immediately"), std::string::npos) << strLog;
        EXPECT_EQ(strLog.find("Relaying"), std::string::npos) << strLog;
        SetDbFaultInjector(nullptr);
    }
    EXPECT_EQ(m_wallet->GetWalletTx(wtx.GetHash()), nullptr);
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_FALSE(m_wallet->IsSpent(funding.GetHash(), 0));
    }
    EXPECT_FALSE(mempool.exists(wtx.GetHash()));
    // The cutoff lies in the future, so a transaction left behind in the wallet could not be
    // passed over for being too recent.
    EXPECT_EQ(m_wallet->ResendWalletTransactionsBefore(GetTime() + 1000), std::vector<uint256>{});
    std::set<int64_t> poolAfter = m_wallet->KeyPool().GetKeyPoolIndexes();
    EXPECT_EQ(poolAfter.size(), poolBefore.size() + 1) << "the change key went back to the pool";
}

// ---------------------------------------------------------------------------------------------------------------
// Address book, accounts and destination data.

TEST_F(WalletTest, AddressBookAndDestinationData)
{
    const CTxDestination dest = NewKey().GetID();
    std::vector<std::pair<std::string, ChangeType>> vNotes;
    auto conn = m_wallet->NotifyAddressEntryChanged.connect(
        [&](CWallet*, const CTxDestination&, const std::string& label, bool, const std::string& purpose,
            ChangeType status) { vNotes.emplace_back(label + "/" + purpose, status); });

    EXPECT_TRUE(m_wallet->SetAddressBook(dest, "savings", ""));
    CAddressBookData data;
    ASSERT_TRUE(m_wallet->GetAddressBookEntry(dest, data));
    EXPECT_EQ(data.strPurpose, "unknown");
    EXPECT_TRUE(m_wallet->SetAddressBook(dest, "savings", "receive"));
    EXPECT_TRUE(m_wallet->GetAccountAddresses("savings") == std::set<CTxDestination>{dest});

    ASSERT_TRUE(m_wallet->AddDestData(dest, "rr0", "first"));
    // Writing the same key again replaces the value and does not add a second one.
    ASSERT_TRUE(m_wallet->AddDestData(dest, "rr0", "second"));
    std::string strValue;
    ASSERT_TRUE(m_wallet->GetDestData(dest, "rr0", &strValue));
    EXPECT_EQ(strValue, "second") << "memory holds what the file holds";
    EXPECT_FALSE(m_wallet->AddDestData(CNoDestination(), "rr0", "x"));
    EXPECT_FALSE(m_wallet->EraseDestData(dest, "missing"));
    EXPECT_TRUE(m_wallet->EraseDestData(dest, "rr0"));
    EXPECT_FALSE(m_wallet->GetDestData(dest, "rr0"));

    EXPECT_TRUE(m_wallet->DelAddressBook(dest));
    EXPECT_FALSE(m_wallet->GetAddressBookEntry(dest, data));
    // Setting an address that is already in the book counts as an update even with the same label.
    // The destination data calls in between add no entry to this list.
    const std::vector<std::pair<std::string, ChangeType>> expected = {
        {"savings/", CHANGE_NEW}, {"savings/receive", CHANGE_UPDATED}, {"/", CHANGE_DELETED}};
    EXPECT_EQ(vNotes, expected);
}

TEST_F(WalletTest, AccountMoveIsAllOrNothing)
{
    ASSERT_TRUE(m_wallet->AccountMove("from", "to", 5 * COIN_, "rent"));
    // A move is two entries, the debit first and then the credit, with neighbouring order indexes
    // and one shared time.
    std::vector<CAccountingEntry> entries = ReadTxStore(*m_wallet).vEntries;
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].nAmountDelta, -5 * COIN_);
    EXPECT_EQ(entries[1].nAmountDelta, 5 * COIN_);
    EXPECT_EQ(entries[1].nEntryOrderIndex, entries[0].nEntryOrderIndex + 1);
    EXPECT_EQ(entries[0].nEntryTime, entries[1].nEntryTime);
    EXPECT_EQ(entries[1].strEntryComment, "rent");
    EXPECT_EQ(m_wallet->GetAccountBalance("to", 0, MINE_SPENDABLE), 5 * COIN_);

    // The next order position is part of the snapshot because a move that fails must also give
    // back the indexes it took, or later entries would leave a gap.
    const int64_t nOrderBefore = ReadTxStore(*m_wallet).nOrderPosNext;
    const size_t nItemsBefore = ReadTxStore(*m_wallet).nOrderedItems;
    FailWritesOf("acentry");
    EXPECT_FALSE(m_wallet->AccountMove("from", "to", COIN_, "lost"));
    SetDbFaultInjector(nullptr);
    EXPECT_EQ(ReadTxStore(*m_wallet).vEntries.size(), 2U);
    EXPECT_EQ(ReadTxStore(*m_wallet).nOrderedItems, nItemsBefore);
    EXPECT_EQ(ReadTxStore(*m_wallet).nOrderPosNext, nOrderBefore);
    EXPECT_EQ(m_wallet->GetAccountBalance("to", 0, MINE_SPENDABLE), 5 * COIN_);
}

TEST_F(WalletTest, AccountKeyChangesOnceUsed)
{
    m_wallet->TopUpKeyPool(3);
    CPubKey key1, key2, key3;
    ASSERT_TRUE(m_wallet->GetAccountPubkey(key1, "acct", false));
    ASSERT_TRUE(m_wallet->GetAccountPubkey(key2, "acct", false));
    EXPECT_EQ(key1, key2);
    // A payment to the key is what makes it used. Until then, asking again for the same account
    // returns the same key.
    ConnectBlock({Payment({{GetScriptForDestination(key1.GetID()), COIN_}})});
    ASSERT_TRUE(m_wallet->GetAccountPubkey(key3, "acct", false));
    EXPECT_NE(key3, key1);
    CAddressBookData data;
    ASSERT_TRUE(m_wallet->GetAddressBookEntry(key3.GetID(), data));
    EXPECT_EQ(data.strLabel, "acct");
    EXPECT_EQ(data.strPurpose, "receive");
}

TEST_F(WalletSpendTest, FundingAddsInputsAndChangeButKeepsTheCallersParts)
{
    const CTransaction chosen = Fund(COIN_);
    Fund(5 * COIN_);
    CMutableTransaction tx;
    // The caller's input brings 1 coin against an output of 3, so funding has to add the coin of
    // 5. Its script is a marker that shows whether the input was touched.
    tx.vin.emplace_back(COutPoint(chosen.GetHash(), 0), CScript() << OP_1);
    tx.vout.emplace_back(3 * COIN_, CScript() << OP_1);
    const std::set<int64_t> poolBefore = m_wallet->KeyPool().GetKeyPoolIndexes();

    CAmount nFee;
    int nChangePos = -1;
    std::string strError;
    ASSERT_TRUE(m_wallet->FundTransaction(tx, nFee, false, CFeeRate(0), nChangePos, strError, false, true)) << strError;
    ASSERT_EQ(tx.vin.size(), 2U);
    EXPECT_EQ(tx.vin[0].scriptSig, CScript() << OP_1) << "the caller's input keeps its script";
    EXPECT_TRUE(tx.vin[1].scriptSig.empty()) << "added inputs are left unsigned";
    EXPECT_EQ(tx.vin[1].nSequence, 4294967294U);
    ASSERT_NE(nChangePos, -1);
    ASSERT_EQ(tx.vout.size(), 2U);
    // With two outputs, 1 - nChangePos is the index of the one that is not change, wherever the
    // wallet put it.
    EXPECT_EQ(tx.vout[1 - nChangePos].nValue, 3 * COIN_);
    // The inputs are 1 + 5 coins, so the change is what remains after the 3 paid out and the fee.
    EXPECT_EQ(tx.vout[nChangePos].nValue, 6 * COIN_ - 3 * COIN_ - nFee);
    EXPECT_TRUE(m_wallet->IsLockedCoin(tx.vin[1].prevout.hash, tx.vin[1].prevout.n));
    const std::set<int64_t> poolAfter = m_wallet->KeyPool().GetKeyPoolIndexes();
    // Both sets are sorted, as std::includes requires. The check allows the pool to have grown but
    // not to have lost an index.
    EXPECT_TRUE(std::includes(poolAfter.begin(), poolAfter.end(), poolBefore.begin(), poolBefore.end()))
        << "the change key is not used up";
}
