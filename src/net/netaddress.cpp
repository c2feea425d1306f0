/*
 * Classifies, compares, formats and converts network addresses, all of them held as 16 bytes. The
 * constructors and setters put IPv4 and onion addresses under fixed prefixes, and the prefix tests
 * later recognise the kind from those bytes alone, since no kind is stored. Validity feeds
 * routability, which decides the network, and from these come the group key and the reachability
 * score. CService adds a port and the way to and from socket structures, which the text form of an
 * address also goes through. CSubNet masks its base address once at construction, so matching only
 * has to mask the candidate.
 */
#include "net/netaddress.h"

#include "primitives/hash.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>

#include <netdb.h>

namespace {

// The prefix tests compare sizeof(array) bytes, so the length of each prefix array is the prefix
// length being tested: 12 bytes test a /96, 6 bytes a /48.
const unsigned char pchIPv4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
const unsigned char pchOnionCat[6] = {0xFD, 0x87, 0xD8, 0x7E, 0xEB, 0x43};
const unsigned char pchLocal[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const unsigned char pchRFC6145[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
const unsigned char pchRFC4862[8] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0};
const unsigned char pchRFC6052[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};

// The eight big-endian 16-bit groups, uncompressed: the text when the system formatter fails, and
// the form of a non-contiguous IPv6 mask.
std::string IPv6Groups(const unsigned char* p)
{
    // Each pair of bytes joins into one number, and %x drops leading zeros: 0x0D, 0xB8 prints as
    // "db8".
    return strprintf("%x:%x:%x:%x:%x:%x:%x:%x", p[0] << 8 | p[1], p[2] << 8 | p[3], p[4] << 8 | p[5], p[6] << 8 | p[7],
                     p[8] << 8 | p[9], p[10] << 8 | p[11], p[12] << 8 | p[13], p[14] << 8 | p[15]);
}

} // namespace

CNetAddr::CNetAddr() { Init(); }

CNetAddr::CNetAddr(const struct in_addr& ipv4Addr)
{
    // SetRaw writes all 16 bytes but not the scope id, so without Init the scope would stay
    // uninitialised.
    Init();
    SetRaw(NET_IP4, reinterpret_cast<const uint8_t*>(&ipv4Addr));
}

// Needs no Init, because the 16 bytes and the scope are both assigned. IPv6 input that carries the
// IPv4-mapped prefix counts as IPv4 from here on.
CNetAddr::CNetAddr(const struct in6_addr& ipv6Addr, uint32_t scope)
{
    SetRaw(NET_IP6, reinterpret_cast<const uint8_t*>(&ipv6Addr));
    nScopeId = scope;
}

void CNetAddr::Init()
{
    memset(addrBytes, 0, sizeof(addrBytes));
    nScopeId = 0;
}

void CNetAddr::SetIP(const CNetAddr& addr) { memcpy(addrBytes, addr.addrBytes, sizeof(addrBytes)); }

void CNetAddr::SetRaw(Network network, const uint8_t* data)
{
    switch (network) {
    case NET_IP4:
        memcpy(addrBytes, pchIPv4, 12);
        memcpy(addrBytes + 12, data, 4);
        break;
    case NET_IP6:
        memcpy(addrBytes, data, 16);
        break;
    default:
        assert(!"invalid network");
    }
}

bool CNetAddr::SetSpecial(const std::string& strName)
{
    static const std::string strSuffix = ".onion";
    // A bare ".onion" is refused as well, and the size test runs first so that the subtraction in
    // the comparison cannot wrap below zero. The suffix has to be lower case.
    if (strName.size() <= strSuffix.size() ||
        strName.compare(strName.size() - strSuffix.size(), strSuffix.size(), strSuffix) != 0)
        return false;
    std::string strBase32 = strName.substr(0, strName.size() - strSuffix.size());
    const std::vector<unsigned char> vchAddr = DecodeBase32(strBase32.c_str());
    // The prefix takes 6 of the 16 bytes, which leaves 10 bytes, or 80 bits: exactly 16 base32
    // characters of 5 bits.
    if (vchAddr.size() != 16 - sizeof(pchOnionCat)) return false;
    // The decoder stops at the first character outside its alphabet and ignores leftover bits, so
    // "<16 characters>!x.onion" would decode to the same 10 bytes: only a name that is exactly the
    // 16 characters of those bytes (in either case) is taken.
    std::transform(strBase32.begin(), strBase32.end(), strBase32.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (EncodeBase32(vchAddr.data(), vchAddr.size()) != strBase32) return false;
    // The address is first written here, after the last check, so a refused name cannot leave it
    // half changed.
    memcpy(addrBytes, pchOnionCat, sizeof(pchOnionCat));
    memcpy(addrBytes + sizeof(pchOnionCat), vchAddr.data(), vchAddr.size());
    return true;
}

unsigned int CNetAddr::GetByte(int n) const { return addrBytes[15 - n]; }

bool CNetAddr::IsIPv4() const { return memcmp(addrBytes, pchIPv4, sizeof(pchIPv4)) == 0; }

bool CNetAddr::IsIPv6() const { return !IsIPv4() && !IsTor(); }

bool CNetAddr::IsRFC1918() const
{
    return IsIPv4() && (GetByte(3) == 10 || (GetByte(3) == 192 && GetByte(2) == 168) ||
                        (GetByte(3) == 172 && GetByte(2) >= 16 && GetByte(2) <= 31));
}

bool CNetAddr::IsRFC2544() const { return IsIPv4() && GetByte(3) == 198 && (GetByte(2) == 18 || GetByte(2) == 19); }

bool CNetAddr::IsRFC3927() const { return IsIPv4() && GetByte(3) == 169 && GetByte(2) == 254; }

bool CNetAddr::IsRFC6598() const { return IsIPv4() && GetByte(3) == 100 && GetByte(2) >= 64 && GetByte(2) <= 127; }

bool CNetAddr::IsRFC5737() const
{
    return IsIPv4() && ((GetByte(3) == 192 && GetByte(2) == 0 && GetByte(1) == 2) ||
                        (GetByte(3) == 198 && GetByte(2) == 51 && GetByte(1) == 100) ||
                        (GetByte(3) == 203 && GetByte(2) == 0 && GetByte(1) == 113));
}

bool CNetAddr::IsRFC3849() const
{
    return GetByte(15) == 0x20 && GetByte(14) == 0x01 && GetByte(13) == 0x0D && GetByte(12) == 0xB8;
}

bool CNetAddr::IsRFC3964() const { return GetByte(15) == 0x20 && GetByte(14) == 0x02; }

bool CNetAddr::IsRFC6052() const { return memcmp(addrBytes, pchRFC6052, sizeof(pchRFC6052)) == 0; }

bool CNetAddr::IsRFC4380() const
{
    return GetByte(15) == 0x20 && GetByte(14) == 0x01 && GetByte(13) == 0 && GetByte(12) == 0;
}

bool CNetAddr::IsRFC4862() const { return memcmp(addrBytes, pchRFC4862, sizeof(pchRFC4862)) == 0; }

// Masking off the lowest bit accepts both 0xFC and 0xFD as the first byte.
bool CNetAddr::IsRFC4193() const { return (GetByte(15) & 0xFE) == 0xFC; }

bool CNetAddr::IsRFC6145() const { return memcmp(addrBytes, pchRFC6145, sizeof(pchRFC6145)) == 0; }

bool CNetAddr::IsRFC4843() const
{
    // Only the high half of the fourth byte is fixed, so 2001:10:: to 2001:1f:ffff:... match.
    // Teredo needs that byte to be zero, so the two ranges do not overlap.
    return GetByte(15) == 0x20 && GetByte(14) == 0x01 && GetByte(13) == 0x00 && (GetByte(12) & 0xF0) == 0x10;
}

bool CNetAddr::IsTor() const { return memcmp(addrBytes, pchOnionCat, sizeof(pchOnionCat)) == 0; }

bool CNetAddr::IsLocal() const
{
    // The whole of 127/8 and 0/8 counts as local for IPv4, while for IPv6 only the single address
    // ::1 does.
    if (IsIPv4() && (GetByte(3) == 127 || GetByte(3) == 0)) return true;
    return memcmp(addrBytes, pchLocal, 16) == 0;
}

bool CNetAddr::IsMulticast() const { return (IsIPv4() && (GetByte(3) & 0xF0) == 0xE0) || GetByte(15) == 0xFF; }

bool CNetAddr::IsValid() const
{
    // An IPv4-mapped prefix shifted by three bytes: what a peer sends when it wrote an IPv4
    // address into the wrong offset of the 16 bytes.
    if (memcmp(addrBytes, pchIPv4 + 3, sizeof(pchIPv4) - 3) == 0) return false;

    static const unsigned char pchNone[16] = {};
    // All zeros is what Init leaves, so a default-constructed address is invalid until something
    // is set.
    if (memcmp(addrBytes, pchNone, 16) == 0) return false;

    if (IsRFC3849()) return false;

    if (IsIPv4()) {
        uint32_t ipNone = INADDR_NONE;
        if (memcmp(addrBytes + 12, &ipNone, 4) == 0) return false;
        ipNone = 0;
        if (memcmp(addrBytes + 12, &ipNone, 4) == 0) return false;
    }
    return true;
}

bool CNetAddr::IsRoutable() const
{
    // The exemption for onion addresses is needed because their first byte, 0xFD, also passes the
    // unique-local test; without it none of them would be routable. Tunnelled forms such as 6to4
    // and Teredo are not excluded here.
    return IsValid() && !(IsRFC1918() || IsRFC2544() || IsRFC3927() || IsRFC4862() || IsRFC6598() || IsRFC5737() ||
                          (IsRFC4193() && !IsTor()) || IsRFC4843() || IsLocal());
}

enum Network CNetAddr::GetNetwork() const
{
    if (!IsRoutable()) return NET_NONROUTABLE;
    if (IsIPv4()) return NET_IP4;
    if (IsTor()) return NET_ONION;
    return NET_IP6;
}

std::string CNetAddr::ToStringIP() const
{
    if (IsTor()) return EncodeBase32(&addrBytes[6], 10) + ".onion";
    // The port is only a filler for the socket structure. The copy keeps the scope id, so the
    // system formatter can add a zone to a link-local address.
    CService serv(*this, 0);
    struct sockaddr_storage sockaddr;
    socklen_t socklen = sizeof(sockaddr);
    if (serv.GetSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &socklen)) {
        char name[1025] = "";
        // NI_NUMERICHOST makes this pure formatting, with no name lookup. If it fails, the text is
        // built by hand below.
        if (!getnameinfo(reinterpret_cast<const struct sockaddr*>(&sockaddr), socklen, name, sizeof(name), nullptr, 0,
                         NI_NUMERICHOST))
            return std::string(name);
    }
    if (IsIPv4()) return strprintf("%u.%u.%u.%u", GetByte(3), GetByte(2), GetByte(1), GetByte(0));
    return IPv6Groups(addrBytes);
}

std::string CNetAddr::ToString() const { return ToStringIP(); }

bool operator==(const CNetAddr& a, const CNetAddr& b) { return memcmp(a.addrBytes, b.addrBytes, 16) == 0; }

bool operator!=(const CNetAddr& a, const CNetAddr& b) { return !(a == b); }

bool operator<(const CNetAddr& a, const CNetAddr& b) { return memcmp(a.addrBytes, b.addrBytes, 16) < 0; }

bool CNetAddr::GetInAddr(struct in_addr* pipv4Addr) const
{
    if (!IsIPv4()) return false;
    memcpy(pipv4Addr, addrBytes + 12, 4);
    return true;
}

bool CNetAddr::GetIn6Addr(struct in6_addr* pipv6Addr) const
{
    // Works for every kind of address; an IPv4 address comes out in its mapped form.
    memcpy(pipv6Addr, addrBytes, 16);
    return true;
}

std::vector<unsigned char> CNetAddr::GetGroup() const
{
    std::vector<unsigned char> vchRet;
    int nClass = NET_IP6;
    int nStartByte = 0;
    int nBits = 16;

    if (!IsRoutable()) {
        // Every unroutable address falls in one group.
        nClass = NET_NONROUTABLE;
        // With no bits to add, the key is the class byte alone.
        nBits = 0;
    } else if (IsIPv4() || IsRFC6145() || IsRFC6052()) {
        nClass = NET_IP4;
        // These forms all hold the IPv4 address in the last four bytes. nBits stays 16, so the
        // group is a /16, shared with the plain IPv4 form of the same address.
        nStartByte = 12;
    } else if (IsRFC3964()) {
        // 6to4: the IPv4 address follows 2002:.
        nClass = NET_IP4;
        // 2002:102:304:: therefore lands in the same group as 1.2.3.4.
        nStartByte = 2;
    } else if (IsRFC4380()) {
        // Teredo keeps the client's IPv4 address inverted in the last four bytes.
        vchRet.push_back(NET_IP4);
        // Built by hand and returned at once, since the loop below copies bytes without inverting
        // them: a stored 0xFE stands for 1.
        vchRet.push_back(GetByte(3) ^ 0xFF);
        vchRet.push_back(GetByte(2) ^ 0xFF);
        return vchRet;
    } else if (IsTor()) {
        nClass = NET_ONION;
        nStartByte = 6;
        // Four bits of the first byte after the prefix, so onion addresses spread over at most 16
        // groups.
        nBits = 4;
    } else if (GetByte(15) == 0x20 && GetByte(14) == 0x01 && GetByte(13) == 0x04 && GetByte(12) == 0x70) {
        // Hurricane Electric hands out /36s to single customers.
        nBits = 36;
    } else {
        nBits = 32;
    }

    vchRet.push_back(nClass);
    while (nBits >= 8) {
        vchRet.push_back(GetByte(15 - nStartByte));
        nStartByte++;
        nBits -= 8;
    }
    // A partial byte keeps its top nBits and has the rest set to one, so all addresses of a group
    // give the same byte: with nBits = 4, both 0xA3 and 0xA7 become 0xAF.
    if (nBits > 0) vchRet.push_back(GetByte(15 - nStartByte) | ((1 << (8 - nBits)) - 1));
    return vchRet;
}

uint64_t CNetAddr::GetHash() const
{
    const uint256 hash = Hash(&addrBytes[0], &addrBytes[16]);
    return ReadLE64(hash.begin());
}

namespace {

// How well our address of one kind (the column) suits a partner of another (the row). The kinds
// are the networks with Teredo told apart as its own kind; kind 0 stands for an unknown partner
// and for any kind outside the table. The IPv6 pair says native here and is tunnelled when our
// address is a tunnel.
const int KIND_TEREDO = NET_MAX;
// The table is indexed by the Network values with Teredo last, so its rows and columns must keep
// the order of that enum. A network added before NET_MAX moves Teredo up and needs a row and a
// column of its own.
const int KIND_COUNT = KIND_TEREDO + 1;
// clang-format off
const Reachability REACH_TABLE[KIND_COUNT][KIND_COUNT] = {
    // ours:         unknown         IPv4       IPv6                 onion                Teredo
    /* unknown */ {REACH_BASELINE, REACH_IP4, REACH_IP6_TUNNELLED, REACH_ONION_PRIVATE, REACH_VIA_TEREDO},
    /* IPv4 */    {REACH_BASELINE, REACH_IP4, REACH_BASELINE,      REACH_BASELINE,      REACH_BASELINE},
    /* IPv6 */    {REACH_BASELINE, REACH_IP4, REACH_IP6_NATIVE,    REACH_BASELINE,      REACH_VIA_TEREDO},
    /* onion */   {REACH_BASELINE, REACH_IP4, REACH_BASELINE,      REACH_ONION_PRIVATE, REACH_BASELINE},
    /* Teredo */  {REACH_BASELINE, REACH_IP4, REACH_IP6_TUNNELLED, REACH_BASELINE,      REACH_VIA_TEREDO},
};
// clang-format on

int ReachKind(const CNetAddr& addr)
{
    // Has to come before GetNetwork, which would report a routable Teredo address as plain IPv6.
    if (addr.IsRFC4380()) return KIND_TEREDO;
    const int nNet = addr.GetNetwork();
    return (nNet > NET_NONROUTABLE && nNet < NET_MAX) ? nNet : 0;
}

} // namespace

int CNetAddr::GetReachabilityFrom(const CNetAddr* paddrPartner) const
{
    // Past this check our own kind is never 0, so the first column is not used for our address. An
    // unroutable partner still selects the first row, as a null one does.
    if (!IsRoutable()) return REACH_NONE;
    const int nReach = REACH_TABLE[paddrPartner ? ReachKind(*paddrPartner) : 0][ReachKind(*this)];
    // The table cannot tell tunnels from native IPv6. For an IPv6 partner, a 6to4 address of ours
    // drops from 5 to 3, which puts it below an IPv4 address at 4.
    if (nReach == REACH_IP6_NATIVE && (IsRFC3964() || IsRFC6052() || IsRFC6145())) return REACH_IP6_TUNNELLED;
    return nReach;
}

CService::CService() : nPort(0) {}

CService::CService(const CNetAddr& addr, unsigned short portIn) : CNetAddr(addr), nPort(portIn) {}

CService::CService(const struct in_addr& ipv4Addr, unsigned short portIn) : CNetAddr(ipv4Addr), nPort(portIn) {}

CService::CService(const struct in6_addr& ipv6Addr, unsigned short portIn) : CNetAddr(ipv6Addr), nPort(portIn) {}

// The address and port are read before the body checks the family, so the caller must already know
// the family, as SetSockAddr does through its switch.
CService::CService(const struct sockaddr_in& addr) : CNetAddr(addr.sin_addr), nPort(ntohs(addr.sin_port))
{
    assert(addr.sin_family == AF_INET);
}

CService::CService(const struct sockaddr_in6& addr)
    : CNetAddr(addr.sin6_addr, addr.sin6_scope_id), nPort(ntohs(addr.sin6_port))
{
    assert(addr.sin6_family == AF_INET6);
}

bool CService::SetSockAddr(const struct sockaddr* paddr)
{
    // The family decides which structure the pointer is read as, so the memory behind it must be
    // as large as that structure.
    switch (paddr->sa_family) {
    case AF_INET:
        *this = CService(*reinterpret_cast<const struct sockaddr_in*>(paddr));
        return true;
    case AF_INET6:
        *this = CService(*reinterpret_cast<const struct sockaddr_in6*>(paddr));
        return true;
    default:
        return false;
    }
}

unsigned short CService::GetPort() const { return nPort; }

void CService::SetPort(unsigned short portIn) { nPort = portIn; }

bool operator==(const CService& a, const CService& b)
{
    return static_cast<const CNetAddr&>(a) == static_cast<const CNetAddr&>(b) && a.nPort == b.nPort;
}

bool operator!=(const CService& a, const CService& b) { return !(a == b); }

bool operator<(const CService& a, const CService& b)
{
    const CNetAddr& addrA = a;
    const CNetAddr& addrB = b;
    return addrA < addrB || (addrA == addrB && a.nPort < b.nPort);
}

// On entry *addrlen is the room in the buffer, on success the size of the structure written.
// Clearing the structure first leaves no stale bytes in the fields not set here.
bool CService::GetSockAddr(struct sockaddr* paddr, socklen_t* addrlen) const
{
    if (IsIPv4()) {
        if (*addrlen < static_cast<socklen_t>(sizeof(struct sockaddr_in))) return false;
        *addrlen = sizeof(struct sockaddr_in);
        struct sockaddr_in* paddrin = reinterpret_cast<struct sockaddr_in*>(paddr);
        memset(paddrin, 0, *addrlen);
        if (!GetInAddr(&paddrin->sin_addr)) return false;
        paddrin->sin_family = AF_INET;
        paddrin->sin_port = htons(nPort);
        return true;
    }
    if (IsIPv6()) {
        if (*addrlen < static_cast<socklen_t>(sizeof(struct sockaddr_in6))) return false;
        *addrlen = sizeof(struct sockaddr_in6);
        struct sockaddr_in6* paddrin6 = reinterpret_cast<struct sockaddr_in6*>(paddr);
        memset(paddrin6, 0, *addrlen);
        if (!GetIn6Addr(&paddrin6->sin6_addr)) return false;
        // A link-local address means nothing without its interface, so the scope has to go back
        // into the structure.
        paddrin6->sin6_scope_id = nScopeId;
        paddrin6->sin6_family = AF_INET6;
        paddrin6->sin6_port = htons(nPort);
        return true;
    }
    // Only onion addresses get here, as IsIPv6 takes everything else that is not IPv4.
    return false;
}

std::vector<unsigned char> CService::GetKey() const
{
    std::vector<unsigned char> vKey(addrBytes, addrBytes + 16);
    // High byte first: port 8333 is 0x208D and adds 0x20, then 0x8D, for 18 bytes in all.
    vKey.push_back(nPort / 0x100);
    vKey.push_back(nPort & 0x0FF);
    return vKey;
}

std::string CService::ToStringPort() const { return strprintf("%u", nPort); }

std::string CService::ToStringIPPort() const
{
    if (IsIPv4() || IsTor()) return ToStringIP() + ":" + ToStringPort();
    // The brackets keep the colons of an IPv6 address apart from the one before the port, as in
    // "[::1]:8333".
    return "[" + ToStringIP() + "]:" + ToStringPort();
}

std::string CService::ToString() const { return ToStringIPPort(); }

// A default subnet is invalid and so matches nothing, even though its mask is all zeros.
CSubNet::CSubNet() : fValid(false) { memset(maskBytes, 0, sizeof(maskBytes)); }

CSubNet::CSubNet(const CNetAddr& addr, int32_t mask)
{
    fValid = true;
    netBase = addr;
    // The mask starts as all ones and loses its tail below. With a prefix out of range it stays
    // all ones, and the subnet is only marked invalid.
    memset(maskBytes, 255, sizeof(maskBytes));

    // IPv4 prefixes count from the embedded address, so the IPv4-mapped prefix always stays in the mask.
    const int astartofs = netBase.IsIPv4() ? 12 : 0;
    if (mask >= 0 && mask <= (128 - astartofs * 8)) {
        mask += astartofs * 8;
        // Clear the bits from the prefix length on.
        for (int n = mask; n < 128; ++n)
            maskBytes[n >> 3] &= ~(1 << (7 - (n & 7)));
    } else {
        fValid = false;
    }

    for (int x = 0; x < 16; ++x)
        netBase.addrBytes[x] &= maskBytes[x];
}

CSubNet::CSubNet(const CNetAddr& addr, const CNetAddr& mask)
{
    fValid = true;
    netBase = addr;
    memset(maskBytes, 255, sizeof(maskBytes));

    const int astartofs = netBase.IsIPv4() ? 12 : 0;
    // For an IPv4 base only the last four bytes of the mask argument are used. The first twelve
    // stay 0xFF, so the mapped prefix must match and an IPv6 address never falls into an IPv4
    // subnet.
    for (int x = astartofs; x < 16; ++x)
        maskBytes[x] = mask.addrBytes[x];

    for (int x = 0; x < 16; ++x)
        netBase.addrBytes[x] &= maskBytes[x];
}

CSubNet::CSubNet(const CNetAddr& addr) : netBase(addr), fValid(addr.IsValid())
{
    // With every bit in the mask the base needs no masking.
    memset(maskBytes, 255, sizeof(maskBytes));
}

bool CSubNet::Match(const CNetAddr& addr) const
{
    if (!fValid || !addr.IsValid()) return false;
    for (int x = 0; x < 16; ++x)
        if ((addr.addrBytes[x] & maskBytes[x]) != netBase.addrBytes[x]) return false;
    return true;
}

namespace {

// The prefix length of a mask byte with contiguous leading ones, or -1.
int NetmaskBits(uint8_t x)
{
    switch (x) {
    case 0x00:
        return 0;
    case 0x80:
        return 1;
    case 0xc0:
        return 2;
    case 0xe0:
        return 3;
    case 0xf0:
        return 4;
    case 0xf8:
        return 5;
    case 0xfc:
        return 6;
    case 0xfe:
        return 7;
    case 0xff:
        return 8;
    default:
        return -1;
    }
}

} // namespace

std::string CSubNet::ToString() const
{
    // A contiguous mask prints as its prefix length, any other in address form.
    bool fValidMask = true;
    int nCidr = 0;
    int n = netBase.IsIPv4() ? 12 : 0;
    // Whole 0xFF bytes count 8 each, starting at the IPv4 part if there is one, so a single IPv4
    // host gives 32 and not 128.
    for (; n < 16 && maskBytes[n] == 0xff; ++n)
        nCidr += 8;
    if (n < 16) {
        const int nBits = NetmaskBits(maskBytes[n]);
        if (nBits < 0) {
            fValidMask = false;
        } else {
            nCidr += nBits;
        }
        ++n;
    }
    for (; n < 16 && fValidMask; ++n)
        if (maskBytes[n] != 0x00) fValidMask = false;

    std::string strNetmask;
    if (fValidMask) {
        strNetmask = strprintf("%u", nCidr);
    } else if (netBase.IsIPv4()) {
        strNetmask = strprintf("%u.%u.%u.%u", maskBytes[12], maskBytes[13], maskBytes[14], maskBytes[15]);
    } else {
        strNetmask = IPv6Groups(maskBytes);
    }
    return netBase.ToString() + "/" + strNetmask;
}

bool CSubNet::IsValid() const { return fValid; }

bool operator==(const CSubNet& a, const CSubNet& b)
{
    return a.fValid == b.fValid && a.netBase == b.netBase && !memcmp(a.maskBytes, b.maskBytes, 16);
}

bool operator!=(const CSubNet& a, const CSubNet& b) { return !(a == b); }

bool operator<(const CSubNet& a, const CSubNet& b)
{
    return a.netBase < b.netBase || (a.netBase == b.netBase && memcmp(a.maskBytes, b.maskBytes, 16) < 0);
}
