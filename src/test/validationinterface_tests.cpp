/*
 * Checks who hears a validation notification, in what order and how often, as listeners come and
 * go. The listeners append their name and the argument they got to one vector owned by the
 * fixture. Fire empties it, sends one signal and returns what was added, so an expected list
 * states both order and repeats.
 */
#include "util/validationinterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes what it hears in a log shared with other listeners, so that order across listeners shows.
class CNamedListener : public CValidationInterface
{
public:
    CNamedListener(const std::string& strNameIn, std::vector<std::string>& vHeardIn)
        : strName(strNameIn), vHeard(vHeardIn)
    {
    }
    void ResendWalletTransactions(int64_t nBestBlockTime) override
    {
        vHeard.push_back(strName + std::to_string(nBestBlockTime));
    }
    void UpdatedBlockTip(const CBlockIndex* pindexNew) override
    {
        vHeard.push_back(strName + (pindexNew ? "tip" : "null-tip"));
    }

private:
    std::string strName;
    // A reference to the fixture's vector, which must outlive the listener.
    std::vector<std::string>& vHeard;
};

class ValidationInterfaceTest : public ::testing::Test
{
protected:
    // Registrations outlast a test body while its listeners are locals, so they are dropped before
    // another test sends a signal.
    void TearDown() override { UnregisterAllValidationInterfaces(); }

    // Fires one notification and returns what the listeners heard of it.
    std::vector<std::string> Fire(int64_t n)
    {
        // Without this, lines from earlier calls would mix into the result.
        vHeard.clear();
        GetMainSignals().ResendWalletTransactions(n);
        return vHeard;
    }

    std::vector<std::string> vHeard;
};

typedef std::vector<std::string> Heard;

TEST_F(ValidationInterfaceTest, RegistrationAndUnregistration)
{
    CNamedListener a("A", vHeard), b("B", vHeard), never("C", vHeard);
    EXPECT_EQ(Fire(1), Heard()) << "nothing registered";

    RegisterValidationInterface(&a);
    RegisterValidationInterface(&a);
    RegisterValidationInterface(&b);
    EXPECT_EQ(Fire(2), Heard({"A2", "A2", "B2"})) << "registration order, twice for a double registration";

    // It was built but not registered, so the two entries of a and the one of b must survive.
    UnregisterValidationInterface(&never);
    EXPECT_EQ(Fire(3), Heard({"A3", "A3", "B3"})) << "unregistering a stranger changes nothing";

    UnregisterValidationInterface(&a);
    EXPECT_EQ(Fire(4), Heard({"B4"})) << "one unregistration removes both connections";

    RegisterValidationInterface(&a);
    // b kept its place while a joined again behind it, hence B5 before A5.
    EXPECT_EQ(Fire(5), Heard({"B5", "A5"}));
    UnregisterAllValidationInterfaces();
    EXPECT_EQ(Fire(6), Heard());
}

TEST_F(ValidationInterfaceTest, PointersPassThroughUnchangedAndDefaultsDoNothing)
{
    CNamedListener a("A", vHeard);
    RegisterValidationInterface(&a);
    GetMainSignals().UpdatedBlockTip(nullptr);
    // Read directly, since Fire sends a different signal; a non-null pointer would have given
    // "Atip".
    EXPECT_EQ(vHeard, Heard({"Anull-tip"}));

    // CNamedListener keeps the default: the request comes back as it went out.
    std::shared_ptr<CReserveScript> script;
    GetMainSignals().GetScriptForMining(script);
    EXPECT_FALSE(script);
    UnregisterAllValidationInterfaces();
    GetMainSignals().GetScriptForMining(script);
    EXPECT_FALSE(script);
}

} // namespace
