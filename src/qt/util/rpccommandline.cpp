#include "qt/util/rpccommandline.h"

#include "interfaces/node.h"

#include <univalue.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// Methods whose arguments are never echoed nor kept in the console's history.
const char* const HIDDEN_ARGUMENT_COMMANDS[] = {
    "walletpassphrase", "walletpassphrasechange", "encryptwallet",
    "importprivkey",    "signmessagewithprivkey", "signrawtransaction",
};

enum ConsoleParseState {
    PARSE_BLANKS,                   // between arguments
    PARSE_ARGUMENT,                 // in an unquoted argument, or right after a closing quote or an escaped byte
    PARSE_SINGLE_QUOTED,            // inside '...'
    PARSE_DOUBLE_QUOTED,            // inside "..."
    PARSE_ESCAPED,                  // after a backslash outside quotes
    PARSE_ESCAPED_IN_DOUBLE_QUOTES, // after a backslash inside "..."
    PARSE_COMMAND_DONE,             // a command has just been run
    PARSE_RESULT_QUERY,             // inside [...] right after a command
};

// A string result is shown as itself; anything else as JSON indented by 2.
std::string ResultText(const UniValue& result) { return result.isStr() ? result.get_str() : result.write(2); }

// One line's working data: a stack of argument lists (element 0 of each is the method name), the argument being
// read and the last result.
class CommandLineParser
{
public:
    explicit CommandLineParser(interfaces::Node& nodeIn) : node(nodeIn), vStack(1) {}

    bool Run(std::string& output, std::string line)
    {
        if (line.empty() || line.back() != '\n') line.push_back('\n');
        for (char ch : line)
            Step(ch, output);
        switch (state) {
        case PARSE_COMMAND_DONE:
            output = ResultText(lastResult);
            return true;
        case PARSE_BLANKS:
        case PARSE_ARGUMENT:
            return true;
        default:
            return false;
        }
    }

private:
    interfaces::Node& node;
    std::vector<std::vector<std::string>> vStack;
    std::string strCurArg;
    UniValue lastResult;
    ConsoleParseState state = PARSE_BLANKS;

    // Ends the argument being read: appended to the open command, which must exist.
    void PushArgument()
    {
        if (strCurArg.empty()) return;
        if (vStack.empty()) throw std::runtime_error("Invalid Syntax");
        vStack.back().push_back(strCurArg);
        strCurArg.clear();
    }

    void ExecuteTop()
    {
        const std::vector<std::string>& cmd = vStack.back();
        // A line of separators only, or "()", opens a command without a method name.
        if (cmd.empty()) throw std::runtime_error("Invalid Syntax");
        std::vector<std::string> args(cmd.begin() + 1, cmd.end());
        UniValue params = node.convertRpcArguments(cmd[0], args);
        lastResult = node.executeRpc(cmd[0], params);
        strCurArg.clear();
        state = PARSE_COMMAND_DONE;
    }

    void Step(char ch, std::string& output)
    {
        switch (state) {
        case PARSE_COMMAND_DONE:
            if (ch == '[') {
                strCurArg.clear();
                state = PARSE_RESULT_QUERY;
                return;
            }
            FinishCommand(output);
            state = PARSE_BLANKS;
            StepUnquoted(ch);
            return;
        case PARSE_RESULT_QUERY:
            StepResultQuery(ch);
            return;
        case PARSE_BLANKS:
        case PARSE_ARGUMENT:
            StepUnquoted(ch);
            return;
        case PARSE_SINGLE_QUOTED:
            if (ch == '\'')
                state = PARSE_ARGUMENT;
            else
                strCurArg.push_back(ch);
            return;
        case PARSE_DOUBLE_QUOTED:
            if (ch == '"')
                state = PARSE_ARGUMENT;
            else if (ch == '\\')
                state = PARSE_ESCAPED_IN_DOUBLE_QUOTES;
            else
                strCurArg.push_back(ch);
            return;
        case PARSE_ESCAPED_IN_DOUBLE_QUOTES:
            if (ch != '"' && ch != '\\') strCurArg.push_back('\\');
            strCurArg.push_back(ch);
            state = PARSE_DOUBLE_QUOTED;
            return;
        case PARSE_ESCAPED:
            strCurArg.push_back(ch);
            state = PARSE_ARGUMENT;
            return;
        }
    }

    // The byte after a finished command: its result becomes an argument of the enclosing command, or the output
    // when it was the outermost one.
    void FinishCommand(std::string& output)
    {
        vStack.pop_back();
        std::string text = ResultText(lastResult);
        if (!text.empty()) {
            if (vStack.empty())
                output = text;
            else
                vStack.back().push_back(text);
        }
        strCurArg.clear();
    }

    void StepUnquoted(char ch)
    {
        const bool fInArgument = state == PARSE_ARGUMENT;
        switch (ch) {
        case '"':
            state = PARSE_DOUBLE_QUOTED;
            return;
        case '\'':
            state = PARSE_SINGLE_QUOTED;
            return;
        case '\\':
            state = PARSE_ESCAPED;
            return;
        case ' ':
        case '\t':
        case ',':
            if (fInArgument) PushArgument();
            strCurArg.clear();
            state = PARSE_BLANKS;
            return;
        case '(':
            if (fInArgument) {
                if (vStack.empty() && !strCurArg.empty()) throw std::runtime_error("Invalid Syntax");
                // A word right before "(" names a nested command once the enclosing one has its method name.
                if (!vStack.empty() && !vStack.back().empty()) vStack.emplace_back();
                PushArgument();
                strCurArg.clear();
            }
            state = PARSE_BLANKS;
            return;
        case ')':
        case '\n':
            if (fInArgument) PushArgument();
            strCurArg.clear();
            if (vStack.empty())
                state = PARSE_BLANKS;
            else
                ExecuteTop();
            return;
        default:
            strCurArg.push_back(ch);
            state = PARSE_ARGUMENT;
            return;
        }
    }

    void StepResultQuery(char ch)
    {
        if (ch == '[') {
            strCurArg.clear();
        } else if (ch == ']') {
            if (!strCurArg.empty()) ApplyQuery();
            strCurArg.clear();
            state = PARSE_COMMAND_DONE;
        } else {
            strCurArg.push_back(ch);
        }
    }

    void ApplyQuery()
    {
        if (lastResult.isArray()) {
            for (char c : strCurArg) {
                if (c < '0' || c > '9') throw std::runtime_error("Invalid result query");
            }
            const int nIndex = static_cast<int>(std::strtol(strCurArg.c_str(), nullptr, 10));
            if (nIndex >= 0 && static_cast<size_t>(nIndex) < lastResult.size())
                lastResult = UniValue(lastResult[nIndex]);
            else
                lastResult = UniValue(UniValue::VNULL);
        } else if (lastResult.isObject()) {
            lastResult = UniValue(find_value(lastResult, strCurArg));
        } else {
            throw std::runtime_error("Invalid result query");
        }
    }
};

} // namespace

bool RPCExecuteCommandLine(interfaces::Node& node, std::string& output, const std::string& line)
{
    return CommandLineParser(node).Run(output, line);
}

namespace {

bool IsHiddenArgumentCommand(const QString& strWord)
{
    for (const char* pszHidden : HIDDEN_ARGUMENT_COMMANDS) {
        if (strWord == QLatin1String(pszHidden)) return true;
    }
    return false;
}

// Whether a call nested anywhere in the line, name(...), is one that takes secrets. Blanks may stand between the
// name and its parenthesis; quoted text and escaped characters name no method.
bool HasHiddenNestedCall(const QString& line)
{
    QString strWord;
    QChar chQuote;
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (!chQuote.isNull()) {
            if (chQuote == '"' && ch == '\\') {
                ++i;
            } else if (ch == chQuote) {
                chQuote = QChar();
            }
            continue;
        }
        if (ch == '\'' || ch == '"') {
            chQuote = ch;
            strWord.clear();
        } else if (ch == '\\') {
            ++i;
            strWord.clear();
        } else if (ch == '(') {
            if (IsHiddenArgumentCommand(strWord)) return true;
            strWord.clear();
        } else if (ch == ' ' || ch == '\t') {
            // The word stays until something other than a blank follows it.
        } else if (ch.isLetterOrNumber() || ch == '_') {
            if (i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t')) strWord.clear();
            strWord += ch;
        } else {
            strWord.clear();
        }
    }
    return false;
}

} // namespace

QString RPCFilterHiddenArguments(const QString& line)
{
    int nStart = 0;
    while (nStart < line.size() && (line[nStart] == ' ' || line[nStart] == '\t'))
        ++nStart;
    int nEnd = nStart;
    while (nEnd < line.size() && line[nEnd] != ' ' && line[nEnd] != '\t' && line[nEnd] != ',' && line[nEnd] != '(')
        ++nEnd;
    const QString strMethod = line.mid(nStart, nEnd - nStart);
    if (IsHiddenArgumentCommand(strMethod) || HasHiddenNestedCall(line)) return strMethod;
    return line;
}
