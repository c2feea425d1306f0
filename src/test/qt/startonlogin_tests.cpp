/*
 * Writes, reads and removes the desktop entry that starts the wallet on login, in an autostart
 * directory under the test's own configuration home. The network is taken from the command-line
 * arguments on each call, so changing -testnet in the middle of a test moves the later calls to
 * another entry file. Each test and each data row gets a fresh set of arguments before it and has
 * the directory removed after it, so none meets an entry left by another. The quoting of the
 * program path is tested on its own, without a file.
 */
#include "qt/util/startonlogin.h"

#include "test/args_test_util.h"
#include "test/qt/qttest_registry.h"
#include "util/chainparamsbase.h"
#include "util/util.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <boost/filesystem/operations.hpp>

#include <memory>

namespace {

// Reads the entry of the network now selected. Splitting at line breaks leaves an empty last
// element when the file ends in one; a file that cannot be opened gives an empty list, so check
// the size before using an index.
QStringList EntryLines()
{
    QFile file(QString::fromStdString(GUIUtil::GetAutostartFilePath(ChainNameFromCommandLine()).string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n');
}

} // namespace

class StartOnLoginTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<CEmptyArgsScope> m_args;

private Q_SLOTS:
    void init() { m_args = std::make_unique<CEmptyArgsScope>(); }
    // Qt Test runs this after a failed test too. The directory is removed while the arguments of
    // the test are still in place.
    void cleanup()
    {
        boost::filesystem::remove_all(GUIUtil::GetAutostartDir());
        m_args.reset();
    }

    void execArgumentQuoting_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("written");
        // What the file holds: the quoting of the Exec line, then the value escapes that double each backslash.
        QTest::newRow("plain") << "/usr/bin/corvane-qt" << true << "\"/usr/bin/corvane-qt\"";
        QTest::newRow("blank") << "/opt/my apps/corvane-qt" << true << "\"/opt/my apps/corvane-qt\"";
        // Traced: /a"b is first quoted to /a\"b, then the one backslash is doubled, so the file
        // holds two before the quotation mark.
        QTest::newRow("quote") << "/a\"b" << true << "\"/a\\\\\"b\"";
        QTest::newRow("dollar and backtick") << "/$x/`y`" << true << "\"/\\\\$x/\\\\`y\\\\`\"";
        // One backslash becomes two by the quoting and four by the value escapes.
        QTest::newRow("backslash") << "/a\\b" << true << "\"/a\\\\\\\\b\"";
        // A percent sign starts a field code in an Exec line, so it is doubled. No backslash is
        // involved, and the second step leaves it alone.
        QTest::newRow("percent") << "/100%/q" << true << "\"/100%%/q\"";
        // Refused, so the last column is not compared.
        QTest::newRow("line break") << "/a\nb" << false << "";
    }

    void execArgumentQuoting()
    {
        QFETCH(QString, arg);
        QFETCH(bool, ok);
        QFETCH(QString, written);
        std::string strOut;
        QCOMPARE(GUIUtil::QuoteDesktopExecArgument(arg.toStdString(), strOut), ok);
        if (ok) QCOMPARE(QString::fromStdString(strOut), written);
    }

    void entryPerNetwork()
    {
        // The test binary's XDG_CONFIG_HOME is a directory of its own.
        QCOMPARE(QString::fromStdString(GUIUtil::GetAutostartDir().string()),
                 QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/autostart");
        QVERIFY(GUIUtil::SetStartOnSystemStartup(ChainNameFromCommandLine(), false)); // nothing to remove
        QVERIFY(!GUIUtil::GetStartOnSystemStartup(ChainNameFromCommandLine()));

        QVERIFY(GUIUtil::SetStartOnSystemStartup(ChainNameFromCommandLine(), true));
        // Switching on twice has to succeed and leave one entry; the count of lines below would
        // show a second one appended.
        QVERIFY(GUIUtil::SetStartOnSystemStartup(ChainNameFromCommandLine(), true));
        QVERIFY(GUIUtil::GetStartOnSystemStartup(ChainNameFromCommandLine()));
        QCOMPARE(QString::fromStdString(GUIUtil::GetAutostartFilePath(ChainNameFromCommandLine()).filename().string()),
                 QString("corvane.desktop"));
        QStringList lines = EntryLines();
        QCOMPARE(lines.size(), 7); // six lines, each ended
        QCOMPARE(lines.mid(0, 3), (QStringList{"[Desktop Entry]", "Type=Application", "Name=Corvane"}));
        QVERIFY(lines[3].startsWith("Exec=\"/"));
        // Both network switches are written out even when off, so the login start does not depend
        // on a default.
        QVERIFY(lines[3].endsWith(" -min -testnet=0 -regtest=0"));
        QCOMPARE(lines.mid(4), (QStringList{"Terminal=false", "Hidden=false", ""}));

        // From here on ChainNameFromCommandLine() names the test network, and with it the file
        // that each following call works on.
        ForceSetArg("-testnet", "1");
        QCOMPARE(QString::fromStdString(GUIUtil::GetAutostartFilePath(ChainNameFromCommandLine()).filename().string()),
                 QString("corvane-test.desktop"));
        QVERIFY2(!GUIUtil::GetStartOnSystemStartup(ChainNameFromCommandLine()),
                 "the main network's entry is not the test network's");
        QVERIFY(GUIUtil::SetStartOnSystemStartup(ChainNameFromCommandLine(), true));
        lines = EntryLines();
        QCOMPARE(lines[2], QString("Name=Corvane (test)"));
        QVERIFY(lines[3].endsWith(" -min -testnet=1 -regtest=0"));
        // Switching on the test network has left the main network's entry in place.
        QVERIFY(boost::filesystem::exists(GUIUtil::GetAutostartDir() / "corvane.desktop"));
    }

    void hiddenEntriesReadAsOff()
    {
        // The entry already says Hidden=false, and the second line is not the Hidden key itself,
        // yet either one added at the end has to make the entry read as off.
        for (const char* pszLine : {"Hidden=true", "X-Hidden-Reason=true"}) {
            // Writes the entry anew on each turn. If the line added on the first turn remained,
            // the second would pass without testing its own.
            QVERIFY(GUIUtil::SetStartOnSystemStartup(ChainNameFromCommandLine(), true));
            QFile file(QString::fromStdString(GUIUtil::GetAutostartFilePath(ChainNameFromCommandLine()).string()));
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(pszLine) + "\n");
            // Closed before the entry is read again, so that the added line has left QFile's
            // buffer.
            file.close();
            QVERIFY2(!GUIUtil::GetStartOnSystemStartup(ChainNameFromCommandLine()), pszLine);
        }
    }
};
CORVANE_QT_TEST(StartOnLoginTests)

#include "startonlogin_tests.moc"
