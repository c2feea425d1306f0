// Entry point of the graphical wallet's benchmark runner: a QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM says otherwise), our resources, and a settings store in a temporary directory, so that the
// windows measured neither need a display nor touch the user's settings.
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    if (!home.isValid()) {
        fprintf(stderr, "%s: cannot make a temporary directory: %s\n", argv[0], qPrintable(home.errorString()));
        return 2;
    }
    setenv("XDG_CONFIG_HOME", qPrintable(home.filePath("config")), 1);
    setenv("HOME", qPrintable(home.path()), 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    Q_INIT_RESOURCE(corvane);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Corvane");
    QApplication::setApplicationName("Corvane-Qt-bench");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
