// test_corvane_qt CLASS [Qt Test options]: runs one registered test class (qttest_registry.h), or every class when
// CLASS is "all". Each run gets a fresh settings store and configuration home, so tests running in parallel never
// share QSettings.
#include "test/qt/isolatedhome.h"
#include "test/qt/modalwatchdog.h"
#include "test/qt/qttest_registry.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qttest {
std::map<std::string, Factory>& Registry()
{
    static std::map<std::string, Factory> registry;
    return registry;
}
} // namespace qttest

int main(int argc, char* argv[])
{
    if (argc < 2) {
        fprintf(stderr, "Usage: %s CLASS|all [Qt Test options]\nClasses:", argv[0]);
        for (const auto& entry : qttest::Registry())
            fprintf(stderr, " %s", entry.first.c_str());
        fprintf(stderr, "\n");
        return 2;
    }
    const std::string strClass = argv[1];
    if (strClass != "all" && !qttest::Registry().count(strClass)) {
        fprintf(stderr, "%s: no test class \"%s\"\n", argv[0], strClass.c_str());
        return 2;
    }

    QTemporaryDir home;
    if (!qttest::UseIsolatedHome(home, argv[0])) return 2;

    Q_INIT_RESOURCE(corvane);
    Q_INIT_RESOURCE(translations);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Corvane");
    QApplication::setApplicationName("Corvane-Qt-test");
    // A box nobody answers fails its test instead of holding the whole run until the time-out.
    qttest::ModalWatchdog watchdog;

    // Qt Test reads its own options after the class name.
    std::vector<char*> vArgs{argv[0]};
    for (int i = 2; i < argc; i++)
        vArgs.push_back(argv[i]);
    int status = 0;
    for (const auto& entry : qttest::Registry()) {
        if (strClass != "all" && entry.first != strClass) continue;
        std::unique_ptr<QObject> test = entry.second();
        status |= QTest::qExec(test.get(), static_cast<int>(vArgs.size()), vArgs.data());
    }
    return status;
}
