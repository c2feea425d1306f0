#!/usr/bin/env python3
"""Connection slots over loopback: with 125 connections allowed, 108 inbound peers fit and the 109th makes room by
evicting one; with -maxconnections=5 only 5 outbound slots exist, so of 7 -addnode entries 5 are connected (all 7
with the default limit); -connect connects to each given peer once, also when -addnode names it too (the two
connection threads race for it at start-up)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import RawListener, RawPeer  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_stays, wait_until  # noqa: E402

INBOUND_SLOTS = 125 - 17


class P2PConnectionsTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.write_conf("debug=net\n")
        self.check_inbound_eviction(node)
        self.check_outbound_slots(node)
        self.check_connect_only(node)
        self.check_connect_and_addnode(node)

    def accepted(self, node, mark):
        return node.log_since(mark).count(" accepted\n")

    def check_inbound_eviction(self, node):
        node.start()
        node.wait_for_log("init message: Done loading")
        mark = node.log_mark()
        # Silent peers: well within the first minute, so none of them times out.
        peers = [RawPeer("127.0.0.1", node.p2p_port) for _ in range(INBOUND_SLOTS)]
        wait_until(lambda: self.accepted(node, mark) == INBOUND_SLOTS, what="108 accepted connections")

        def none_dropped():
            for peer in peers:
                peer.poll(0.001)
            return not any(p.closed for p in peers) and "disconnecting peer=" not in node.log_since(mark)
        assert_stays(none_dropped, 0.5, "every one of 108 inbound peers kept")
        for peer in peers:
            peer.poll(0.001)
        assert_equal(sum(p.closed for p in peers), 0, "no eviction up to 108 inbound peers")
        assert_equal(node.log_since(mark).count("disconnecting peer="), 0, "no disconnection")

        newcomer = RawPeer("127.0.0.1", node.p2p_port)

        def one_evicted():
            for peer in peers:
                peer.poll(0.001)
            return sum(p.closed for p in peers) == 1
        wait_until(one_evicted, timeout=20, what="one of the 108 evicted")
        assert_equal(self.accepted(node, mark), INBOUND_SLOTS + 1, "the 109th accepted")
        newcomer.poll(0.01)
        assert_equal(newcomer.closed, False, "the newcomer stays")
        for peer in peers + [newcomer]:
            peer.close()
        node.stop()

    def check_outbound_slots(self, node):
        for max_connections, want in ((5, 5), (None, 7)):
            listeners = [RawListener("127.0.0.1", 0) for _ in range(7)]
            args = ["-addnode=127.0.0.1:%d" % l.sock.getsockname()[1] for l in listeners]
            if max_connections is not None:
                args.append("-maxconnections=%d" % max_connections)
            mark = node.log_mark()
            node.start(args)
            node.wait_for_log("init message: Done loading", since=mark)
            if max_connections is not None:
                assert_in("Using at most 5 connections", node.log_since(mark))

            def connected():
                for l in listeners:
                    l.serve()
                return sum(1 for l in listeners if l.peers and hasattr(l.peers[0], "version"))
            wait_until(lambda: connected() == want, timeout=30, what="%d added connections" % want)
            # The added-node thread waits for a free slot: no further connection comes.
            assert_stays(lambda: connected() == want, 3, "%d connections with -maxconnections=%s"
                         % (want, max_connections), interval=0.1)
            for l in listeners:
                for peer in l.peers:
                    assert_equal(peer.version["user_agent"], b"/Corvane:13.2.0/", "version of the node")
                l.close()
            node.stop()

    def check_connect_only(self, node):
        listeners = [RawListener("127.0.0.1", 0) for _ in range(2)]
        mark = node.log_mark()
        node.start(["-connect=127.0.0.1:%d" % l.sock.getsockname()[1] for l in listeners])
        node.wait_for_log("init message: Done loading", since=mark)

        def connected():
            for l in listeners:
                l.serve()
            return all(l.peers and hasattr(l.peers[0], "version") for l in listeners)
        wait_until(connected, timeout=30, what="a connection to each -connect peer")
        # Again and again: once connected, a destination is not connected a second time.
        def once_each():
            for l in listeners:
                l.serve()
            return all(len(l.peers) == 1 for l in listeners)
        assert_stays(once_each, 2, "one connection per -connect peer")
        for l in listeners:
            l.serve()
            assert_equal(len(l.peers), 1, "one connection per -connect peer")
        for l in listeners:
            l.close()
        node.stop()

    def check_connect_and_addnode(self, node):
        """Both threads start at once; a few starts make the race likely to show."""
        for attempt in range(6):
            listener = RawListener("127.0.0.1", 0)
            target = "127.0.0.1:%d" % listener.sock.getsockname()[1]
            mark = node.log_mark()
            node.start(["-connect=" + target, "-addnode=" + target])
            node.wait_for_log("init message: Done loading", since=mark)

            def connected():
                listener.serve()
                return bool(listener.peers) and hasattr(listener.peers[0], "version")
            wait_until(connected, timeout=30, what="the connection to the peer named twice")

            def once():
                listener.serve()
                return len(listener.peers) == 1
            assert_stays(once, 1, "one connection to a peer given by -connect and -addnode (start %d)" % (attempt + 1))
            listener.serve()
            assert_equal(len(listener.peers), 1, "one connection to a peer given by -connect and -addnode "
                                                  "(start %d)" % (attempt + 1))
            listener.close()
            node.stop()


if __name__ == "__main__":
    P2PConnectionsTest().main()
