// The data-directory dialog's checker: on its own thread it tells whether a path can become the data directory and
// how much room its disk has, and answers the dialog through a queued signal. Made by Intro and moved to its thread.
#ifndef CORVANE_QT_APP_FREESPACECHECKER_H
#define CORVANE_QT_APP_FREESPACECHECKER_H

#include <QObject>
#include <QString>

class Intro;

class FreespaceChecker : public QObject
{
    Q_OBJECT

public:
    explicit FreespaceChecker(Intro* intro);

    enum Status {
        ST_OK,
        ST_ERROR,
    };

public Q_SLOTS:
    void check();

Q_SIGNALS:
    void reply(int status, const QString& message, quint64 available);

private:
    Intro* intro; // outlives the checker: the dialog stops and joins the thread before it goes
};

#endif // CORVANE_QT_APP_FREESPACECHECKER_H
