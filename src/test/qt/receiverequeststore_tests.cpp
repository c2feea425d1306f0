// Stored payment requests in a real wallet: the wallet model's keys and the order they load in (over a wallet
// without a file), and a request made in the request table that is written into the wallet file, read back after a
// restart and erased, as Berkeley DB's own db5.3_dump shows the file.
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "primitives/key.h"
#include "qt/models/recentrequeststablemodel.h"
#include "qt/models/walletmodel.h"
#include "script/standard.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "util/datadir.h"
#include "util/sync.h"
#include "util/util.h"
#include "wallet/db.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <QDebug>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// Closes the database environment, so that every record is in the file itself and a reader sees it.
void CloseWalletEnvironment()
{
    bitdb.Flush(true);
    bitdb.Close();
    LOCK(bitdb.cs_env);
    bitdb.mapFileUseCount.clear();
}

// The records of the wallet file's main database as db5.3_dump -p prints them (printable bytes as they are).
QString DumpWallet(const QString& path)
{
    QProcess dump;
    dump.start("db5.3_dump", {"-p", "-s", "main", path});
    if (!dump.waitForFinished(60000) || dump.exitCode() != 0) {
        qWarning() << "db5.3_dump" << path << "failed:" << dump.readAllStandardError();
        return QString();
    }
    return QString::fromLatin1(dump.readAllStandardOutput());
}

} // namespace

class ReceiveRequestStoreTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;

private Q_SLOTS:
    // Keys are "rr" and the id; only such keys load, in the wallet's order (by destination, then key as text).
    void keysAndLoadOrder()
    {
        CWallet wallet;
        WalletModel model(nullptr, interfaces::MakeWallet(wallet), nullptr);
        const CTxDestination a = CKeyID(uint160(std::vector<unsigned char>(20, 1)));
        const CTxDestination b = CKeyID(uint160(std::vector<unsigned char>(20, 2)));
        const std::string strA = EncodeDestination(a), strB = EncodeDestination(b);

        QVERIFY(!model.saveReceiveRequest("not an address", 1, "x"));
        QVERIFY(model.saveReceiveRequest(strA, 7, "seven"));
        std::string strValue;
        QVERIFY(wallet.GetDestData(a, "rr7", &strValue));
        QCOMPARE(strValue, std::string("seven"));
        QVERIFY(model.saveReceiveRequest(strA, 7, ""));
        QVERIFY(!wallet.GetDestData(a, "rr7"));
        QVERIFY(!model.saveReceiveRequest(strA, 7, ""));
        QVERIFY(model.saveReceiveRequest(strA, -3, "minus"));
        QVERIFY(wallet.GetDestData(a, "rr-3"));

        for (const auto& pair : std::vector<std::pair<std::string, std::string>>{
                 {"rr2", "a2"}, {"rr10", "a10"}, {"rr", "bare"}, {"rx5", "other"}})
            QVERIFY(wallet.AddDestData(a, pair.first, pair.second));
        QVERIFY(wallet.AddDestData(b, "rr1", "b1"));
        std::vector<std::string> vRequests;
        model.loadReceiveRequests(vRequests);
        QCOMPARE(vRequests, (std::vector<std::string>{"minus", "a10", "a2", "b1"}));
    }

    void storedInTheWalletFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ForceSetArg("-datadir", dir.path().toStdString());
        ClearDatadirCache();
        const QString walletPath = QString::fromStdString((GetDataDir() / "wallet.dat").string());

        std::string strAddress;
        {
            CWallet wallet("wallet.dat");
            bool fFirstRun = true;
            QCOMPARE(wallet.LoadWallet(fFirstRun), int(WALLET_LOAD_OK));
            CPubKey key;
            QVERIFY(wallet.GetKeyFromPool(key));
            strAddress = EncodeDestination(CTxDestination(key.GetID()));
            WalletModel model(nullptr, interfaces::MakeWallet(wallet), nullptr);
            RecentRequestsTableModel* requests = model.getRecentRequestsTableModel();
            QCOMPARE(requests->rowCount(), 0);
            requests->addNewRequest(
                SendCoinsRecipient(QString::fromStdString(strAddress), "rent for March", 25 * ONE_COIN, "thanks"));
            QCOMPARE(requests->rowCount(), 1);
        }
        CloseWalletEnvironment();
        const QString key = QString::fromStdString(strAddress) + "\\03rr1";
        QString dump = DumpWallet(walletPath);
        QVERIFY2(dump.contains("destdata"), qPrintable(dump));
        QVERIFY2(dump.contains(key), qPrintable(dump));
        QVERIFY(dump.contains("rent for March"));

        {
            CWallet wallet("wallet.dat");
            bool fFirstRun = true;
            QCOMPARE(wallet.LoadWallet(fFirstRun), int(WALLET_LOAD_OK));
            WalletModel model(nullptr, interfaces::MakeWallet(wallet), nullptr);
            RecentRequestsTableModel* requests = model.getRecentRequestsTableModel();
            QCOMPARE(requests->rowCount(), 1);
            const RecentRequestEntry& entry = requests->entry(0);
            QCOMPARE(entry.id, int64_t(1));
            QCOMPARE(entry.recipient.address, QString::fromStdString(strAddress));
            QCOMPARE(entry.recipient.label, QString("rent for March"));
            QCOMPARE(entry.recipient.amount, 25 * ONE_COIN);
            QCOMPARE(entry.recipient.message, QString("thanks"));
            QVERIFY(requests->removeRows(0, 1));
            QCOMPARE(requests->rowCount(), 0);
        }
        CloseWalletEnvironment();
        dump = DumpWallet(walletPath);
        QVERIFY(!dump.isEmpty());
        QVERIFY2(!dump.contains(key), qPrintable(dump));
        QVERIFY(!dump.contains("rent for March"));
        ClearDatadirCache();
    }
};

CORVANE_QT_TEST(ReceiveRequestStoreTests)

#include "receiverequeststore_tests.moc"
