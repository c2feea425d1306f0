/*
 * Runs the node's start and stop inside slots that let no exception escape into Qt's event loop:
 * each call ends in its result signal or, when something was thrown, in runawayException carrying
 * the warning text.
 */
#include "qt/app/corvanecore.h"

#include "interfaces/node.h"
#include "util/logging.h"
#include "util/util.h"

#include <QDebug>

CorvaneCore::CorvaneCore(interfaces::Node& nodeIn) : QObject(), node(nodeIn) {}

// e is null when the thrown object was not a std::exception. The warning text is read after the
// exception has been reported.
void CorvaneCore::handleRunawayException(const std::exception* e)
{
    PrintExceptionContinue(e, "Runaway exception");
    Q_EMIT runawayException(QString::fromStdString(GetMiscWarning()));
}

void CorvaneCore::initialize(Config* config)
{
    try {
        qDebug() << __func__ << ": Running AppInit2 in thread";
        const bool fRet = node.appInit(*config, threadGroup, scheduler);
        Q_EMIT initializeResult(fRet ? 1 : 0);
    } catch (const std::exception& e) {
        handleRunawayException(&e);
    } catch (...) {
        handleRunawayException(nullptr);
    }
}

void CorvaneCore::shutdown()
{
    try {
        qDebug() << __func__ << ": Running Shutdown in thread";
        node.appShutdown(threadGroup);
        qDebug() << __func__ << ": Shutdown finished";
        Q_EMIT shutdownResult(1);
    } catch (const std::exception& e) {
        handleRunawayException(&e);
    } catch (...) {
        handleRunawayException(nullptr);
    }
}
