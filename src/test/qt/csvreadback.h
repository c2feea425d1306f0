// Reads a CSV file back the way another program would: Python's csv module, run under a locale that knows no
// UTF-8, so an export that is not plain UTF-8 or quotes wrongly shows up as different cells. GUI thread of a test.
#ifndef CORVANE_TEST_QT_CSVREADBACK_H
#define CORVANE_TEST_QT_CSVREADBACK_H

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace qttest {

// The rows of the file as arrays of cells; empty when the reader failed.
inline QJsonArray ReadCsvWithPython(const QString& path)
{
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    python.setProcessEnvironment(env);
    python.start("/usr/bin/python3", {"-c",
                                      "import csv, json, sys\n"
                                      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                      "    print(json.dumps(list(csv.reader(f))))\n",
                                      path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace qttest

#endif // CORVANE_TEST_QT_CSVREADBACK_H
