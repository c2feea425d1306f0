// AddressBookPage: the sending or the receiving entries of the address book in a table, as a window to manage them
// (new, edit, copy, delete, export to CSV) or as a modal picker that returns the address chosen. The wallet view
// keeps one managing window per kind for its lifetime; pickers are built on their caller's stack for one run. GUI
// thread only.
#ifndef CORVANE_QT_PAGES_ADDRESSBOOKPAGE_H
#define CORVANE_QT_PAGES_ADDRESSBOOKPAGE_H

#include <QDialog>
#include <QModelIndex>
#include <QString>

#include <memory>

class AddressTableModel;
class PlatformStyle;
class QAction;
class QMenu;
class QSortFilterProxyModel;

namespace Ui {
class AddressBookPage;
}

class AddressBookPage : public QDialog
{
    Q_OBJECT

public:
    enum Tabs {
        SendTab = 0,
        ReceiveTab = 1,
    };

    enum Mode {
        SelectMode = 0, // a modal picker: the chosen address is returned
        EditMode = 1,   // the entries are managed
    };

    // The style is borrowed and outlives the page.
    AddressBookPage(const PlatformStyle* platformStyle, Mode mode, Tabs tab, QWidget* parent);
    ~AddressBookPage() override;

    // Borrowed; without one every action that needs it does nothing.
    void setModel(AddressTableModel* model);
    // The address chosen when the dialog was last accepted.
    const QString& selectedAddress() const { return returnValue; }

public Q_SLOTS:
    // Takes the selected row's address; with none chosen the dialog ends rejected.
    void done(int retval) override;

private Q_SLOTS:
    void on_deleteAddress_clicked();
    void on_newAddress_clicked();
    void on_copyAddress_clicked();
    void onCopyLabelAction();
    void onEditAction();
    void on_exportButton_clicked();
    void selectionChanged();
    void contextualMenu(const QPoint& point);
    // Selects the row of the entry this page has just created, once the model brings it in.
    void selectNewAddress(const QModelIndex& parent, int begin, int end);

private:
    std::unique_ptr<Ui::AddressBookPage> ui;
    AddressTableModel* model = nullptr;
    Mode mode;
    Tabs tab;
    QString returnValue;
    QSortFilterProxyModel* proxyModel = nullptr;
    QMenu* contextMenu;
    QAction* deleteAction;
    QString newAddressToSelect;
};

#endif // CORVANE_QT_PAGES_ADDRESSBOOKPAGE_H
