// The base of the test classes that build the main window on regtest: its pictures, the platform and network styles
// it is made with, and after each test the wall clock again and the wallet enabled, since tests move the clock and
// start node-only windows. A class with more to set up calls these slots first from its own.
#ifndef CORVANE_TEST_QT_MAINWINDOWTESTCASE_H
#define CORVANE_TEST_QT_MAINWINDOWTESTCASE_H

#include "consensus/chainparams.h"
#include "qt/util/networkstyle.h"
#include "qt/util/platformstyle.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <QObject>
#include <QTest>

#include <memory>

// Q_INIT_RESOURCE declares the resource's own function where it stands, so it may not stand inside a namespace.
inline void InitMainWindowResources() { Q_INIT_RESOURCE(corvane); }

namespace qttest {

class MainWindowTestCase : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<NetworkStyle> networkStyle;

protected Q_SLOTS:
    void initTestCase()
    {
        InitMainWindowResources();
        SelectParams("regtest");
        platformStyle.reset(PlatformStyle::instantiate("other"));
        networkStyle.reset(NetworkStyle::instantiate("regtest"));
        QVERIFY(platformStyle && networkStyle);
    }
    void cleanup()
    {
        SetMockTime(0);
        ForceSetArg("-disablewallet", "0");
    }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_MAINWINDOWTESTCASE_H
