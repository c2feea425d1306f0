// The base of the test classes of the options model, the options window and the pages that read options. Each test
// starts as on a first start: no stored settings, no start-on-login entry, no node options (the ones in force before
// come back when m_args goes) and a fake node of its own. A test that needs the node options emptied again midway
// resets m_args itself.
#ifndef CORVANE_TEST_QT_OPTIONSTESTCASE_H
#define CORVANE_TEST_QT_OPTIONSTESTCASE_H

#include "qt/util/startonlogin.h"
#include "test/args_test_util.h"
#include "test/qt/fakenode.h"
#include "util/chainparamsbase.h"

#include <QObject>
#include <QSettings>

#include <memory>

namespace qttest {

class OptionsTestCase : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<CEmptyArgsScope> m_args;
    std::unique_ptr<FakeNode> m_node;

protected Q_SLOTS:
    void init()
    {
        QSettings().clear();
        GUIUtil::SetStartOnSystemStartup(ChainNameFromCommandLine(), false);
        m_args = std::make_unique<CEmptyArgsScope>();
        m_node = std::make_unique<FakeNode>();
    }
    void cleanup() { m_args.reset(); }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_OPTIONSTESTCASE_H
