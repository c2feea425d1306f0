// Exports the rows of an item model (usually a sorted, filtered proxy) to a comma-separated text file: one line of
// column titles, then one line per row, every field quoted. Used on the GUI thread by the export buttons of the
// transaction history and the address book.
#ifndef CORVANE_QT_UTIL_CSVMODELWRITER_H
#define CORVANE_QT_UTIL_CSVMODELWRITER_H

#include <QList>
#include <QObject>
#include <QString>

#include <string>

class QAbstractItemModel;

class CSVModelWriter : public QObject
{
    Q_OBJECT

public:
    explicit CSVModelWriter(const QString& filename, QObject* parent = nullptr);

    void setModel(const QAbstractItemModel* model);
    void addColumn(const QString& title, int column, int role = Qt::EditRole);

    // Replaces the file whole: after a failure, or a crash while writing, it holds what it held before. False when
    // the file cannot be written; the caller words the message.
    bool write();
    // Why the last write failed, naming the file; empty after a success.
    const std::string& lastError() const { return strLastError; }

private:
    struct Column {
        QString title;
        int column;
        int role;
    };

    QString filename;
    const QAbstractItemModel* model = nullptr;
    QList<Column> columns;
    std::string strLastError;
};

#endif // CORVANE_QT_UTIL_CSVMODELWRITER_H
