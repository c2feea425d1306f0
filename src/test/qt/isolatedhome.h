// The start of the graphical wallet's test and benchmark runners: settings and configuration in a temporary home of
// the run's own, so that runs side by side never share QSettings or touch the user's, and the offscreen platform
// unless QT_QPA_PLATFORM names another.
#ifndef CORVANE_TEST_QT_ISOLATEDHOME_H
#define CORVANE_TEST_QT_ISOLATEDHOME_H

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace qttest {

// Points the process at home; false, having said why on stderr, when home could not be made.
inline bool UseIsolatedHome(const QTemporaryDir& home, const char* argv0)
{
    if (!home.isValid()) {
        fprintf(stderr, "%s: cannot make a temporary directory: %s\n", argv0, qPrintable(home.errorString()));
        return false;
    }
    setenv("XDG_CONFIG_HOME", qPrintable(home.filePath("config")), 1);
    setenv("HOME", qPrintable(home.path()), 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}

} // namespace qttest

#endif // CORVANE_TEST_QT_ISOLATEDHOME_H
