// The address values of the peer-to-peer layer: CNetAddr (an IPv4, IPv6 or onion address held in
// one 16-byte IPv6 form), CService (an address with a TCP port) and CSubNet (an address with a
// mask). Plain copyable values without locks; the containers that hold them carry their own.
//
// Every comparison, key, hash and byte form works on the 16 bytes only: the IPv6 scope id travels
// to and from socket structures but never decides equality and is never serialized.
#ifndef CORVANE_NET_NETADDRESS_H
#define CORVANE_NET_NETADDRESS_H

#include "primitives/serialize.h"

#include <cstdint>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

// The kind of a network; also the first byte of a group key and the index of per-network tables.
enum Network {
    NET_NONROUTABLE = 0,
    NET_IP4,
    NET_IP6,
    NET_ONION,

    NET_MAX,
};

// How well one of our addresses suits a partner; the caller advertises the highest.
enum Reachability {
    REACH_NONE = 0,
    REACH_BASELINE = 1,
    REACH_VIA_TEREDO = 2,
    REACH_IP6_TUNNELLED = 3,
    REACH_IP4 = 4,
    REACH_IP6_NATIVE = 5,
    REACH_ONION_PRIVATE = 6,
};

class CNetAddr
{
protected:
    unsigned char addrBytes[16]; // network byte order; IPv4 in the ::ffff:a.b.c.d form
    uint32_t nScopeId;           // IPv6 interface index; never compared or serialized

public:
    CNetAddr();
    explicit CNetAddr(const struct in_addr& ipv4Addr);
    explicit CNetAddr(const struct in6_addr& ipv6Addr, uint32_t scope = 0);

    void Init();
    // Copies the 16 bytes; the scope id stays.
    void SetIP(const CNetAddr& addr);
    // NET_IP4 reads 4 bytes, NET_IP6 16; any other network is a programming error.
    void SetRaw(Network network, const uint8_t* data);
    // Accepts a 16-character base32 onion name ("....onion"); false leaves the address unchanged.
    bool SetSpecial(const std::string& strName);

    bool IsIPv4() const;    // ::ffff:0:0/96
    bool IsIPv6() const;    // neither IPv4 nor onion
    bool IsRFC1918() const; // 10/8, 172.16/12, 192.168/16
    bool IsRFC2544() const; // 198.18/15
    bool IsRFC6598() const; // 100.64/10
    bool IsRFC5737() const; // 192.0.2/24, 198.51.100/24, 203.0.113/24
    bool IsRFC3849() const; // 2001:db8::/32, documentation
    bool IsRFC3927() const; // 169.254/16
    bool IsRFC3964() const; // 2002::/16, 6to4
    bool IsRFC4193() const; // fc00::/7, unique local (onion addresses lie here too)
    bool IsRFC4380() const; // 2001::/32, Teredo
    bool IsRFC4843() const; // 2001:10::/28, ORCHID
    bool IsRFC4862() const; // fe80::/64, link-local
    bool IsRFC6052() const; // 64:ff9b::/96
    bool IsRFC6145() const; // ::ffff:0:0:0/96
    bool IsTor() const;     // fd87:d87e:eb43::/48
    bool IsLocal() const;
    bool IsRoutable() const;
    bool IsValid() const;
    bool IsMulticast() const;

    enum Network GetNetwork() const;
    std::string ToString() const;
    std::string ToStringIP() const;
    // Byte 15 - n: the n-th byte counted from the end.
    unsigned int GetByte(int n) const;
    // The first 8 bytes of SHA-256d of the 16 bytes, little-endian.
    uint64_t GetHash() const;
    bool GetInAddr(struct in_addr* pipv4Addr) const;
    std::vector<unsigned char> GetGroup() const;
    int GetReachabilityFrom(const CNetAddr* paddrPartner = nullptr) const;
    bool GetIn6Addr(struct in6_addr* pipv6Addr) const;

    friend bool operator==(const CNetAddr& a, const CNetAddr& b);
    friend bool operator!=(const CNetAddr& a, const CNetAddr& b);
    friend bool operator<(const CNetAddr& a, const CNetAddr& b);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(FLATDATA(addrBytes));
    }

    friend class CSubNet;
};

class CSubNet
{
protected:
    CNetAddr netBase; // the address ANDed with the mask
    uint8_t maskBytes[16];
    bool fValid;

public:
    CSubNet();
    // A prefix outside 0..32 (IPv4) or 0..128 makes an invalid subnet.
    CSubNet(const CNetAddr& addr, int32_t mask);
    // Any mask is accepted, contiguous or not.
    CSubNet(const CNetAddr& addr, const CNetAddr& mask);
    // The single host; valid when the address is.
    explicit CSubNet(const CNetAddr& addr);

    bool Match(const CNetAddr& addr) const;

    std::string ToString() const;
    bool IsValid() const;

    friend bool operator==(const CSubNet& a, const CSubNet& b);
    friend bool operator!=(const CSubNet& a, const CSubNet& b);
    friend bool operator<(const CSubNet& a, const CSubNet& b);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(netBase, FLATDATA(maskBytes), fValid);
    }
};

class CService : public CNetAddr
{
protected:
    unsigned short nPort; // host byte order

public:
    CService();
    CService(const CNetAddr& addr, unsigned short portIn);
    CService(const struct in_addr& ipv4Addr, unsigned short portIn);
    CService(const struct in6_addr& ipv6Addr, unsigned short portIn);
    explicit CService(const struct sockaddr_in& addr);
    explicit CService(const struct sockaddr_in6& addr);

    unsigned short GetPort() const;
    void SetPort(unsigned short portIn);
    // AF_INET and AF_INET6 replace address, scope and port; any other family changes nothing.
    bool SetSockAddr(const struct sockaddr* paddr);
    // False for an onion address or a buffer too small; *addrlen is then unchanged.
    bool GetSockAddr(struct sockaddr* paddr, socklen_t* addrlen) const;
    // The 16 address bytes and the port big-endian.
    std::vector<unsigned char> GetKey() const;
    std::string ToString() const;
    std::string ToStringPort() const;
    std::string ToStringIPPort() const;

    friend bool operator==(const CService& a, const CService& b);
    friend bool operator!=(const CService& a, const CService& b);
    friend bool operator<(const CService& a, const CService& b);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(FLATDATA(addrBytes));
        // The port goes big-endian, unlike every other integer of the wire forms.
        unsigned char portBytes[2] = {static_cast<unsigned char>(nPort >> 8), static_cast<unsigned char>(nPort)};
        READWRITE(FLATDATA(portBytes));
        if (ser_action.ForRead()) nPort = static_cast<unsigned short>((portBytes[0] << 8) | portBytes[1]);
    }
};

#endif // CORVANE_NET_NETADDRESS_H
