// Protocol version numbers: the version this node speaks and the thresholds at which the peer protocol and the
// network serialization changed. Constants only.
#ifndef CORVANE_UTIL_VERSION_H
#define CORVANE_UTIL_VERSION_H

// Version of network forms and of identity hashes (transaction ids, block hashes).
static const int PROTOCOL_VERSION = 70015;

// Stream version of a connection until the version handshake has set the negotiated one.
static const int INITIAL_STREAM_VERSION = 209;

// From this version on, network addresses outside the version message carry their last-seen time.
static const int ADDR_TIME_VERSION = 31402;

// Peers below this version are disconnected.
static const int MIN_PEER_PROTO_VERSION = 70012;

#endif // CORVANE_UTIL_VERSION_H
