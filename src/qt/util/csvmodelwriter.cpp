#include "qt/util/csvmodelwriter.h"

#include "util/atomicfile.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QFile>

namespace {

// Every field is quoted, numbers too, and a quote inside is doubled; commas and line breaks need nothing more.
void AppendValue(QString& strOut, const QString& strValue)
{
    QString strEscaped = strValue;
    strEscaped.replace('"', "\"\"");
    strOut += '"';
    strOut += strEscaped;
    strOut += '"';
}

} // namespace

CSVModelWriter::CSVModelWriter(const QString& filenameIn, QObject* parent) : QObject(parent), filename(filenameIn) {}

void CSVModelWriter::setModel(const QAbstractItemModel* modelIn) { model = modelIn; }

void CSVModelWriter::addColumn(const QString& title, int column, int role) { columns.append({title, column, role}); }

bool CSVModelWriter::write()
{
    QString strText;
    for (int i = 0; i < columns.size(); ++i) {
        if (i) strText += ',';
        AppendValue(strText, columns[i].title);
    }
    strText += '\n';

    const int nRows = model ? model->rowCount(QModelIndex()) : 0;
    for (int nRow = 0; nRow < nRows; ++nRow) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i) strText += ',';
            AppendValue(strText, model->index(nRow, columns[i].column).data(columns[i].role).toString());
        }
        strText += '\n';
    }

    // UTF-8 whatever the locale: a spreadsheet on another machine, or the same one under another language, reads
    // the labels back as they were typed.
    const QByteArray data = strText.toUtf8();
    strLastError.clear();
    return ReplaceFileAtomic(QFile::encodeName(filename).toStdString(), data.constData(), data.size(), &strLastError);
}
