// The address table the address book's tests work on: the table of a wallet model over a fake wallet, with setup
// filling the fake before the table first reads it. The wallet model owns the fake; wallet stays the test's view of it.
#ifndef CORVANE_TEST_QT_FAKEADDRESSTABLE_H
#define CORVANE_TEST_QT_FAKEADDRESSTABLE_H

#include "qt/models/addresstablemodel.h"
#include "qt/models/walletmodel.h"
#include "test/qt/fakewalletmodel.h"

#include <functional>
#include <memory>
#include <utility>

namespace qttest {

struct FakeAddressTable {
    FakeWallet* wallet;
    std::unique_ptr<WalletModel> walletModel;
    AddressTableModel* model;

    explicit FakeAddressTable(const std::function<void(FakeWallet&)>& setup = {})
    {
        FakeWalletModel made(setup);
        wallet = made.wallet;
        walletModel = std::move(made.model);
        model = walletModel->getAddressTableModel();
    }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_FAKEADDRESSTABLE_H
