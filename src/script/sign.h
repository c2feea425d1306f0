// Signing: turns an output script into the scriptSig that spends it, with real signatures from a key
// store or with fixed-size placeholders when only the shape and size matter, and merges partly signed
// scriptSigs. Creators and checkers live on the caller's stack for one pass and are not shared
// between threads; the key store locks its own lookups.
#ifndef CORVANE_SCRIPT_SIGN_H
#define CORVANE_SCRIPT_SIGN_H

#include "primitives/amount.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"

#include <vector>

class CKeyID;
class CKeyStore;

// Makes the signatures that solving an output script asks for. Holds the key store by pointer; the
// store must outlive the creator.
class BaseSignatureCreator
{
protected:
    const CKeyStore* keystore;

public:
    explicit BaseSignatureCreator(const CKeyStore* keystoreIn) : keystore(keystoreIn) {}
    // Derived creators point into themselves (their checker, their transaction copy).
    BaseSignatureCreator(const BaseSignatureCreator&) = delete;
    BaseSignatureCreator& operator=(const BaseSignatureCreator&) = delete;
    virtual ~BaseSignatureCreator() {}

    const CKeyStore& KeyStore() const { return *keystore; }

    // A checker that accepts what this creator produces.
    virtual const BaseSignatureChecker& Checker() const = 0;
    // A signature with its hash-type byte by the key of keyid over scriptCode; false when it cannot be made.
    virtual bool CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& keyid,
                           const CScript& scriptCode) const = 0;
};

// Real signatures for input nIn of a transaction that outlives the creator. It refuses to sign where
// the signature hash would not commit to the transaction: no input nIn, or SIGHASH_SINGLE without an
// output nIn.
class TransactionSignatureCreator : public BaseSignatureCreator
{
    const CTransaction* txTo;
    unsigned int nIn;
    int nHashType;
    CAmount amount;
    const TransactionSignatureChecker checker;

public:
    // amount is the value of the spent output.
    TransactionSignatureCreator(const CKeyStore* keystoreIn, const CTransaction* txToIn, unsigned int nInIn,
                                const CAmount& amountIn, int nHashTypeIn = SIGHASH_ALL);
    ~TransactionSignatureCreator() override {}

    const BaseSignatureChecker& Checker() const override { return checker; }
    bool CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& keyid, const CScript& scriptCode) const override;
};

// A transaction signature creator over its own frozen copy of a transaction still being built.
class MutableTransactionSignatureCreator : public TransactionSignatureCreator
{
    const CTransaction tx;

public:
    // The base keeps a pointer to the copy, which is built before anything is signed.
    MutableTransactionSignatureCreator(const CKeyStore* keystoreIn, const CMutableTransaction* txToIn,
                                       unsigned int nInIn, const CAmount& amountIn, int nHashTypeIn)
        : TransactionSignatureCreator(keystoreIn, &tx, nInIn, amountIn, nHashTypeIn), tx(*txToIn)
    {
    }
    ~MutableTransactionSignatureCreator() override {}
};

// Placeholder signatures of the largest size, for estimating sizes and for testing whether a script
// could be solved if the private keys were present. The placeholder passes every encoding rule.
class DummySignatureCreator : public BaseSignatureCreator
{
public:
    explicit DummySignatureCreator(const CKeyStore* keystoreIn) : BaseSignatureCreator(keystoreIn) {}
    ~DummySignatureCreator() override {}

    const BaseSignatureChecker& Checker() const override;
    bool CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& keyid, const CScript& scriptCode) const override;
};

struct SignatureData {
    CScript scriptSig;

    SignatureData() {}
    explicit SignatureData(const CScript& script) : scriptSig(script) {}
};

// Builds the scriptSig for scriptPubKey into sigdata in every case, partial ones included. True only
// when the script was solved completely and the result verifies under the standard flags.
bool ProduceSignature(const BaseSignatureCreator& creator, const CScript& scriptPubKey, SignatureData& sigdata);

// The scriptSig of input nIn, and setting it back.
SignatureData DataFromTransaction(const CMutableTransaction& tx, unsigned int nIn);
void UpdateTransaction(CMutableTransaction& tx, unsigned int nIn, const SignatureData& data);

// Signs input nIn of txTo, which spends fromPubKey holding amount. The scriptSig is stored also when
// signing was incomplete.
bool SignSignature(const CKeyStore& keystore, const CScript& fromPubKey, CMutableTransaction& txTo, unsigned int nIn,
                   const CAmount& amount, int nHashType = SIGHASH_ALL);
// The same, with script and amount taken from the output of txFrom that input nIn spends.
bool SignSignature(const CKeyStore& keystore, const CTransaction& txFrom, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType = SIGHASH_ALL);

// Merges two scriptSigs for the same output: the signatures of both, each placed at the key that
// checker accepts it for. Every push of the result is in its shortest form.
SignatureData CombineSignatures(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                                const SignatureData& scriptSig1, const SignatureData& scriptSig2);

#endif // CORVANE_SCRIPT_SIGN_H
