#include "qt/pages/rpcexecutor.h"

#include "qt/util/rpccommandline.h"

#include <univalue.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace {

// A JSON-RPC error object as "message (code n)" when it has both as they should be, else as compact JSON.
QString ErrorObjectText(const UniValue& objError)
{
    const UniValue& code = find_value(objError, "code");
    const UniValue& message = find_value(objError, "message");
    if (code.isNum() && message.isStr()) {
        try {
            const int nCode = code.get_int();
            return QString::fromStdString(message.get_str()) + " (code " + QString::number(nCode) + ")";
        } catch (const std::runtime_error&) {
            // A code that is no 32-bit integer: fall through to the raw object.
        }
    }
    return QString::fromStdString(objError.write());
}

} // namespace

void RPCExecutor::request(const QString& command)
{
    try {
        std::string strResult;
        const std::string strLine = command.toStdString() + "\n";
        if (!RPCExecuteCommandLine(node, strResult, strLine)) {
            Q_EMIT reply(CategoryError, QString("Parse error: unbalanced ' or \""));
            return;
        }
        Q_EMIT reply(CategoryReply, QString::fromStdString(strResult));
    } catch (const UniValue& objError) {
        Q_EMIT reply(CategoryError, ErrorObjectText(objError));
    } catch (const std::exception& e) {
        Q_EMIT reply(CategoryError, QString("Error: ") + QString::fromStdString(e.what()));
    }
}
