// The RPC console's executor: runs each typed line through the command-line parser and answers with exactly one
// reply per line. The console moves it into a worker thread of its own and talks to it only through queued
// signals, so a long command never blocks the GUI thread; lines run one at a time in the order they arrive.
#ifndef CORVANE_QT_PAGES_RPCEXECUTOR_H
#define CORVANE_QT_PAGES_RPCEXECUTOR_H

#include <QObject>
#include <QString>

namespace interfaces {
class Node;
}

class RPCExecutor : public QObject
{
    Q_OBJECT

public:
    // Categories of the lines the console shows.
    enum MessageCategory {
        CategoryRequest = 2, // the typed line, echoed
        CategoryReply = 3,   // a successful result
        CategoryError = 4,   // any failure
    };

    // The node is borrowed and must outlive the executor.
    explicit RPCExecutor(interfaces::Node& nodeIn) : node(nodeIn) {}

public Q_SLOTS:
    // Runs one line; emits reply exactly once, also when the line fails.
    void request(const QString& command);

Q_SIGNALS:
    void reply(int category, const QString& command);

private:
    interfaces::Node& node;
};

#endif // CORVANE_QT_PAGES_RPCEXECUTOR_H
