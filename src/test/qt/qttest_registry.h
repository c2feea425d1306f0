// The registry of the graphical wallet's test classes: CORVANE_QT_TEST(ClassName) after a QObject test class makes
// `test_corvane_qt ClassName [Qt Test options]` run it, and CTest finds the class by the same line.
#ifndef CORVANE_TEST_QT_QTTEST_REGISTRY_H
#define CORVANE_TEST_QT_QTTEST_REGISTRY_H

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qttest {

using Factory = std::function<std::unique_ptr<QObject>()>;

std::map<std::string, Factory>& Registry();

struct Registration {
    Registration(const char* name, Factory factory) { Registry().emplace(name, std::move(factory)); }
};

} // namespace qttest

#define CORVANE_QT_TEST(ClassName)                                                                                     \
    static const qttest::Registration g_registration_##ClassName(#ClassName,                                           \
                                                                 [] { return std::make_unique<ClassName>(); });

#endif // CORVANE_TEST_QT_QTTEST_REGISTRY_H
