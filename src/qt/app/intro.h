// The data-directory dialog: on a first start (or when asked) the user chooses where the node keeps its data before
// anything reads or writes there. A FreespaceChecker on a worker thread of the dialog checks each typed path and the
// free space of its disk, so typing never waits on the disk. GUI thread, but for the path hand-over to the checker.
#ifndef CORVANE_QT_APP_INTRO_H
#define CORVANE_QT_APP_INTRO_H

#include <QDialog>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <memory>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace interfaces {
class Node;
}

namespace Ui {
class Intro;
}

class FreespaceChecker;
class WidgetReport;

class Intro : public QDialog
{
    Q_OBJECT

public:
    // nPruneMiB is the node's prune target (-prune), which adds to the room the data directory needs; 0 or less
    // for none.
    explicit Intro(int64_t nPruneMiB, QWidget* parent = nullptr);
    ~Intro() override;

    QString getDataDirectory();
    void setDataDirectory(const QString& dataDir);

    // Decides whether the user must choose (no directory yet, -choosedatadir, a reset of the GUI settings), shows the
    // dialog until a directory could be created, remembers the choice and passes a directory other than the default
    // to the node as -datadir. -datadir on the command line bypasses all of it. False when the user cancelled.
    static bool pickDataDirectory(interfaces::Node& node);
    // The node's default data directory.
    static QString getDefaultDataDirectory();

    // Gigabytes (10^9 bytes) the dialog asks for: fixed when the dialog is made, from -prune.
    static uint64_t requiredSpace;

Q_SIGNALS:
    void requestCheck();
    void stopThread();

public Q_SLOTS:
    // The checker's answer: status FreespaceChecker::ST_OK or ST_ERROR, the message for the user, and the bytes free
    // on the disk the path would live on.
    void setStatus(int status, const QString& message, quint64 bytesAvailable);

private Q_SLOTS:
    void on_dataDirectory_textChanged(const QString& dataDirStr);
    void on_ellipsisButton_clicked();
    void on_dataDirDefault_clicked();
    void on_dataDirCustom_clicked();

private:
    friend class FreespaceChecker;

    void startThread();
    // Queues a check of the path; edits made while one runs collapse into one more check of the latest text.
    void checkPath(const QString& dataDir);
    // The checker's side: takes the waiting path.
    QString getPathToCheck();

    std::unique_ptr<Ui::Intro> ui;
    // The dialog's state for the tests; null unless they ask for it.
    WidgetReport* widgetReport = nullptr;
    QThread* thread; // a child of the dialog
    QMutex mutex;    // guards checkPending and pathToCheck, shared with the checker thread
    bool checkPending = false;
    QString pathToCheck;
};

#endif // CORVANE_QT_APP_INTRO_H
