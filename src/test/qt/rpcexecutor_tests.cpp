// The RPC console's command lines against a fake node: how a line splits into calls and arguments, nested calls and
// result queries, the reply texts of every failure, and the executor answering from its own thread.
#include "qt/pages/rpcexecutor.h"
#include "qt/util/rpccommandline.h"
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <string>

namespace {

// The fake with a few canned answers; "fail" throws the error object failError.
class ConsoleNode : public qttest::FakeNode
{
public:
    // Set by the test before the line runs and thrown unchanged, so it can be any JSON value, not
    // only an object.
    UniValue failError;

    // Answers are stored under the method name alone, so the parameters never select one; what a
    // line really passed is checked through calls().
    ConsoleNode()
    {
        // Two different entries let a query tell index 0 from index 1, while 99999 runs past the
        // end.
        UniValue tx(UniValue::VARR);
        tx.push_back("t0");
        tx.push_back("t1");
        UniValue block(UniValue::VOBJ);
        block.pushKV("hash", "00ab");
        block.pushKV("tx", tx);
        UniValue info(UniValue::VOBJ);
        info.pushKV("chain", "main");
        mapRpcResults["getblockhash"] = UniValue("00ab");
        mapRpcResults["getblock"] = block;
        mapRpcResults["getblockchaininfo"] = info;
        mapRpcResults["getblockcount"] = UniValue(5);
        mapRpcResults["getnull"] = UniValue(UniValue::VNULL);
        mapRpcResults["getempty"] = UniValue("");
        mapRpcResults["echo"] = UniValue("ok");
    }

    UniValue executeRpc(const std::string& command, const UniValue& params) override
    {
        if (command == "fail") {
            // The throw bypasses the base class, so the call is recorded here to keep calls()
            // complete for failing commands too.
            vRpcCalls.emplace_back(command, params);
            throw failError;
        }
        return FakeNode::executeRpc(command, params);
    }

    // The calls made so far, each as its method and compact parameters, separated by " | ".
    QString calls() const
    {
        QStringList list;
        for (const auto& call : vRpcCalls)
            list << QString::fromStdString(call.first + call.second.write());
        // A line that fails before reaching the node gives an empty string, which is what the rows
        // with an empty calls column expect.
        return list.join(" | ");
    }
};

const QString PARSE_ERROR = QStringLiteral("Parse error: unbalanced ' or \"");

// The executor answers the line once, in the category and with the text given.
void ExpectReply(interfaces::Node& node, const QString& line, int category, const QString& reply)
{
    // The executor stays in the calling thread, so request() has emitted its reply by the time it
    // returns and the count can be checked without an event loop.
    RPCExecutor executor(node);
    QSignalSpy spy(&executor, &RPCExecutor::reply);
    executor.request(line);
    // A failed QCOMPARE returns from this helper only; the calling test goes on with its next
    // statement.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), category);
    QCOMPARE(spy.at(0).at(1).toString(), reply);
}

} // namespace

// Forwards the executor's replies into the thread it lives in, so that a spy there sees them safely.
class ReplyRelay : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void reply(int category, const QString& command);
};

// QtTest runs the private slots as tests. One ending in _data fills a table first, and the slot of
// the same name then runs once for each row of it.
class RPCExecutorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("calls");

        // The category column is declared as int and a streamed value must have exactly the
        // column's type, hence the int copies.
        const int ok = RPCExecutor::CategoryReply;
        const int err = RPCExecutor::CategoryError;
        const QString block = "{\n  \"hash\": \"00ab\",\n  \"tx\": [\n    \"t0\",\n    \"t1\"\n  ]\n}";
        // The inner call comes first, and its result reaches getblock as the JSON string "00ab",
        // without conversion to another type.
        const QString nestedCalls = "getblockhash[0] | getblock[\"00ab\"]";

        // Separators, and the conversion table turning listed positions into JSON.
        QTest::newRow("blank") << "getblockhash 0" << ok << "00ab"
                               << "getblockhash[0]";
        QTest::newRow("parentheses") << "getblockhash(0)" << ok << "00ab"
                                     << "getblockhash[0]";
        QTest::newRow("comma") << "getblockhash,0" << ok << "00ab"
                               << "getblockhash[0]";
        // A run of separators counts as one: no empty argument appears between a and b.
        QTest::newRow("separators in a row") << "echo a,, \t b" << ok << "ok"
                                             << "echo[\"a\",\"b\"]";
        QTest::newRow("number as JSON") << "getblockcount" << ok << "5"
                                        << "getblockcount[]";
        QTest::newRow("object indented") << "getblockchaininfo" << ok << "{\n  \"chain\": \"main\"\n}"
                                         << "getblockchaininfo[]";
        QTest::newRow("null result") << "getnull" << ok << "null"
                                     << "getnull[]";

        // Nested calls pass their result text on; an empty one is not passed at all.
        QTest::newRow("nested") << "getblock(getblockhash(0))" << ok << block << nestedCalls;
        // Conversion goes by position: the second argument of getblock becomes the JSON value
        // true, while the first stays a string.
        QTest::newRow("nested with JSON argument")
            << "getblock(getblockhash(0), true)" << ok << block << "getblockhash[0] | getblock[\"00ab\",true]";
        // A null result is passed on as its text, so echo receives the four-letter string "null"
        // and not a JSON null.
        QTest::newRow("nested null") << "echo(getnull())" << ok << "ok"
                                     << "getnull[] | echo[\"null\"]";
        QTest::newRow("nested empty") << "echo(getempty())" << ok << "ok"
                                      << "getempty[] | echo[]";
        // Here the blank ends the word, so getblockhash and 0 reach echo as two plain strings and
        // no nested call is made.
        QTest::newRow("blank before parenthesis") << "echo getblockhash (0)" << ok << "ok"
                                                  << "echo[\"getblockhash\",\"0\"]";
        // Only the inner call is made. Its result becomes the reply, and echo does not appear
        // among the calls.
        QTest::newRow("unclosed parentheses") << "echo(getblockhash(0" << ok << "00ab"
                                              << "getblockhash[0]";

        // Result queries.
        QTest::newRow("key and index") << "getblock(getblockhash(0))[tx][0]" << ok << "t0" << nestedCalls;
        // The tx array has two entries; an index beyond them gives null, not an error, and so does
        // a missing key in the next row.
        QTest::newRow("index past the end") << "getblock(getblockhash(0))[tx][99999]" << ok << "null" << nestedCalls;
        QTest::newRow("missing key") << "getblock(getblockhash(0))[nokey]" << ok << "null" << nestedCalls;
        QTest::newRow("empty query") << "getblockchaininfo()[]" << ok << "{\n  \"chain\": \"main\"\n}"
                                     << "getblockchaininfo[]";
        QTest::newRow("query result as argument")
            << "echo(getblock(getblockhash(0))[tx][1])" << ok << "ok" << nestedCalls + " | echo[\"t1\"]";
        // The result is a string, which has nothing to index. The query is applied after the call,
        // so the call is still listed.
        QTest::newRow("query on a string") << "getblockhash(0)[0]" << err << "Error: Invalid result query"
                                           << "getblockhash[0]";
        // An index must consist of digits throughout: 1a is refused, not read as 1.
        QTest::newRow("index not digits")
            << "getblock(getblockhash(0))[tx][1a]" << err << "Error: Invalid result query" << nestedCalls;
        // A query has to touch the closing parenthesis. After a blank it counts as text following
        // a finished command, and that command has already run.
        QTest::newRow("query after a blank") << "getblockchaininfo() [chain]" << err << "Error: Invalid Syntax"
                                             << "getblockchaininfo[]";
        // Without parentheses the brackets belong to the method name: the node is asked for
        // "getblockchaininfo[chain]" with no parameters, which is why the expected text ends in
        // [].
        QTest::newRow("query without parentheses")
            << "getblockchaininfo[chain]" << err << "Method not found (code -32601)"
            << "getblockchaininfo[chain][]";
        // The imbalance shows only at the end of the line, after the call was made; an unclosed
        // quote, further down, prevents the call.
        QTest::newRow("unclosed query") << "getblockchaininfo()[chain" << err << PARSE_ERROR << "getblockchaininfo[]";

        // Quoting and escapes.
        QTest::newRow("single quotes") << "echo 'a b,(c)\\\"'" << ok << "ok"
                                       << "echo[\"a b,(c)\\\\\\\"\"]";
        // Inside double quotes a backslash is dropped only before a quote or another backslash.
        // The \n stays two characters, backslash and n, and does not become a line break.
        QTest::newRow("double quotes with escapes") << "echo \"a \\\" b \\\\ c \\n\"" << ok << "ok"
                                                    << "echo[\"a \\\" b \\\\ c \\\\n\"]";
        QTest::newRow("pieces join") << "echo ab\"c d\"" << ok << "ok"
                                     << "echo[\"abc d\"]";
        // Outside quotes a backslash makes the next character literal, so "a b" is one argument
        // and the parentheses open no call.
        QTest::newRow("escape outside quotes") << "echo a\\ b \\(c\\)" << ok << "ok"
                                               << "echo[\"a b\",\"(c)\"]";
        // Empty quotes do not hold a position: x becomes the first argument, not the third.
        QTest::newRow("empty quotes not passed") << "echo '' \"\" x" << ok << "ok"
                                                 << "echo[\"x\"]";
        QTest::newRow("unclosed single quote") << "echo 'abc" << err << PARSE_ERROR << "";
        QTest::newRow("unclosed double quote") << "echo \"abc" << err << PARSE_ERROR << "";
        // The line ends inside an escape, so no call runs; the parser still reports success, and
        // the reply is empty text in the ordinary category.
        QTest::newRow("trailing backslash") << "echo abc\\" << ok << ""
                                            << "";

        // A second command after the outermost one, and lines without a method name.
        QTest::newRow("two commands") << "getblockcount() getblockcount" << err << "Error: Invalid Syntax"
                                      << "getblockcount[]";
        QTest::newRow("second line") << "getblockcount()\ngetblockcount" << err << "Error: Invalid Syntax"
                                     << "getblockcount[]";
        QTest::newRow("text after the command") << "getblockcount() x" << err << "Error: Invalid Syntax"
                                                << "getblockcount[]";
        QTest::newRow("only separators") << " ,, " << err << "Error: Invalid Syntax"
                                         << "";
        QTest::newRow("empty parentheses") << "()" << err << "Error: Invalid Syntax"
                                           << "";

        // Errors of the conversion and of the command table.
        QTest::newRow("argument not JSON") << "getblockhash x" << err << "Error: Error parsing JSON:x"
                                           << "";
        // A method without conversion entries keeps its arguments as strings, hence "1" in quotes.
        QTest::newRow("unknown method") << "nosuch 1" << err << "Method not found (code -32601)"
                                        << "nosuch[\"1\"]";
        QTest::newRow("nested failure stops the line") << "echo(nosuch(1))" << err << "Method not found (code -32601)"
                                                       << "nosuch[\"1\"]";
    }

    void commandLines()
    {
        QFETCH(QString, line);
        QFETCH(int, category);
        QFETCH(QString, reply);
        QFETCH(QString, calls);

        // A new node for each row, so that calls() holds the calls of this line alone.
        ConsoleNode node;
        ExpectReply(node, line, category, reply);
        QCOMPARE(node.calls(), calls);
    }

    // The parser leaves the output alone when the line produced none, and reports unbalanced input as false.
    void parserOutputAndResult()
    {
        ConsoleNode node;
        // A marker that shows whether the parser wrote to the output at all.
        std::string output = "kept";
        QVERIFY(RPCExecuteCommandLine(node, output, "echo abc\\"));
        QCOMPARE(output, std::string("kept"));
        QVERIFY(RPCExecuteCommandLine(node, output, "getblockhash 0\n"));
        QCOMPARE(output, std::string("00ab"));
        // The output still holds the answer of the line before, so a caller must look at the
        // return value and not at the text.
        QVERIFY(!RPCExecuteCommandLine(node, output, "echo 'x"));
        QCOMPARE(output, std::string("00ab"));
    }

    // Once a sensitive command is called anywhere in the line, only the outermost method name
    // stays; leading separators go as well. Other lines come back unchanged.
    void hiddenArguments_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("pass phrase") << "walletpassphrase secret 60"
                                     << "walletpassphrase";
        QTest::newRow("parenthesis") << "walletpassphrasechange(old, new)"
                                     << "walletpassphrasechange";
        QTest::newRow("leading blanks and comma") << "  \timportprivkey,key"
                                                  << "importprivkey";
        QTest::newRow("each hidden command") << "encryptwallet x"
                                             << "encryptwallet";
        QTest::newRow("private key signing") << "signmessagewithprivkey k m"
                                             << "signmessagewithprivkey";
        QTest::newRow("raw transaction") << "signrawtransaction hex"
                                         << "signrawtransaction";
        QTest::newRow("alone") << "walletpassphrase"
                               << "walletpassphrase";
        QTest::newRow("ordinary command") << "getblock(getblockhash(0))"
                                          << "getblock(getblockhash(0))";
        // The whole name has to match; a sensitive name as a mere prefix hides nothing.
        QTest::newRow("longer name") << "walletpassphrasex a"
                                     << "walletpassphrasex a";
        QTest::newRow("hidden name as argument") << "help walletpassphrase"
                                                 << "help walletpassphrase";
        QTest::newRow("case matters") << "WalletPassphrase a"
                                      << "WalletPassphrase a";
        // The outer command is not sensitive itself, yet all its arguments go, including the name
        // of the nested command.
        QTest::newRow("nested call") << "echo(walletpassphrase(x, 60))"
                                     << "echo";
        // In this position a blank before the parenthesis does not stop the name from counting as
        // a call, and the harmless first argument is dropped too.
        QTest::newRow("nested after an argument, blank before the parenthesis")
            << "getblock(getblockhash(0), importprivkey (k))"
            << "getblock";
        QTest::newRow("nested with blanks first") << "  echo 1 signrawtransaction(hex)"
                                                  << "echo";
        // Quoted text is an argument even if it looks like a call, so the line stays whole.
        QTest::newRow("name in quotes") << "echo 'walletpassphrase(x)' \"encryptwallet(y)\""
                                        << "echo 'walletpassphrase(x)' \"encryptwallet(y)\"";
        QTest::newRow("name as a nested argument") << "help(walletpassphrase)"
                                                   << "help(walletpassphrase)";
    }

    void hiddenArguments()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(RPCFilterHiddenArguments(line), shown);
    }

    // Only an object with a numeric code and a text message gets the short form "message (code
    // n)". Any other value is shown as its JSON text, a plain string with its quotes.
    void errorObjects_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reply");
        QTest::newRow("code and message") << "{\"code\":-4,\"message\":\"Wallet locked\"}"
                                          << "Wallet locked (code -4)";
        QTest::newRow("no code") << "{\"message\":\"x\"}"
                                 << "{\"message\":\"x\"}";
        QTest::newRow("code as text") << "{\"code\":\"-4\",\"message\":\"x\"}"
                                      << "{\"code\":\"-4\",\"message\":\"x\"}";
        QTest::newRow("message as number") << "{\"code\":-4,\"message\":5}"
                                           << "{\"code\":-4,\"message\":5}";
        QTest::newRow("not an object") << "\"plain\""
                                       << "\"plain\"";
    }

    void errorObjects()
    {
        QFETCH(QString, error);
        QFETCH(QString, reply);
        ConsoleNode node;
        // Parsing from text allows rows that are not objects; a row that is not valid JSON fails
        // here instead of throwing a null value.
        QVERIFY(node.failError.read(error.toStdString()));
        ExpectReply(node, "fail", RPCExecutor::CategoryError, reply);
    }

    // In its own thread, the executor answers each line once, in order, keeps going after an error, runs the
    // commands in that thread and is deleted there when the thread ends.
    void repliesFromItsThread()
    {
        ConsoleNode node;
        QThread thread;
        // Created without a parent, because Qt does not move an object with a parent to another
        // thread.
        auto* executor = new RPCExecutor(node);
        executor->moveToThread(&thread);
        // finished is emitted in the ending thread, which still handles deferred deletions
        // afterwards; a direct call posts the deletion in time for that.
        connect(&thread, &QThread::finished, executor, &QObject::deleteLater, Qt::DirectConnection);
        // Written in the executor's thread and read here only after wait() has returned, so the
        // two accesses never overlap.
        QThread* pRanIn = nullptr;
        connect(
            executor, &RPCExecutor::reply, executor, [&pRanIn] { pRanIn = QThread::currentThread(); },
            Qt::DirectConnection);
        ReplyRelay relay;
        // The relay lives in the test's thread, so Qt queues each reply emitted from the other
        // thread, and the spy on the relay records it here.
        connect(executor, &RPCExecutor::reply, &relay, &ReplyRelay::reply);
        QSignalSpy spy(&relay, &ReplyRelay::reply);
        QSignalSpy destroyed(executor, &QObject::destroyed);
        thread.start();

        // Queued calls run in the order posted, in the executor's own event loop. Each lambda
        // holds its own copy of the line, as it runs after the loop has moved on.
        for (const char* line : {"nosuch", "getblockhash 0", "echo 'x"})
            QMetaObject::invokeMethod(
                executor, [executor, strLine = QString(line)] { executor->request(strLine); }, Qt::QueuedConnection);
        // One wait may end after a single reply, hence the loop. Waiting also runs this thread's
        // event loop, without which the queued replies would not be delivered.
        while (spy.count() < 3)
            QVERIFY(spy.wait());
        QCOMPARE(spy.at(0).at(0).toInt(), int(RPCExecutor::CategoryError));
        QCOMPARE(spy.at(0).at(1).toString(), QString("Method not found (code -32601)"));
        QCOMPARE(spy.at(1).at(0).toInt(), int(RPCExecutor::CategoryReply));
        QCOMPARE(spy.at(1).at(1).toString(), QString("00ab"));
        QCOMPARE(spy.at(2).at(1).toString(), PARSE_ERROR);

        thread.quit();
        // Must come before the checks below: once the thread has ended, the executor is deleted
        // and nothing else touches pRanIn or the node's call list.
        QVERIFY(thread.wait());
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(pRanIn, &thread);
        // The third line is missing here because its unclosed quote stops it before any call.
        QCOMPARE(node.calls(), QString("nosuch[] | getblockhash[0]"));
    }
};

// The .moc include that follows is needed because classes with Q_OBJECT are defined in this source
// file, so their generated code must be compiled with it.
CORVANE_QT_TEST(RPCExecutorTests)
#include "rpcexecutor_tests.moc"
