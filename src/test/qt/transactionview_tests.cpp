// The transaction history over a fake wallet: the date presets and the range bar against rows on either side of
// each bound, the other filters as one table, the details dialog of a filtered row, abandon offered only for what
// the wallet can abandon, Edit label's address editor, and the export read back by another program's CSV reader.
#include "qt/pages/transactionview.h"

#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/transactionrecord.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/editaddressdialog.h"
#include "qt/pages/transactiondescdialog.h"
#include "qt/util/platformstyle.h"
#include "test/args_test_util.h"
#include "test/qt/columntexts.h"
#include "test/qt/csvreadback.h"
#include "test/qt/fakenode.h"
#include "test/qt/modalanswers.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/wallettxfixture.h"
#include "util/ui_interface.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

using namespace qttest;

namespace {

// Drives a TransactionView the way a user would, by emitting widget signals, setting fields and
// triggering menu actions, and reads the result from the table's filtered model. A Fixture fills a
// FakeWallet through a callback, then builds the WalletModel and the view on it, so the rows exist
// before the first check. Rows are told apart by their address text, which the tests use as a
// name. Modal dialogs are answered by ModalAnswers, whose handlers must be queued before the
// action that opens the dialog. Slots share the temporary directory but build their own fixtures.
interfaces::WalletTx Received(int nSeed, CAmount nValue, const std::string& strAddress, int64_t nTime,
                              ownershiptype mine = MINE_SPENDABLE)
{
    return MakeWalletTx(nSeed, TxKind::Normal, {MINE_NONE}, {{nValue, mine, strAddress}}, 0, nValue, nTime);
}

// A view over a wallet model over a fake wallet the test fills first.
struct Fixture {
    // Members are destroyed in reverse order, so the view goes before the model, and the model
    // before the style, options and node it was built on. Keep this order when adding members.
    CEmptyArgsScope args;
    FakeNode node;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<PlatformStyle> style{PlatformStyle::instantiate("other")};
    // Points into the wallet that the model owns after construction; it is valid just as long as
    // model is.
    FakeWallet* wallet;
    std::unique_ptr<WalletModel> model;
    std::unique_ptr<TransactionView> view;

    // A null strThirdPartyUrls leaves the setting unwritten, while an empty but non-null string is
    // stored. The setup callback runs before the model exists, so it can fill the wallet without
    // sending notifications.
    explicit Fixture(const std::function<void(FakeWallet&)>& setup, const QString& strThirdPartyUrls = QString())
    {
        // QSettings outlives a fixture, so values left by an earlier test are cleared first. The
        // URLs are written before OptionsModel is built, so that it starts with them.
        QSettings().clear();
        if (!strThirdPartyUrls.isNull()) QSettings().setValue("strThirdPartyTxUrls", strThirdPartyUrls);
        options = std::make_unique<OptionsModel>(node);
        auto fake = std::make_unique<FakeWallet>();
        // The raw pointer is taken before std::move empties fake; afterwards the tests reach the
        // wallet through it.
        wallet = fake.get();
        // The height is set before setup runs, so a test can still replace it.
        wallet->nNumBlocks = 100;
        setup(*wallet);
        model = std::make_unique<WalletModel>(style.get(), std::move(fake), options.get());
        // Stopping the poll timer leaves the explicit call below as the one poll, which keeps
        // timed updates out of the checks.
        model->findChild<QTimer*>()->stop();
        model->pollBalanceChanged();
        view = std::make_unique<TransactionView>(style.get());
        view->setModel(model.get());
        view->resize(900, 400);
    }
    QTableView* table() const { return view->findChild<QTableView*>(); }
    // The choice whose second entry reads text ("Today" for the dates, "Received with" for the types).
    QComboBox* choice(const QString& text) const
    {
        // Combo boxes are recognised by their second entry, as the first can be a catch-all shared
        // by several. The result is null if the text changes, so callers verify it.
        for (QComboBox* combo : view->findChildren<QComboBox*>())
            if (combo->count() > 1 && combo->itemText(1) == text) return combo;
        return nullptr;
    }
    // This combo box has no text to search for at its second entry, so it is recognised by having
    // exactly three entries with an empty second one. Another box of that shape in the view would
    // make the match ambiguous.
    QComboBox* watchOnlyChoice() const
    {
        for (QComboBox* combo : view->findChildren<QComboBox*>())
            if (combo->count() == 3 && combo->itemText(1).isEmpty()) return combo;
        return nullptr;
    }
    QLineEdit* field(const QString& placeholder) const
    {
        for (QLineEdit* edit : view->findChildren<QLineEdit*>())
            if (edit->placeholderText() == placeholder) return edit;
        return nullptr;
    }
    // Matches the full text of an entry in the first QMenu below the view. An action can be
    // triggered without opening the menu, but state that is set on opening is then not refreshed.
    QAction* menuEntry(const QString& text) const
    {
        for (QAction* action : view->findChild<QMenu*>()->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // Sorted by name, so comparisons say which rows are shown and nothing about their order; tests
    // of the order read the model through ColumnTexts instead.
    QStringList shown() const
    {
        QStringList names = qttest::ColumnTexts(*table()->model(), 0, TransactionTableModel::AddressTextRole);
        names.sort();
        return names;
    }
    // Selects the shown row of the address and opens the context menu on it.
    void openMenuOn(const QString& address)
    {
        // The search runs over the model the table displays, so a row that a filter hides is not
        // found and fails the test.
        const QAbstractItemModel* proxy = table()->model();
        for (int i = 0; i < proxy->rowCount(); i++) {
            if (proxy->index(i, 0).data(TransactionTableModel::AddressTextRole).toString() != address) continue;
            table()->selectRow(i);
            const QRect rect = table()->visualRect(proxy->index(i, TransactionTableModel::AddressColumn));
            // Emitting the signal stands in for a right click: the view's handler gets a point
            // inside the row's address cell, in the table's coordinates.
            Q_EMIT table()->customContextMenuRequested(rect.center());
            // The handler has already updated the actions, so the menu is hidden again to keep an
            // open popup from catching later input.
            view->findChild<QMenu*>()->hide();
            return;
        }
        QFAIL("no such row");
    }
};

// Local time, so the bounds follow the computer's own calendar day and not the UTC day.
QDateTime Midnight(const QDate& date) { return QDateTime(date, QTime(0, 0)); }

} // namespace

// Takes the URLs the view asks the desktop to open.
class ExternalPageCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> vUrls;

public Q_SLOTS:
    // QDesktopServices calls the handler by its name, "open", through the meta-object system, so
    // this has to remain a slot taking one QUrl.
    void open(const QUrl& url) { vUrls << url; }
};

// Qt Test runs the private slots in the order they are declared, after initTestCase. Process-wide
// state that a slot changes, such as the clipboard, a URL handler or an environment variable, is
// visible to those after it unless it is reset.
class TransactionViewTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Resources linked in from a static library are not registered by themselves, so they are
        // initialised here, before a view is built.
        Q_INIT_RESOURCE(corvane);
        qRegisterMetaType<CAmount>("CAmount");
        // Encoding a destination depends on the selected chain, so this must precede the
        // EncodeDestination calls in editLabel.
        SelectParams("regtest");
    }

    // Each preset shows the rows at both of its bounds and hides those a second outside them; the range bar shows
    // only for "Range..." and takes in the whole of its last day.
    void datePresets()
    {
        // The date is read once, so that the rows and the range bar's dates are computed from the
        // same day.
        const QDate today = QDate::currentDate();
        const QDate thisMonth(today.year(), today.month(), 1);
        struct Preset {
            QString text;
            QDateTime from;
            QDateTime to; // invalid: no upper bound
        };
        // dayOfWeek counts from Monday as 1, so on a Wednesday (3) the week starts 1 - 3 = -2 days
        // away, on Monday. Upper bounds are midnight after the last day and belong to the range: a
        // row at exactly 00:00 on the 1st still shows under "Last month".
        const std::vector<Preset> presets = {
            {"Today", Midnight(today), {}},
            {"This week", Midnight(today.addDays(1 - today.dayOfWeek())), {}},
            {"This month", Midnight(thisMonth), {}},
            {"Last month", Midnight(thisMonth.addMonths(-1)), Midnight(thisMonth)},
            {"This year", Midnight(QDate(today.year(), 1, 1)), {}},
            {"Range...", Midnight(today.addDays(-3)), Midnight(today)},
        };
        // Doubles as the row count. Four presets without an upper bound add two rows each and the
        // other two add four each, so it ends at 16.
        int nSeed = 0;
        Fixture f([&](FakeWallet& w) {
            for (const Preset& p : presets) {
                // The address is the preset's text plus a mark: "<" and ">" lie a second outside
                // the bounds, "[" and "]" exactly on them. A failed check thus names its row.
                const auto add = [&](const char* suffix, const QDateTime& when) {
                    AddTx(w, Received(++nSeed, COIN_C, (p.text + suffix).toStdString(), when.toSecsSinceEpoch()), 3);
                };
                add("<", p.from.addSecs(-1));
                add("[", p.from);
                if (p.to.isValid()) {
                    add("]", p.to);
                    add(">", p.to.addSecs(1));
                }
            }
        });
        QComboBox* dates = f.choice("Today");
        QVERIFY(dates);
        QList<QDateTimeEdit*> edits = f.view->findChildren<QDateTimeEdit*>();
        QCOMPARE(edits.size(), 2);
        // The range bar has no name to search for; it is reached as the parent of the first date
        // field.
        QFrame* rangeBar = qobject_cast<QFrame*>(edits[0]->parentWidget());
        QVERIFY(rangeBar);
        // isVisible is true just when the ancestors are shown too, so without this the range bar
        // would count as hidden in all cases.
        f.view->show();

        for (const Preset& p : presets) {
            const int idx = dates->findText(p.text);
            QVERIFY(idx >= 0);
            if (p.text == "Range...") {
                // The last day is yesterday, while the expected upper bound is today's midnight:
                // the filter has to extend the chosen day to its end. The dates are set before the
                // preset is activated.
                edits[0]->setDate(today.addDays(-3));
                edits[1]->setDate(today.addDays(-1));
            }
            dates->setCurrentIndex(idx);
            // Qt emits activated for a user's choice and not for setCurrentIndex, so the test
            // emits it itself.
            Q_EMIT dates->activated(idx);
            QCOMPARE(rangeBar->isVisible(), p.text == "Range...");
            // Presets overlap, so rows belonging to others may show as well. That is why the
            // checks look for this preset's own marks and not for an exact list.
            const QStringList shown = f.shown();
            QVERIFY2(shown.contains(p.text + "["), qPrintable(p.text));
            QVERIFY2(!shown.contains(p.text + "<"), qPrintable(p.text));
            if (p.to.isValid()) {
                QVERIFY2(shown.contains(p.text + "]"), qPrintable(p.text));
                QVERIFY2(!shown.contains(p.text + ">"), qPrintable(p.text));
            }
        }
        Q_EMIT dates->activated(dates->findText("All"));
        QVERIFY(!rangeBar->isVisible());
        // Back on "All", the full set of rows returns, which shows that no bound of the last
        // preset is left over.
        QCOMPARE(f.shown().size(), nSeed);
    }

    // Type, search text, minimum amount and watch-only choice, each from the unfiltered history.
    void otherFilters()
    {
        const int64_t nTime = QDateTime::currentSecsSinceEpoch() - 3600;
        Fixture f([&](FakeWallet& w) {
            w.fHaveWatchOnly = true;
            // Just addrA has a label, so the search for "sAVINGS" can match it through the address
            // book alone.
            w.mapAddressBook["addrA"] = interfaces::AddressBookRow{"addrA", "Savings", "receive", true};
            AddTx(w, Received(1, 5 * COIN_C, "addrA", nTime), 12);
            // A payment has an input of the wallet's own, a debit of 3 and no credit, so its row
            // is an outgoing 3 coins.
            AddTx(w,
                  MakeWalletTx(2, TxKind::Normal, {MINE_SPENDABLE}, {{3 * COIN_C, MINE_NONE, "addrP"}}, 3 * COIN_C, 0,
                               nTime),
                  12);
            // Debit and credit are both 0 here, yet the row must pass a minimum of 6, so its
            // amount has to come from the 50 coin output.
            AddTx(w, MakeWalletTx(3, TxKind::CoinBase, {}, {{50 * COIN_C, MINE_SPENDABLE, "addrM"}}, 0, 0, nTime), 12);
            AddTx(w, Received(4, 7 * COIN_C, "addrW", nTime, MINE_WATCH_SOLVABLE), 12);
        });
        // Written in sorted order, because shown() sorts its result.
        const QStringList all{"addrA", "addrM", "addrP", "addrW"};
        QCOMPARE(f.shown(), all);
        QComboBox* types = f.choice("Received with");
        QComboBox* watch = f.watchOnlyChoice();
        QLineEdit* search = f.field("Enter address or label to search");
        QLineEdit* amount = f.field("Min amount");
        QVERIFY(types && watch && search && amount);

        struct Case {
            const char* name;
            std::function<void()> apply;
            QStringList expected;
        };
        // Returns the step to run later. It captures types and text by value, since the returned
        // lambda outlives this call.
        const auto type = [types](const char* text) {
            return [types, text] { Q_EMIT types->activated(types->findText(text)); };
        };
        // At a minimum of 3 the payment of -3 stays, as its size equals the bound. At 6 the
        // amounts 3 and 5 go, and 7 and 50 stay. Nine decimals are more than a coin's eight, so
        // that text is no valid amount and sets no minimum.
        const std::vector<Case> cases = {
            {"received", type("Received with"), {"addrA", "addrW"}},
            {"sent", type("Sent to"), {"addrP"}},
            {"mined", type("Mined"), {"addrM"}},
            {"to yourself", type("To yourself"), {}},
            {"label, any case", [search] { search->setText("sAVINGS"); }, {"addrA"}},
            {"address part", [search] { search->setText("drW"); }, {"addrW"}},
            {"minimum, sent counted by size", [amount] { amount->setText("3"); }, all},
            {"minimum", [amount] { amount->setText("6"); }, {"addrM", "addrW"}},
            {"too many decimals", [amount] { amount->setText("6.123456789"); }, all},
            {"watch-only only", [watch] { Q_EMIT watch->activated(1); }, {"addrW"}},
            {"watch-only excluded", [watch] { Q_EMIT watch->activated(2); }, {"addrA", "addrM", "addrP"}},
        };
        for (const Case& c : cases) {
            c.apply();
            // Read straight after the change with no event loop in between, so a filter that was
            // applied later, say from a timer, would fail here.
            QVERIFY2(f.shown() == c.expected, c.name);
            // Entry 0 of both boxes means no restriction. With the two fields cleared as well, the
            // next case starts from the full list, which the last line of the loop confirms.
            Q_EMIT types->activated(0);
            Q_EMIT watch->activated(0);
            search->clear();
            amount->clear();
            QCOMPARE(f.shown(), all);
        }
    }

    // The dialog of a row of the filtered history shows what the unfiltered table says of that transaction.
    void details()
    {
        const int64_t nTime = QDateTime::currentSecsSinceEpoch() - 3600;
        uint256 hashB;
        Fixture f([&](FakeWallet& w) {
            AddTx(w, Received(1, 5 * COIN_C, "addrA", nTime), 12);
            const interfaces::WalletTx wtx = Received(2, 6 * COIN_C, "addrB", nTime);
            hashB = AddTx(w, wtx, 12);
            interfaces::WalletTxDetails details;
            details.wtx = wtx;
            // AddTx has to run first, as the status is copied from the entry stored under the new
            // hash.
            details.status = w.mapTxStatus[hashB];
            // One credit for the transaction's single output.
            details.vOutputCredit = {6 * COIN_C};
            w.mapTxDetails[hashB] = details;
        });
        // After the search, addrB sits in row 0 of the filtered table, whatever its row in the
        // source. A view that used the filtered row number on the source table could open the
        // wrong transaction.
        f.field("Enter address or label to search")->setText("addrB");
        QCOMPARE(f.shown(), QStringList{"addrB"});
        f.table()->selectRow(0);
        f.menuEntry("Show transaction details")->trigger();

        // The view hands out no pointer to the dialog, so it is looked up among the application's
        // top-level widgets.
        TransactionDescDialog* dlg = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TransactionDescDialog*>(w)) dlg = d;
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        // The dialog is not modal and the test does not delete it, so closing it must also free
        // it.
        QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dlg->windowTitle(), "Details for " + QString::fromStdString(hashB.GetHex()));

        TransactionTableModel* source = f.model->getTransactionTableModel();
        QString strHtml;
        for (int i = 0; i < source->rowCount(); i++) {
            const QModelIndex idx = source->index(i, 0);
            if (idx.data(TransactionTableModel::AddressTextRole).toString() == "addrB")
                strHtml = idx.data(TransactionTableModel::DetailsHtmlRole).toString();
        }
        // The expected HTML goes through a QTextDocument too, so both sides lose their markup in
        // the same way and can be compared as plain text.
        QTextDocument expected;
        expected.setHtml(strHtml);
        // Guards the next comparison: if addrB's row were not found, two empty texts would match.
        QVERIFY(!expected.toPlainText().isEmpty());
        QCOMPARE(dlg->findChild<QTextEdit*>()->toPlainText(), expected.toPlainText());
        QVERIFY(dlg->findChild<QTextEdit*>()->isReadOnly());
        dlg->close();
    }

    // The menu offers abandoning only what the wallet says it can abandon; abandoning redraws the row at once.
    void abandon()
    {
        const int64_t nTime = QDateTime::currentSecsSinceEpoch() - 3600;
        uint256 hashStuck;
        Fixture f([&](FakeWallet& w) {
            AddTx(w, Received(1, 5 * COIN_C, "addrConfirmed", nTime), 12);
            // Depth 0 leaves this transaction unconfirmed. Only its hash is put in setAbandonable,
            // so the other row must have the action disabled.
            hashStuck = AddTx(w, Received(2, 6 * COIN_C, "addrStuck", nTime), 0);
            w.setAbandonable.insert(hashStuck);
        });
        QAction* abandonAction = f.menuEntry("Abandon transaction");
        QVERIFY(abandonAction);

        // The action's state is decided on opening the menu, so each row needs an opening of its
        // own before isEnabled says anything about it.
        f.openMenuOn("addrConfirmed");
        QVERIFY(!abandonAction->isEnabled());
        f.openMenuOn("addrStuck");
        QVERIFY(abandonAction->isEnabled());

        // The row is redrawn at once rather than at the wallet's next notification.
        TransactionTableModel* source = f.model->getTransactionTableModel();
        // The spy is attached just before the trigger, so changes from loading the table are not
        // counted.
        QSignalSpy changed(source, &QAbstractItemModel::dataChanged);
        abandonAction->trigger();
        QCOMPARE(f.wallet->setAbandoned, std::set<uint256>{hashStuck});
        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top left cell of the changed range; it must lie
        // in the abandoned row and start at the status column.
        const QModelIndex first = changed[0][0].value<QModelIndex>();
        QCOMPARE(first.data(TransactionTableModel::TxHashTextRole).toString(),
                 QString::fromStdString(hashStuck.GetHex()));
        QCOMPARE(first.column(), int(TransactionTableModel::StatusColumn));
    }

    // Edit label opens the address editor on the book's own entry of the row's address, as receiving or sending,
    // and on a new sending entry with the address filled in when the book does not have it.
    void editLabel()
    {
        const int64_t nTime = QDateTime::currentSecsSinceEpoch() - 3600;
        // Twenty bytes of 1 and twenty of 2 make two different key ids. They are encoded as real
        // addresses, where other tests use plain names such as "addrA".
        const std::string strKnown =
            EncodeDestination(CTxDestination(CKeyID(uint160(std::vector<unsigned char>(20, 1)))));
        const std::string strNew =
            EncodeDestination(CTxDestination(CKeyID(uint160(std::vector<unsigned char>(20, 2)))));
        Fixture f([&](FakeWallet& w) {
            AddTx(w, Received(1, 5 * COIN_C, strKnown, nTime), 12);
            AddTx(w, Received(2, 6 * COIN_C, strNew, nTime), 12);
            w.addBookEntry(strKnown, "savings", "receive", true);
        });
        QAction* editAction = f.menuEntry("Edit label");
        QVERIFY(editAction && editAction->isEnabled());

        struct Seen {
            QString strLabel, strAddress;
        };
        // Returns the title of the dialog that opened and what its two fields held. If none
        // opened, value(0) gives an empty title instead of failing on the index.
        const auto openOn = [&](const std::string& strAddress) {
            Seen seen;
            f.openMenuOn(QString::fromStdString(strAddress));
            ModalAnswers answers;
            // Queued before the trigger, which returns after the dialog has closed; seen is
            // therefore filled by the time it is copied. Rejecting leaves the address book
            // unchanged, so the second call starts from the same entries.
            answers.then<EditAddressDialog>([&seen](EditAddressDialog* dlg) {
                seen.strLabel = dlg->findChild<QLineEdit*>("labelEdit")->text();
                seen.strAddress = dlg->findChild<QLineEdit*>("addressEdit")->text();
                dlg->reject();
            });
            editAction->trigger();
            return std::make_pair(answers.titles.value(0), seen);
        };

        const auto known = openOn(strKnown);
        QCOMPARE(known.first, QString("Edit receiving address"));
        QCOMPARE(known.second.strLabel, QString("savings"));
        QCOMPARE(known.second.strAddress, QString::fromStdString(strKnown));

        const auto unknown = openOn(strNew);
        QCOMPARE(unknown.first, QString("New sending address"));
        // The row was received, but its address is not in the book, so the label starts out empty
        // and the entry is a sending one.
        QCOMPARE(unknown.second.strLabel, QString());
        QCOMPARE(unknown.second.strAddress, QString::fromStdString(strNew));
    }

    // External pages: one entry per part with a host, a separator only when the first part has one; the entry
    // opens its URL with the row's id for every "%s". Ctrl+C, with or without Shift, copies the row's summary.
    void externalPagesAndCopy()
    {
        const int64_t nTime = QDateTime::currentSecsSinceEpoch() - 3600;
        uint256 hash;
        const auto setup = [&](FakeWallet& w) { hash = AddTx(w, Received(1, 5 * COIN_C, "addrA", nTime), 12); };
        // The menu begins with ten fixed entries, separators included. Adding or removing one
        // means changing the 10 here.
        const auto entries = [](const Fixture& f) {
            QStringList texts;
            for (QAction* action : f.view->findChild<QMenu*>()->actions())
                texts << (action->isSeparator() ? "-" : action->text());
            return texts.mid(10); // after the fixed entries
        };
        {
            // Three parts separated by "|": a URL, a blank part that gives no entry, and a URL
            // with two "%s", which must both be replaced.
            Fixture f(setup, "https://explorer.example/tx/%s|   |https://other.example/q?a=%s&b=%s");
            QCOMPARE(entries(f), (QStringList{"-", "explorer.example", "other.example"}));
            f.table()->selectRow(0);
            ExternalPageCatcher catcher;
            // The handler is registered for the whole process and keeps a plain pointer to
            // catcher, so it is removed below before catcher leaves its scope.
            QDesktopServices::setUrlHandler("https", &catcher, "open");
            f.menuEntry("other.example")->trigger();
            QDesktopServices::unsetUrlHandler("https");
            const QString id = QString::fromStdString(hash.GetHex());
            QCOMPARE(catcher.vUrls, QList<QUrl>{QUrl("https://other.example/q?a=" + id + "&b=" + id)});

            for (const Qt::KeyboardModifiers mods :
                 {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
                // Cleared on each pass, or the text copied by the first key combination would let
                // the second one pass without copying.
                QApplication::clipboard()->clear();
                QTest::keyClick(f.table(), Qt::Key_C, mods);
                QCOMPARE(QApplication::clipboard()->text(),
                         f.table()->model()->index(0, 0).data(TransactionTableModel::SummaryTextRole).toString());
            }
            // The comparison above would also hold for two empty texts, so this shows that a
            // summary was really copied.
            QVERIFY(!QApplication::clipboard()->text().isEmpty());
        }
        {
            // The first part has no host, so it gives neither an entry nor a separator, and the
            // second part is listed alone.
            Fixture f(setup, "no host here|https://b.example/%s");
            QCOMPARE(entries(f), QStringList{"b.example"});
        }
    }

    // The history, not yet shown, sorts by date only when its order is first needed: when shown, when a recent
    // transaction is clicked, by the export and by the widget report; each then finds the newest row first, and a
    // row selected before stays selected.
    void dateSortWaitsForNeed()
    {
        const int64_t nNow = QDateTime::currentSecsSinceEpoch() - 3600;
        const QStringList newestFirst{"addrE", "addrD", "addrC", "addrB", "addrA"};
        const QString csvPath = dir.filePath("order.csv");
        QTemporaryDir reportDir;
        // One way of making the order matter, with what it should report and which row should be
        // selected afterwards. Each runs on a fresh fixture, since a view that has sorted once can
        // no longer show the wait.
        struct Need {
            const char* name;
            std::function<QStringList(Fixture&)> run; // brings the need about; the addresses it saw, if any
            QStringList seen;
            QString selected; // addrC, selected before, unless the need moves the selection
        };
        const std::vector<Need> needs = {
            {"shown",
             [](Fixture& f) {
                 f.view->show();
                 return QStringList();
             },
             {},
             "addrC"},
            {"focus",
             [](Fixture& f) {
                 TransactionTableModel* table = f.model->getTransactionTableModel();
                 for (int row = 0; row < table->rowCount(); row++) {
                     const QModelIndex idx = table->index(row, 0);
                     if (idx.data(TransactionTableModel::AddressTextRole).toString() != "addrA") continue;
                     // focusTransaction gets an index of the source table, not of the filtered
                     // one. addrA is the oldest, so the selection has to move away from addrC to
                     // the last row.
                     f.view->focusTransaction(idx);
                 }
                 return QStringList{f.table()->currentIndex().data(TransactionTableModel::AddressTextRole).toString()};
             },
             {"addrA"},
             "addrA"},
            {"export",
             [csvPath](Fixture& f) {
                 ModalAnswers answers;
                 answers.then<QFileDialog>([csvPath](QFileDialog* dlg) {
                     dlg->selectFile(csvPath);
                     // accept is protected in QFileDialog, so it is invoked by name as a slot.
                     QMetaObject::invokeMethod(dlg, "accept");
                 });
                 f.view->exportClicked();
                 QStringList seen;
                 const QJsonArray rows = ReadCsvWithPython(csvPath);
                 // Row 0 is the header. The address is in column 4, as this wallet has no
                 // watch-only column to shift it.
                 for (int i = 1; i < rows.size(); i++)
                     seen << rows[i].toArray()[4].toString();
                 return seen;
             },
             newestFirst, "addrC"},
            {"report",
             [&reportDir](Fixture&) {
                 const QString path = reportDir.filePath("TransactionView.json");
                 // The report is written from the event loop, so the wait keeps events running for
                 // up to five seconds. If the file does not appear, the placeholder makes the
                 // comparison fail.
                 if (!QTest::qWaitFor([&path] { return QFile::exists(path); }, 5000)) return QStringList{"no report"};
                 QFile file(path);
                 file.open(QIODevice::ReadOnly);
                 QStringList seen;
                 const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
                 for (const QJsonValue& cells : report["widgets"]["transactionView"]["cells"].toArray())
                     // " (address)" for an address without a label.
                     seen << cells.toArray()[TransactionTableModel::AddressColumn].toString().remove(" (").remove(")");
                 return seen;
             },
             newestFirst, "addrC"},
        };
        for (const Need& need : needs) {
            const bool fReport = QString(need.name) == "report";
            // The variable is set around the fixture's construction only, and is removed right
            // after it so that later fixtures do not write reports.
            if (fReport) qputenv("CORVANE_QT_WIDGET_REPORT", reportDir.path().toUtf8());
            Fixture f([&](FakeWallet& w) {
                // Seeds that put the ids out of date order, so that an unsorted table cannot pass.
                const int nSeeds[] = {3, 1, 4, 5, 2};
                // The date rises with i while the index into newestFirst falls: i = 0 gives addrA
                // at nNow - 100 and i = 4 gives addrE at nNow - 60.
                for (int i = 0; i < 5; i++)
                    AddTx(w, Received(nSeeds[i], COIN_C, newestFirst[4 - i].toStdString(), nNow - 100 + 10 * i), 3);
            });
            if (fReport) qunsetenv("CORVANE_QT_WIDGET_REPORT");
            const QStringList unsorted = ColumnTexts(*f.table()->model(), 0, TransactionTableModel::AddressTextRole);
            // Confirms that no sort has happened yet; otherwise the check after the need would
            // prove nothing.
            QVERIFY2(unsorted != newestFirst, need.name);
            // Through the selection model: selectRow would read the keyboard modifiers other tests' key presses left.
            f.table()->selectionModel()->select(f.table()->model()->index(int(unsorted.indexOf("addrC")), 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

            const QStringList seen = need.run(f);
            // Checked for each need, including "shown", which reports no addresses itself.
            QVERIFY2(ColumnTexts(*f.table()->model(), 0, TransactionTableModel::AddressTextRole) == newestFirst,
                     need.name);
            QVERIFY2(seen == need.seen, need.name);
            const QModelIndexList selected = f.table()->selectionModel()->selectedRows(0);
            // The size is checked before selected[0] is read. A sort that dropped the selection
            // would end here.
            QVERIFY2(selected.size() == 1, need.name);
            QVERIFY2(selected[0].data(TransactionTableModel::AddressTextRole).toString() == need.selected, need.name);
        }
    }

    // The export holds the shown rows in the shown order, cell for cell, with a watch-only column only when the
    // wallet watches addresses; an unwritable file is reported as an error.
    void exportCsv()
    {
        // Both passes use the same rows; only whether the wallet watches addresses differs, and
        // with it the columns.
        for (const bool fWatch : {false, true}) {
            const int64_t nTime = QDateTime::currentSecsSinceEpoch() - 3600;
            Fixture f([&](FakeWallet& w) {
                w.fHaveWatchOnly = fWatch;
                // A comma and double quotes in the label force the writer to quote the field and
                // double the inner quotes, or the reader would split it.
                w.mapAddressBook["addrA"] = interfaces::AddressBookRow{"addrA", "Rent, \"flat\"", "receive", true};
                AddTx(w, Received(1, 5 * COIN_C, "addrA", nTime - 100), 12);
                AddTx(w, Received(2, 7 * COIN_C, "addrB", nTime), 0);
                AddTx(w, Received(3, 2 * COIN_C, "addrC", nTime - 50), 12);
                AddTx(w, Received(4, COIN_C, "addrW", nTime - 10, MINE_WATCH_SOLVABLE), 12);
            });
            // The view is not shown in this test, so isVisible would be false either way;
            // isVisibleTo tells whether the box would appear along with the view.
            QCOMPARE(f.watchOnlyChoice()->isVisibleTo(f.view.get()), fWatch);
            QCOMPARE(f.table()->isColumnHidden(TransactionTableModel::WatchOnlyColumn), !fWatch);
            f.field("Min amount")->setText("1.5");
            // By date, newest first, the rows would be addrB, addrC, addrA. Ascending by amount
            // they are addrC, addrA, addrB, so an export that ignored the shown order would be
            // noticed.
            f.table()->sortByColumn(TransactionTableModel::AmountColumn, Qt::AscendingOrder);

            QSignalSpy messages(f.view.get(), &TransactionView::message);
            const QString path = dir.filePath(fWatch ? "watch.csv" : "plain.csv");
            ModalAnswers answers;
            answers.then<QFileDialog>([path](QFileDialog* dlg) {
                QCOMPARE(dlg->nameFilters(), QStringList{"Comma separated file (*.csv)"});
                dlg->selectFile(path);
                static_cast<QDialog*>(dlg)->accept(); // protected in QFileDialog
            });
            f.view->exportClicked();
            // Checks that the queued answer was used up, so the file dialog did open.
            QVERIFY(answers.done());
            QCOMPARE(answers.titles, QStringList{"Export Transaction History"});
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages[0][0].toString(), QString("Exporting Successful"));
            QCOMPARE(messages[0][1].toString(), "The transaction history was successfully saved to " + path + ".");
            QCOMPARE(messages[0][2].toUInt(), unsigned(CClientUIInterface::MSG_INFORMATION));

            const QJsonArray rows = ReadCsvWithPython(path);
            QStringList header{"Confirmed", "Date", "Type", "Label", "Address", "Amount (CORV)", "ID"};
            if (fWatch) header.insert(1, "Watch-only");
            QJsonArray expectedHeader;
            for (const QString& title : header)
                expectedHeader.append(title);
            QCOMPARE(rows[0].toArray(), expectedHeader);

            const QAbstractItemModel* proxy = f.table()->model();
            QCOMPARE(rows.size(), proxy->rowCount() + 1);
            QCOMPARE(proxy->rowCount(), 3); // addrW's 1 CORV is under the minimum
            // The watch-only column is inserted at position 1, so the columns after "Confirmed"
            // move by one: the address is cell 4 without it and cell 5 with it.
            const int d = fWatch ? 1 : 0;
            for (int i = 0; i < proxy->rowCount(); i++) {
                const QJsonArray cells = rows[i + 1].toArray();
                const QModelIndex idx = proxy->index(i, 0);
                QCOMPARE(cells.size(), header.size());
                QCOMPARE(cells[0].toString(),
                         QString(idx.data(TransactionTableModel::CountsForBalanceRole).toBool() ? "true" : "false"));
                if (fWatch)
                    QCOMPARE(cells[1].toString(),
                             proxy->index(i, TransactionTableModel::WatchOnlyColumn).data(Qt::EditRole).toString());
                // Parsed back to a QDateTime, so the check is about the moment in time and not
                // about how the text is written.
                QCOMPARE(QDateTime::fromString(cells[1 + d].toString(), Qt::ISODateWithMs),
                         idx.data(TransactionTableModel::RecordDateRole).toDateTime());
                QCOMPARE(cells[2 + d].toString(),
                         proxy->index(i, TransactionTableModel::TypeColumn).data(Qt::EditRole).toString());
                QCOMPARE(cells[3 + d].toString(), idx.data(TransactionTableModel::AddressLabelRole).toString());
                QCOMPARE(cells[4 + d].toString(), idx.data(TransactionTableModel::AddressTextRole).toString());
                QCOMPARE(cells[5 + d].toString(), idx.data(TransactionTableModel::AmountTextRole).toString());
                QCOMPARE(cells[6 + d].toString(), idx.data(TransactionTableModel::TxIdTextRole).toString());
            }
            // Ascending by amount: 2, 5, 7 CORV.
            QCOMPARE(rows[1].toArray()[4 + d].toString(), QString("addrC"));
            // addrA's label comes back whole, with its comma and quotes, from the middle row.
            QCOMPARE(rows[2].toArray()[3 + d].toString(), QString("Rent, \"flat\""));
            QCOMPARE(rows[3].toArray()[0].toString(), QString("false")); // unconfirmed

            ModalAnswers failing;
            failing.then<QFileDialog>([](QFileDialog* dlg) {
                // The kernel does not let files be created directly in /proc, even by root, so
                // opening the file fails whatever rights the test runs with.
                dlg->selectFile("/proc/history.csv");
                static_cast<QDialog*>(dlg)->accept(); // protected in QFileDialog
            });
            f.view->exportClicked();
            // The spy still holds the success message from before, so the error is the second one,
            // at index 1.
            QCOMPARE(messages.count(), 2);
            QCOMPARE(messages[1][0].toString(), QString("Exporting Failed"));
            QCOMPARE(messages[1][1].toString(),
                     QString("There was an error trying to save the transaction history to /proc/history.csv."));
            QCOMPARE(messages[1][2].toUInt(), unsigned(CClientUIInterface::MSG_ERROR));
        }
    }
};

// Both Q_OBJECT classes of this source file need the .moc include, which therefore follows them at
// the end.
CORVANE_QT_TEST(TransactionViewTests)
#include "transactionview_tests.moc"
