// The wallet model's payments. Against a fake wallet: the outcome of preparing for each kind of bad input, in the
// order the checks run, the fee boundary, the recipients that pay the fee getting what the created outputs pay,
// what sending stores, records in the address book and announces, and the same for signed payment requests with
// their expiry. Against a real wallet on a small regtest chain: the transaction prepared and sent pays what the
// recipients say, lands in the wallet with its message, and obeys the coin control.
#include "qt/models/walletmodel.h"

#include "interfaces/coincontrol.h"
#include "interfaces/pendingwallettx.h"
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "primitives/key.h"
#include "primitives/streams.h"
#include "qt/models/paymentrequest.pb.h"
#include "qt/models/paymentrequestplus.h"
#include "qt/models/walletmodeltransaction.h"
#include "script/standard.h"
#include "test/qt/fakewallet.h"
#include "test/qt/fakewalletmodel.h"
#include "test/qt/netconfig.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "test/qt/testchain.h"
#include "util/utiltime.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const CAmount COIN_ = 100000000;
const unsigned int MSG_ERROR_STYLE = 0x10000402;

// Regtest addresses of twenty bytes of one value, Base58Check unless cash-address form is asked for.
QString Address(unsigned char nFill, bool fCashAddr = false)
{
    return qttest::NetConfig("regtest", fCashAddr).address(nFill);
}
CScript ScriptOf(const QString& address) { return GetScriptForDestination(DecodeDestination(address.toStdString())); }

SendCoinsRecipient Recipient(const QString& address, CAmount amount, bool fSubtractFee = false,
                             const QString& label = QString(), const QString& message = QString())
{
    SendCoinsRecipient rcp(address, label, amount, message);
    rcp.fSubtractFeeFromAmount = fSubtractFee;
    return rcp;
}

// A recipient paying a signed payment request with these outputs (script, amount; amount 0 leaves the field out),
// expiring at nExpires unless that is 0.
SendCoinsRecipient RequestRecipient(const std::vector<std::pair<CScript, CAmount>>& vOutputs, bool fSubtractFee = false,
                                    int64_t nExpires = 0, const QString& message = QString())
{
    payments::PaymentDetails details;
    details.set_network("regtest");
    details.set_time(GetTime());
    if (nExpires) details.set_expires(nExpires);
    for (const auto& out : vOutputs) {
        payments::Output* output = details.add_outputs();
        output->set_script(std::string(out.first.begin(), out.first.end()));
        if (out.second) output->set_amount(out.second);
    }
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    SendCoinsRecipient rcp("paid by request", "", 0, message);
    const std::string strRequest = request.SerializeAsString();
    if (!rcp.paymentRequest.parse(QByteArray(strRequest.data(), int(strRequest.size())))) qFatal("request unread");
    rcp.fSubtractFeeFromAmount = fSubtractFee;
    return rcp;
}

// A model over a fake wallet with 10 CORV, a creation fee of 10,000 and a fee ceiling of 1 CORV.
struct FakeFixture : qttest::FakeWalletModel {
    FakeFixture()
        : FakeWalletModel([](qttest::FakeWallet& w) {
              w.balances.nBalance = 10 * COIN_;
              w.nCreateFee = 10000;
              w.nMaxTxFee = COIN_;
          })
    {
    }
};

// A real wallet without a file behind the interface and a model over it.
struct RealFixture {
    CWallet wallet;
    WalletModel* model = nullptr;
    std::unique_ptr<WalletModel> owner;
    RealFixture()
    {
        wallet.TopUpKeyPool(3);
        owner = std::make_unique<WalletModel>(nullptr, interfaces::MakeWallet(wallet), nullptr);
        model = owner.get();
    }
};

CAmount PaidTo(const CTransaction& tx, const CScript& script)
{
    CAmount nPaid = 0;
    for (const CTxOut& txout : tx.vout)
        if (txout.scriptPubKey == script) nPaid += txout.nValue;
    return nPaid;
}

} // namespace

class WalletModelSendTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<CAmount>("CAmount");
        qRegisterMetaType<interfaces::Wallet*>();
        qRegisterMetaType<SendCoinsRecipient>();
    }

    // Each check of preparing, with the inputs that show its place in the order; the wallet is asked to create
    // only when every check before creation passed.
    void prepareStatusesInOrder_data()
    {
        QTest::addColumn<QList<SendCoinsRecipient>>("recipients");
        QTest::addColumn<QString>("failReason"); // non-empty: creation fails so
        QTest::addColumn<CAmount>("fee");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("created"); // the wallet was asked to create

        const QString a = Address(0x11), b = Address(0x22), bad = qttest::SpoiltAddress(Address(0x33));
        using L = QList<SendCoinsRecipient>;
        const QString none;
        QTest::newRow("nothing to send") << L{} << none << CAmount(10000) << int(WalletModel::SendOk) << false;
        QTest::newRow("bad address after a repeated one")
            << L{Recipient(a, COIN_), Recipient(a, COIN_), Recipient(bad, COIN_)} << none << CAmount(10000)
            << int(WalletModel::BadAddress) << false;
        QTest::newRow("empty address") << L{Recipient("", COIN_)} << none << CAmount(10000)
                                       << int(WalletModel::BadAddress) << false;
        QTest::newRow("amount 0") << L{Recipient(a, 0)} << none << CAmount(10000) << int(WalletModel::BadAmount)
                                  << false;
        QTest::newRow("negative amount after a repeated address")
            << L{Recipient(a, COIN_), Recipient(a, -1)} << none << CAmount(10000) << int(WalletModel::BadAmount)
            << false;
        QTest::newRow("repeated address") << L{Recipient(a, COIN_), Recipient(b, COIN_), Recipient(a, 2)} << none
                                          << CAmount(10000) << int(WalletModel::RepeatedAddress) << false;
        QTest::newRow("one destination in both address forms")
            << L{Recipient(Address(0x11, true), COIN_), Recipient(a, COIN_)} << none << CAmount(10000)
            << int(WalletModel::SendOk) << true;
        QTest::newRow("above the balance") << L{Recipient(a, 6 * COIN_), Recipient(b, 4 * COIN_ + 1)} << none
                                           << CAmount(10000) << int(WalletModel::OverBalance) << false;
        QTest::newRow("the whole balance, but not its fee")
            << L{Recipient(a, 10 * COIN_)} << QString("Insufficient funds") << CAmount(10000)
            << int(WalletModel::OverBalanceWithFee) << true;
        QTest::newRow("failed within the balance") << L{Recipient(a, COIN_)} << QString("Transaction too large")
                                                   << CAmount(10000) << int(WalletModel::CreateFailed) << true;
        QTest::newRow("failed while a recipient pays the fee")
            << L{Recipient(a, 10 * COIN_, true)} << QString("Insufficient funds") << CAmount(10000)
            << int(WalletModel::CreateFailed) << true;
        QTest::newRow("fee at the ceiling")
            << L{Recipient(a, COIN_)} << none << COIN_ << int(WalletModel::SendOk) << true;
        QTest::newRow("fee a mirell above the ceiling")
            << L{Recipient(a, COIN_)} << none << COIN_ + 1 << int(WalletModel::FeeTooHigh) << true;
    }
    void prepareStatusesInOrder()
    {
        QFETCH(QList<SendCoinsRecipient>, recipients);
        QFETCH(QString, failReason);
        QFETCH(CAmount, fee);
        QFETCH(int, status);
        QFETCH(bool, created);

        FakeFixture f;
        f.wallet->strCreateFailReason = failReason.toStdString();
        f.wallet->nCreateFee = fee;
        QSignalSpy messages(f.model.get(), &WalletModel::message);
        WalletModelTransaction transaction(recipients);
        QCOMPARE(int(f.model->prepareTransaction(transaction, nullptr).status), status);
        QCOMPARE(f.wallet->vCreateCalls.size(), size_t(created ? 1 : 0));
        QCOMPARE(transaction.getTransaction() != nullptr, created);
        if (created) QCOMPARE(transaction.getTransactionFee(), fee);

        // Only a creation failure the balance does not explain shows the wallet's reason.
        if (status == WalletModel::CreateFailed) {
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages[0][0].toString(), QString("Send Coins"));
            QCOMPARE(messages[0][1].toString(), failReason);
            QCOMPARE(messages[0][2].toUInt(), MSG_ERROR_STYLE);
        } else {
            QCOMPARE(messages.count(), 0);
        }
    }

    // With coin control, the balance is what the chosen outputs leave, and the coin control reaches creation.
    void coinControlSetsTheBalance()
    {
        FakeFixture f;
        f.wallet->nAvailableBalance = 2 * COIN_;
        interfaces::CCoinControl coinControl;
        coinControl.nMinimumTotalFee = 50000;
        WalletModelTransaction tooMuch({Recipient(Address(0x11), 3 * COIN_)});
        QCOMPARE(int(f.model->prepareTransaction(tooMuch, &coinControl).status), int(WalletModel::OverBalance));
        WalletModelTransaction enough({Recipient(Address(0x11), 2 * COIN_)});
        QCOMPARE(int(f.model->prepareTransaction(enough, &coinControl).status), int(WalletModel::SendOk));
        QCOMPARE(f.wallet->vCreateMinimumFees, std::vector<CAmount>{50000});
        // Without one, the wallet's balance; and creation gets no coin control.
        WalletModelTransaction plain({Recipient(Address(0x11), 3 * COIN_)});
        QCOMPARE(int(f.model->prepareTransaction(plain, nullptr).status), int(WalletModel::SendOk));
        QCOMPARE(f.wallet->vCreateMinimumFees.back(), CAmount(-1));
    }

    // The recipients that pay the fee end with what their outputs pay, wherever the change output went; the
    // others keep their amounts, and the outputs are asked for in recipient order with their fee flags.
    void feePayersGetWhatTheOutputsPay_data()
    {
        QTest::addColumn<int>("changePosition");
        QTest::newRow("no change") << -1;
        QTest::newRow("change first") << 0;
        QTest::newRow("change between") << 1;
        QTest::newRow("change last") << 3;
    }
    void feePayersGetWhatTheOutputsPay()
    {
        QFETCH(int, changePosition);
        FakeFixture f;
        f.wallet->nCreateFee = 10001;
        f.wallet->nChangePosition = changePosition;
        f.wallet->nChange = 7 * COIN_;
        const QString a = Address(0x11), b = Address(0x22), c = Address(0x33);
        WalletModelTransaction transaction(
            {Recipient(a, COIN_, true), Recipient(b, 2 * COIN_), Recipient(c, 3 * COIN_, true)});
        QCOMPARE(int(f.model->prepareTransaction(transaction, nullptr).status), int(WalletModel::SendOk));

        const std::vector<interfaces::CRecipient>& vecSend = f.wallet->vCreateCalls.at(0);
        QCOMPARE(vecSend.size(), size_t(3));
        QVERIFY(vecSend[0].scriptPubKey == ScriptOf(a) && vecSend[0].nAmount == COIN_ &&
                vecSend[0].fSubtractFeeFromAmount);
        QVERIFY(vecSend[1].scriptPubKey == ScriptOf(b) && !vecSend[1].fSubtractFeeFromAmount);
        QVERIFY(vecSend[2].scriptPubKey == ScriptOf(c) && vecSend[2].fSubtractFeeFromAmount);

        const QList<SendCoinsRecipient> recipients = transaction.getRecipients();
        QCOMPARE(recipients[0].amount, COIN_ - 5000 - 1);
        QCOMPARE(recipients[1].amount, 2 * COIN_);
        QCOMPARE(recipients[2].amount, 3 * COIN_ - 5000);
        QCOMPARE(transaction.getTotalTransactionAmount() + transaction.getTransactionFee(), 6 * COIN_);
    }

    // Sending stores a message only for recipients that have one, announces every recipient with the same
    // transaction as the network carries it, and reports the new balance at once.
    void sendStoresMessagesAndAnnouncesEachRecipient()
    {
        FakeFixture f;
        f.wallet->nChangePosition = 1;
        const QString a = Address(0x11), b = Address(0x22), c = Address(0x33);
        WalletModelTransaction transaction({Recipient(a, COIN_, false, "alice", "for the rent"), Recipient(b, COIN_),
                                            Recipient(c, COIN_, false, "", "¡gracias!")});
        QCOMPARE(int(f.model->prepareTransaction(transaction, nullptr).status), int(WalletModel::SendOk));

        QSignalSpy balances(f.model.get(), &WalletModel::balanceChanged);
        QSignalSpy sent(f.model.get(), &WalletModel::coinsSent);
        f.wallet->balances.nBalance = 7 * COIN_;
        QCOMPARE(int(f.model->sendCoins(transaction).status), int(WalletModel::SendOk));

        QCOMPARE(f.wallet->vCommitted.size(), size_t(1));
        const interfaces::PendingWalletTx::OrderForm expected{{"Message", "for the rent"}, {"Message", "¡gracias!"}};
        QVERIFY(f.wallet->vCommitted[0].second == expected);

        CDataStream ssTx(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        ssTx << f.wallet->vCommitted[0].first;
        const QByteArray serialized(ssTx.data(), int(ssTx.size()));
        QCOMPARE(sent.count(), 3);
        const QStringList addresses{a, b, c};
        for (int i = 0; i < 3; i++) {
            QCOMPARE(sent[i][0].value<interfaces::Wallet*>(), static_cast<interfaces::Wallet*>(f.wallet));
            QCOMPARE(sent[i][1].value<SendCoinsRecipient>().address, addresses[i]);
            QCOMPARE(sent[i][2].toByteArray(), serialized);
        }
        QCOMPARE(balances.count(), 1);
        QCOMPARE(balances[0][0].value<interfaces::WalletBalances>().nBalance, 7 * COIN_);
    }

    // The address book after a send: a new address with its label and the purpose "send"; a known one with
    // another label (the empty one too) gets that label and keeps its purpose; the same label writes nothing.
    void sendRecordsTheAddressesPaid()
    {
        FakeFixture f;
        const QString a = Address(0x11), b = Address(0x22), c = Address(0x33), d = Address(0x44);
        const auto dest = [](const QString& address) { return DecodeDestination(address.toStdString()); };
        f.wallet->mapSendAddressBook[dest(b)] = {"bob", "receive"};
        f.wallet->mapSendAddressBook[dest(c)] = {"carol", "send"};
        f.wallet->mapSendAddressBook[dest(d)] = {"dave", "send"};
        WalletModelTransaction transaction({Recipient(a, COIN_, false, "alice"), Recipient(b, COIN_, false, "robert"),
                                            Recipient(c, COIN_, false, "carol"), Recipient(d, COIN_, false, "")});
        QCOMPARE(int(f.model->prepareTransaction(transaction, nullptr).status), int(WalletModel::SendOk));
        QCOMPARE(int(f.model->sendCoins(transaction).status), int(WalletModel::SendOk));
        QCOMPARE(f.wallet->vAddressBookWrites, (std::vector<std::string>{"alice send", "robert ", " "}));
        QCOMPARE(f.wallet->mapSendAddressBook[dest(b)].second, std::string("receive"));
    }

    // A rejected commit records nothing and announces nothing; a transaction given up unsent gives its change key
    // back.
    void rejectedOrAbandonedSendLeavesNoTrace()
    {
        FakeFixture f;
        QSignalSpy sent(f.model.get(), &WalletModel::coinsSent);
        {
            WalletModelTransaction transaction({Recipient(Address(0x11), COIN_, false, "alice")});
            QCOMPARE(int(f.model->prepareTransaction(transaction, nullptr).status), int(WalletModel::SendOk));
            QCOMPARE(*f.wallet->pnPendingAlive, 1);
            f.wallet->fCommitFails = true;
            QCOMPARE(int(f.model->sendCoins(transaction).status), int(WalletModel::CommitRejected));
        }
        QCOMPARE(*f.wallet->pnPendingAlive, 0);
        QCOMPARE(sent.count(), 0);
        QVERIFY(f.wallet->vAddressBookWrites.empty());
    }

    // A payment request pays its non-zero outputs and is no address: its outputs are not checked as addresses
    // nor counted as repeats; one whose outputs all pay nothing is a bad amount. When it pays the fee its amount
    // becomes what its outputs pay, the change output skipped.
    void paymentRequestPaysItsOutputs()
    {
        const CScript x = ScriptOf(Address(0x66)), y = ScriptOf(Address(0x77));
        {
            FakeFixture f;
            WalletModelTransaction nothing({Recipient(Address(0x11), 1), RequestRecipient({{x, 0}, {y, 0}})});
            QCOMPARE(int(f.model->prepareTransaction(nothing, nullptr).status), int(WalletModel::BadAmount));
        }
        FakeFixture f;
        f.wallet->nCreateFee = 10000;
        f.wallet->nChangePosition = 1;
        const QString a = Address(0x11);
        WalletModelTransaction transaction({RequestRecipient({{x, COIN_}, {y, 0}, {x, 2 * COIN_}}, true),
                                            RequestRecipient({{x, 3 * COIN_}}), Recipient(a, COIN_)});
        QCOMPARE(int(f.model->prepareTransaction(transaction, nullptr).status), int(WalletModel::SendOk));
        const std::vector<interfaces::CRecipient>& vecSend = f.wallet->vCreateCalls.at(0);
        QCOMPARE(vecSend.size(), size_t(4));
        QVERIFY(vecSend[0].scriptPubKey == x && vecSend[0].nAmount == COIN_ && vecSend[0].fSubtractFeeFromAmount);
        QVERIFY(vecSend[1].scriptPubKey == x && vecSend[1].nAmount == 2 * COIN_ && vecSend[1].fSubtractFeeFromAmount);
        QVERIFY(vecSend[2].scriptPubKey == x && !vecSend[2].fSubtractFeeFromAmount);
        const QList<SendCoinsRecipient> recipients = transaction.getRecipients();
        QCOMPARE(recipients[0].amount, 3 * COIN_ - 10000);
        QCOMPARE(recipients[1].amount, 3 * COIN_);
        QCOMPARE(recipients[2].amount, COIN_);
    }

    // Sending with a payment request stores the request (and not its recipient's message), leaves the address
    // book alone for it, and refuses the whole send when any request has expired.
    void paymentRequestIsStoredOrExpires()
    {
        const CScript x = ScriptOf(Address(0x66));
        {
            FakeFixture f;
            const SendCoinsRecipient paid = RequestRecipient({{x, COIN_}}, false, 0, "unstored message");
            WalletModelTransaction transaction({paid, Recipient(Address(0x11), COIN_, false, "alice", "stored")});
            QCOMPARE(int(f.model->prepareTransaction(transaction, nullptr).status), int(WalletModel::SendOk));
            QSignalSpy sent(f.model.get(), &WalletModel::coinsSent);
            QCOMPARE(int(f.model->sendCoins(transaction).status), int(WalletModel::SendOk));
            std::string strRequest;
            QVERIFY(paid.paymentRequest.SerializeToString(&strRequest));
            const interfaces::PendingWalletTx::OrderForm expected{{"PaymentRequest", strRequest},
                                                                  {"Message", "stored"}};
            QVERIFY(f.wallet->vCommitted.at(0).second == expected);
            QCOMPARE(f.wallet->vAddressBookWrites, std::vector<std::string>{"alice send"});
            QCOMPARE(sent.count(), 2);
            QVERIFY(sent[0][1].value<SendCoinsRecipient>().paymentRequest.IsInitialized());
        }
        FakeFixture f;
        WalletModelTransaction transaction({RequestRecipient({{x, COIN_}}, false, GetTime() + 3600),
                                            RequestRecipient({{x, COIN_}}, false, GetTime() - 1)});
        // Preparing does not look at the expiry; sending does, and commits nothing.
        QCOMPARE(int(f.model->prepareTransaction(transaction, nullptr).status), int(WalletModel::SendOk));
        QCOMPARE(int(f.model->sendCoins(transaction).status), int(WalletModel::RequestExpired));
        QVERIFY(f.wallet->vCommitted.empty());
        QCOMPARE(transaction.getTransaction()->orderForm().size(), size_t(1));
    }

    // A real wallet: the prepared transaction pays each recipient its amount, its fee is what the inputs leave, and
    // once sent it is in the wallet with the message, the payee in the address book.
    void realWalletPaysTheAnnouncedAmounts()
    {
        qttest::CTestChain chain;
        RealFixture f;
        chain.Fund(f.wallet, {10 * COIN_});
        QCOMPARE(f.model->getBalances().nBalance, 10 * COIN_);
        const QString a = Address(0x11), b = Address(0x22);
        WalletModelTransaction transaction(
            {Recipient(a, COIN_, false, "alice", "for the rent"), Recipient(b, 2 * COIN_, false, "bob")});
        QCOMPARE(int(f.model->prepareTransaction(transaction, nullptr).status), int(WalletModel::SendOk));
        const CTransaction tx = transaction.getTransaction()->get();
        QCOMPARE(PaidTo(tx, ScriptOf(a)), COIN_);
        QCOMPARE(PaidTo(tx, ScriptOf(b)), 2 * COIN_);
        QVERIFY(transaction.getTransactionFee() > 0);
        QCOMPARE(tx.GetValueOut() + transaction.getTransactionFee(), 10 * COIN_);
        QCOMPARE(transaction.getTransactionSize(), int(GetSerializeSize(tx, SERIALIZE_NETWORK, PROTOCOL_VERSION)));

        QSignalSpy sent(f.model, &WalletModel::coinsSent);
        QCOMPARE(int(f.model->sendCoins(transaction).status), int(WalletModel::SendOk));
        const CWalletTx* pwtx = f.wallet.GetWalletTx(tx.GetHash());
        QVERIFY(pwtx);
        QVERIFY(pwtx->vOrderEntries == (std::vector<std::pair<std::string, std::string>>{{"Message", "for the rent"}}));
        CAddressBookData data;
        QVERIFY(f.wallet.GetAddressBookEntry(DecodeDestination(a.toStdString()), data));
        QCOMPARE(data.strLabel, std::string("alice"));
        QCOMPARE(data.strPurpose, std::string("send"));
        QCOMPARE(sent.count(), 2);
        CDataStream ssTx(sent[0][2].toByteArray().constData(),
                         sent[0][2].toByteArray().constData() + sent[0][2].toByteArray().size(), SERIALIZE_NETWORK,
                         PROTOCOL_VERSION);
        CTransaction txSent;
        ssTx >> txSent;
        QCOMPARE(txSent.GetHash(), tx.GetHash());
    }

    // A real wallet: the whole balance needs its fee on top, unless the recipient pays it; then the recipient's
    // amount is what its output pays.
    void realWalletFeeFromTheAmount()
    {
        qttest::CTestChain chain;
        RealFixture f;
        chain.Fund(f.wallet, {10 * COIN_});
        const QString a = Address(0x11);
        WalletModelTransaction onTop({Recipient(a, 10 * COIN_)});
        QCOMPARE(int(f.model->prepareTransaction(onTop, nullptr).status), int(WalletModel::OverBalanceWithFee));
        QVERIFY(onTop.getTransactionFee() > 0);

        WalletModelTransaction fromAmount({Recipient(a, 10 * COIN_, true)});
        QCOMPARE(int(f.model->prepareTransaction(fromAmount, nullptr).status), int(WalletModel::SendOk));
        const CTransaction tx = fromAmount.getTransaction()->get();
        QCOMPARE(tx.vout.size(), size_t(1));
        QCOMPARE(fromAmount.getRecipients()[0].amount, tx.vout[0].nValue);
        QCOMPARE(tx.vout[0].nValue + fromAmount.getTransactionFee(), 10 * COIN_);
    }

    // A real wallet under coin control: only the chosen output counts and is spent, the change goes where the
    // coin control says, and its minimum total fee meets the fee ceiling exactly or passes it.
    void realWalletObeysTheCoinControl()
    {
        qttest::CTestChain chain;
        RealFixture f;
        const CTransaction funding = chain.Fund(f.wallet, {3 * COIN_, 7 * COIN_});
        interfaces::CCoinControl coinControl;
        coinControl.Select(COutPoint(funding.GetHash(), 0));
        coinControl.destChange = DecodeDestination(Address(0x55).toStdString());
        QCOMPARE(f.model->getBalance(&coinControl), 3 * COIN_);

        WalletModelTransaction tooMuch({Recipient(Address(0x11), 4 * COIN_)});
        QCOMPARE(int(f.model->prepareTransaction(tooMuch, &coinControl).status), int(WalletModel::OverBalance));

        coinControl.nMinimumTotalFee = maxTxFee;
        WalletModelTransaction atCeiling({Recipient(Address(0x11), COIN_)});
        QCOMPARE(int(f.model->prepareTransaction(atCeiling, &coinControl).status), int(WalletModel::SendOk));
        const CTransaction tx = atCeiling.getTransaction()->get();
        QCOMPARE(atCeiling.getTransactionFee(), maxTxFee);
        QCOMPARE(tx.vin.size(), size_t(1));
        QVERIFY(tx.vin[0].prevout == COutPoint(funding.GetHash(), 0));
        QCOMPARE(PaidTo(tx, ScriptOf(Address(0x55))), 2 * COIN_ - maxTxFee);

        coinControl.nMinimumTotalFee = maxTxFee + 1;
        WalletModelTransaction aboveCeiling({Recipient(Address(0x11), COIN_)});
        QCOMPARE(int(f.model->prepareTransaction(aboveCeiling, &coinControl).status), int(WalletModel::FeeTooHigh));
    }
};

CORVANE_QT_TEST(WalletModelSendTests)

#include "walletmodel_send_tests.moc"
