// Lines typed into the RPC console: split into nested commands and arguments and their result queries, against a
// node that knows no command, so nothing is ever run. The parser either finishes or stops with one of its own
// errors or the node's refusal; the history filter takes any line.
#include "test/fuzz/fuzz.h"

#include "qt/util/rpccommandline.h"
#include "test/qt/fakenode.h"

#include <univalue.h>

#include <QString>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::unique_ptr<qttest::FakeNode> pNode;

void Initialize() { pNode.reset(new qttest::FakeNode()); }

} // namespace

FUZZ_TARGET_INIT(rpc_command_line, Initialize)
{
    const std::string strLine = fuzz::ToString(data, size);
    std::string strOutput;
    try {
        RPCExecuteCommandLine(*pNode, strOutput, strLine);
    } catch (const std::runtime_error&) {
    } catch (const UniValue&) {
    }
    pNode->vRpcCalls.clear();
    (void)RPCFilterHiddenArguments(QString::fromStdString(strLine));
}
