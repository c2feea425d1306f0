/*
 * Writes small item models to CSV files and checks the bytes on disk, the cells another CSV reader
 * gets from them, and the outcome of writes that cannot succeed. Each case builds a model, hands
 * it to a CSVModelWriter, chooses model columns and roles with addColumn, and then calls write().
 * Results are compared as raw bytes through ReadAll or as parsed rows through Python. The cases
 * share one temporary directory, so files written by one are still there for the next.
 */
#include "qt/util/csvmodelwriter.h"

#include "test/qt/csvreadback.h"
#include "test/qt/qttest_registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// with contents that are not empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class CSVModelWriterTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void fieldsAreQuotedAndReadBack()
    {
        // One value for each risk: a quote, a comma, a line break, letters outside ASCII, and an
        // empty cell.
        const QStringList vValues{"a\"b", "one, two", "line\nbreak", "Zürich €", ""};
        QStandardItemModel model(vValues.size(), 2);
        for (int i = 0; i < vValues.size(); ++i) {
            model.setData(model.index(i, 0), vValues[i], Qt::EditRole);
            // Column 1 carries a flag under UserRole, true in even rows. Only row 0 also gets a
            // date under DisplayRole, so the other date cells stay empty.
            model.setData(model.index(i, 1), i % 2 == 0, Qt::UserRole);
        }
        model.setData(model.index(0, 1), QDateTime(QDate(2026, 12, 20), QTime(1, 2, 3), Qt::UTC), Qt::DisplayRole);

        const QString path = dir.filePath("fields.csv");
        CSVModelWriter writer(path);
        writer.setModel(&model);
        writer.addColumn("Label \"x\"", 0);
        // This column and the next read the same model column under different roles.
        writer.addColumn("Flag", 1, Qt::UserRole);
        writer.addColumn("Date", 1, Qt::DisplayRole);
        QVERIFY(writer.write());

        const QByteArray data = ReadAll(path);
        QVERIFY(data.startsWith(
            "\"Label \"\"x\"\"\",\"Flag\",\"Date\"\n\"a\"\"b\",\"true\",\"2026-12-20T01:02:03.000Z\"\n"));
        // The last value is at index 4: an empty label, an even row and no date.
        QVERIFY(data.endsWith("\"\",\"true\",\"\"\n"));
        QVERIFY(data.contains(QString("\"Zürich €\"").toUtf8()));

        const QJsonArray vRows = qttest::ReadCsvWithPython(path);
        // The line break inside a value must not add a row: five values and the header make six.
        QCOMPARE(vRows.size(), vValues.size() + 1);
        QCOMPARE(vRows[0].toArray(), (QJsonArray{"Label \"x\"", "Flag", "Date"}));
        for (int i = 0; i < vValues.size(); ++i) {
            QCOMPARE(vRows[i + 1].toArray()[0].toString(), vValues[i]);
            QCOMPARE(vRows[i + 1].toArray()[1].toString(), QString(i % 2 == 0 ? "true" : "false"));
        }
    }

    void emptyModelOrColumns()
    {
        const QString path = dir.filePath("empty.csv");
        CSVModelWriter noModel(path);
        noModel.addColumn("Address", 0);
        QVERIFY(noModel.write());
        QCOMPARE(ReadAll(path), QByteArray("\"Address\"\n"));

        QStandardItemModel model(3, 1);
        // Reuses the path, so this write also has to replace the earlier contents.
        CSVModelWriter noColumns(path);
        noColumns.setModel(&model);
        QVERIFY(noColumns.write());
        // One empty line for the header and one for each of the three rows.
        QCOMPARE(ReadAll(path), QByteArray("\n\n\n\n"));
    }

    void unwritablePathFails()
    {
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), "new");

        CSVModelWriter missingDir(dir.filePath("no/such/dir/out.csv"));
        missingDir.setModel(&model);
        missingDir.addColumn("A", 0);
        QVERIFY(!missingDir.write());
        QVERIFY(QString::fromStdString(missingDir.lastError()).contains("no/such/dir"));
    }

    void failedReplaceLeavesNothingBehind()
    {
        // The rename over a directory fails after the new contents were written beside it: the directory keeps its
        // file and no temporary file stays.
        const QString target = dir.filePath("taken");
        QVERIFY(QDir().mkpath(target));
        {
            QFile inner(target + "/keep");
            QVERIFY(inner.open(QIODevice::WriteOnly));
        }
        // Taken once the target exists, so any entry the failed write adds would show up as a
        // difference.
        const QStringList vBefore = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

        QStandardItemModel model(1, 1);
        CSVModelWriter writer(target);
        writer.setModel(&model);
        writer.addColumn("A", 0);
        QVERIFY(!writer.write());
        QVERIFY(!writer.lastError().empty());
        QVERIFY(QFile::exists(target + "/keep"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), vBefore);
    }
};

CORVANE_QT_TEST(CSVModelWriterTests)
#include "csvmodelwriter_tests.moc"
