// Entry point of the graphical wallet's benchmark runner: a QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM says otherwise), our resources, and a settings store in a temporary directory, so that the
// windows measured neither need a display nor touch the user's settings. Qt's debug messages are dropped, as the
// program drops them from its log unless asked to keep them.
#include "test/qt/isolatedhome.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

void DropDebugMessages(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    if (!qttest::UseIsolatedHome(home, argv[0])) return 2;

    qInstallMessageHandler(DropDebugMessages);
    Q_INIT_RESOURCE(corvane);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Corvane");
    QApplication::setApplicationName("Corvane-Qt-bench");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
