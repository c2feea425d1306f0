// A wallet model over a fake wallet, the fixture most of the graphical wallet's tests start from: setup fills the
// fake before the model first reads it, the model owns the fake, and wallet stays the test's view of it.
#ifndef CORVANE_TEST_QT_FAKEWALLETMODEL_H
#define CORVANE_TEST_QT_FAKEWALLETMODEL_H

#include "qt/models/walletmodel.h"
#include "test/qt/fakewallet.h"

#include <functional>
#include <memory>

class OptionsModel;
class PlatformStyle;

namespace qttest {

struct FakeWalletModel {
    FakeWallet* wallet = nullptr;
    std::unique_ptr<WalletModel> model;

    explicit FakeWalletModel(const std::function<void(FakeWallet&)>& setup = {}, OptionsModel* options = nullptr,
                             const PlatformStyle* style = nullptr)
    {
        auto fake = std::make_unique<FakeWallet>();
        wallet = fake.get();
        if (setup) setup(*wallet);
        model = std::make_unique<WalletModel>(style, std::move(fake), options);
    }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_FAKEWALLETMODEL_H
