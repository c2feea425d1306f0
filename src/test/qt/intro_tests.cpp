/*
 * Tests the data-directory dialog in two ways: directly, by giving an Intro paths or statuses and
 * reading its widgets, and through pickDataDirectory, where an answer prepared beforehand accepts
 * or rejects the modal dialog. The outcome of a choice is read back from QSettings and from the
 * -datadir argument. Both outlive a single dialog, so each test starts with cleared settings, an
 * empty argument scope and a fresh temporary directory.
 */
#include "qt/app/intro.h"

#include "test/args_test_util.h"
#include "test/qt/fakenode.h"
#include "test/qt/modalanswers.h"
#include "test/qt/qttest_registry.h"
#include "util/util.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The helpers find widgets by object name and use the result unchecked, so renaming one in the
// dialog crashes the tests instead of failing them.
QString ErrorText(const Intro& intro) { return intro.findChild<QLabel*>("errorMessage")->text(); }
QString FreeSpaceText(const Intro& intro) { return intro.findChild<QLabel*>("freeSpace")->text(); }
bool OkEnabled(const Intro& intro)
{
    return intro.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled();
}

// Answers the data-directory dialog that pickDataDirectory is about to run, once it is up.
void AnswerDialog(qttest::ModalAnswers& answers, bool fAccept, const QString& strPath = QString())
{
    // The lambda runs later, inside the dialog's own event loop, when this function has returned;
    // hence the captures by value. Without a path the dialog keeps the directory it proposed.
    answers.then<Intro>([fAccept, strPath](Intro* intro) {
        if (!strPath.isEmpty()) intro->setDataDirectory(strPath);
        fAccept ? intro->accept() : intro->reject();
    });
}

} // namespace

class IntroTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<CEmptyArgsScope> m_args;
    std::unique_ptr<QTemporaryDir> m_dir;
    qttest::FakeNode m_node; // reads the process's options, which each test sets

private Q_SLOTS:
    void init()
    {
        QSettings().clear();
        m_args = std::make_unique<CEmptyArgsScope>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        m_dir.reset();
        m_args.reset();
    }

    void statusOfEachKindOfPath()
    {
        // A plain file serves two cases: as the chosen path itself, and as a parent under which no
        // directory can be made.
        QFile file(m_dir->filePath("afile"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const struct {
            QString strPath;
            QString strStatus;
            bool fOk;
        } cases[] = {
            {m_dir->filePath("new/deeper"), "A new data directory will be created.", true},
            {m_dir->path(),
             "Directory already exists. Add <code>/name</code> if you intend to create a new directory here.", true},
            {m_dir->filePath("afile"), "Error: Path already exists, and is not a directory.", false},
            {m_dir->filePath("afile/below"), "Error: Cannot create data directory here.", false},
        };
        Intro intro(0);
        for (const auto& c : cases) {
            intro.setDataDirectory(c.strPath);
            // Setting a path disables OK at once, while the check answers through the event loop.
            // QTRY_COMPARE keeps that loop running until the text arrives.
            QVERIFY(!OkEnabled(intro)); // until the checker answers
            QTRY_COMPARE(ErrorText(intro), c.strStatus);
            QCOMPARE(OkEnabled(intro), c.fOk);
            const QLabel* error = intro.findChild<QLabel*>("errorMessage");
            QCOMPARE(error->styleSheet().contains("#800000"), !c.fOk);
            // An error leaves no free-space line; otherwise it states the gigabytes and ends with a point.
            if (c.fOk) {
                QVERIFY2(FreeSpaceText(intro).contains(" GB of free space available"),
                         qPrintable(FreeSpaceText(intro)));
                QVERIFY(FreeSpaceText(intro).endsWith("."));
            } else {
                QCOMPARE(FreeSpaceText(intro), QString());
            }
        }
    }

    void freeSpaceLineAgainstTheNeed()
    {
        Intro intro(0);
        // requiredSpace is static and set by the constructor, so it is checked right after the
        // dialog it belongs to; the pruned dialog below changes it to 16.
        QCOMPARE(Intro::requiredSpace, uint64_t(15));
        // Gigabytes are 10^9 bytes, cut off to whole ones: 12.5 shows as 12, which is below 15, so
        // the need is added and the line turns red.
        intro.setStatus(0, "A new data directory will be created.", 12500000000ULL);
        const QLabel* freeSpace = intro.findChild<QLabel*>("freeSpace");
        QCOMPARE(freeSpace->text(), QString("12 GB of free space available (of 15 GB needed)."));
        QVERIFY(freeSpace->styleSheet().contains("#800000"));
        // Exactly the needed amount is enough: the addition goes, and the colour from the previous
        // status must be cleared too.
        intro.setStatus(0, "A new data directory will be created.", 15000000000ULL);
        QCOMPARE(freeSpace->text(), QString("15 GB of free space available."));
        QCOMPARE(freeSpace->styleSheet(), QString());

        Intro pruned(550);
        QCOMPARE(Intro::requiredSpace, uint64_t(16));
        QVERIFY(pruned.findChild<QLabel*>("sizeWarningLabel")->text().contains("At least 16GB"));
    }

    void defaultAndCustomChoices()
    {
        Intro intro(0);
        // The path decides which choice is selected: the default directory locks the path field,
        // another one unlocks it.
        intro.setDataDirectory(Intro::getDefaultDataDirectory());
        QVERIFY(!intro.findChild<QLineEdit*>("dataDirectory")->isEnabled());
        intro.setDataDirectory(m_dir->path());
        QVERIFY(intro.findChild<QLineEdit*>("dataDirectory")->isEnabled());
        QVERIFY(intro.findChild<QPushButton*>("ellipsisButton")->isEnabled());
        QCOMPARE(intro.getDataDirectory(), m_dir->path());
    }

    void dataDirOptionBypassesTheChoice()
    {
        // With -datadir given, no dialog may open. No answer is prepared, and nothing may be
        // stored, since the option holds for this start only.
        ForceSetArg("-datadir", m_dir->path().toStdString());
        QVERIFY(Intro::pickDataDirectory(m_node));
        QVERIFY(QSettings().allKeys().isEmpty());
        QCOMPARE(GetArg("-datadir"), m_dir->path().toStdString());
    }

    void firstStartAsksAndRemembers()
    {
        // The test's home has no default data directory yet, so a first start asks.
        QVERIFY(!QDir(Intro::getDefaultDataDirectory()).exists());
        qttest::ModalAnswers refused;
        AnswerDialog(refused, false);
        QVERIFY(!Intro::pickDataDirectory(m_node));
        QVERIFY(refused.done());
        // A refusal must leave no trace, or the next start would not ask.
        QVERIFY(QSettings().allKeys().isEmpty());

        // This directory does not exist yet; accepting it has to create it.
        const QString strChosen = m_dir->filePath("chosen");
        qttest::ModalAnswers chosen;
        AnswerDialog(chosen, true, strChosen);
        QVERIFY(Intro::pickDataDirectory(m_node));
        QVERIFY(chosen.done());
        QVERIFY(QDir(strChosen).exists());
        QCOMPARE(QSettings().value("strDataDir").toString(), strChosen);
        QCOMPARE(QSettings().value("fReset").toBool(), false);
        QCOMPARE(GetArg("-datadir"), strChosen.toStdString());
    }

    void storedDirectoryIsUsedUnlessAskedToChoose()
    {
        QSettings().setValue("strDataDir", m_dir->path());
        QVERIFY(Intro::pickDataDirectory(m_node)); // exists: no dialog
        QCOMPARE(GetArg("-datadir"), m_dir->path().toStdString());

        // Choosing the default leaves -datadir unset.
        m_args.reset();
        // The old scope is ended first, as a plain assignment would build the new one before
        // destroying the old.
        m_args = std::make_unique<CEmptyArgsScope>();
        // Asks for the dialog although a usable directory is stored.
        ForceSetArg("-choosedatadir", "1");
        qttest::ModalAnswers defaulted;
        AnswerDialog(defaulted, true, Intro::getDefaultDataDirectory());
        QVERIFY(Intro::pickDataDirectory(m_node));
        QVERIFY(defaulted.done());
        QVERIFY(!IsArgSet("-datadir"));
        QCOMPARE(QSettings().value("strDataDir").toString(), Intro::getDefaultDataDirectory());
        // firstStartAsksAndRemembers requires that this directory does not exist, so it must not
        // be left behind for another run.
        QDir(Intro::getDefaultDataDirectory()).removeRecursively();
    }
};
CORVANE_QT_TEST(IntroTests)

#include "intro_tests.moc"
