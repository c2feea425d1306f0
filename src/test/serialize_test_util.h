// The byte form an object takes in a stream of the given type and version (the network form unless a test names
// another), as bytes or as hex, for the tests that hold an encoding to its expected bytes. Plain functions.
#ifndef CORVANE_TEST_SERIALIZE_TEST_UTIL_H
#define CORVANE_TEST_SERIALIZE_TEST_UTIL_H

#include "primitives/streams.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <string>
#include <vector>

template <typename T>
std::vector<unsigned char> SerializedBytes(const T& obj, int nType = SERIALIZE_NETWORK, int nVersion = PROTOCOL_VERSION)
{
    CDataStream ss(nType, nVersion);
    ss << obj;
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

template <typename T>
std::string SerializedHex(const T& obj, int nType = SERIALIZE_NETWORK, int nVersion = PROTOCOL_VERSION)
{
    return HexStr(SerializedBytes(obj, nType, nVersion));
}

#endif // CORVANE_TEST_SERIALIZE_TEST_UTIL_H
