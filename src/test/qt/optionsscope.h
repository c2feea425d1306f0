// What a test of the options starts from: an empty settings store, no command-line arguments (the process's own
// come back when the scope ends) and a fake node for an options model to read. One a test, GUI thread.
#ifndef CORVANE_TEST_QT_OPTIONSSCOPE_H
#define CORVANE_TEST_QT_OPTIONSSCOPE_H

#include "test/args_test_util.h"
#include "test/qt/fakenode.h"

#include <QSettings>

namespace qttest {

struct OptionsScope {
    CEmptyArgsScope args;
    FakeNode node;
    OptionsScope() { QSettings().clear(); }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_OPTIONSSCOPE_H
