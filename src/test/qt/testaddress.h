// Addresses of the selected network for the graphical wallet's tests: one fixed destination a byte, so that a test
// names its addresses 1, 2, 3 and distinct numbers give distinct addresses. The network must be selected first.
#ifndef CORVANE_TEST_QT_TESTADDRESS_H
#define CORVANE_TEST_QT_TESTADDRESS_H

#include "key/dstencode.h"
#include "primitives/key.h"
#include "script/standard.h"

#include <QString>

#include <string>
#include <vector>

namespace qttest {

inline CTxDestination Dest(unsigned char n) { return CKeyID(uint160(std::vector<unsigned char>(20, n))); }
inline std::string Address(unsigned char n) { return EncodeDestination(Dest(n)); }
inline QString QAddress(unsigned char n) { return QString::fromStdString(Address(n)); }

} // namespace qttest

#endif // CORVANE_TEST_QT_TESTADDRESS_H
