/* The baseline of the RPC load test: a bare libevent HTTP server on one thread that answers every request with the
 * body and headers of the node's reply to "uptime". It authenticates nothing and parses nothing, so it shows what
 * libevent alone costs per request on this machine. Usage: bare_evhttp <port>; listens on 127.0.0.1 only. */
#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char REPLY[] = "{\"result\":42,\"error\":null,\"id\":1}\n";

static void on_request(struct evhttp_request* req, void* arg)
{
    (void)arg;
    evbuffer_drain(evhttp_request_get_input_buffer(req), evbuffer_get_length(evhttp_request_get_input_buffer(req)));
    evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Type", "application/json");
    evbuffer_add(evhttp_request_get_output_buffer(req), REPLY, strlen(REPLY));
    evhttp_send_reply(req, 200, "OK", NULL);
}

static void on_signal(evutil_socket_t fd, short what, void* base)
{
    (void)fd;
    (void)what;
    event_base_loopbreak((struct event_base*)base);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <port>\n", argv[0]);
        return 2;
    }
    struct event_base* base = event_base_new();
    struct evhttp* http = evhttp_new(base);
    evhttp_set_gencb(http, on_request, NULL);
    if (evhttp_bind_socket(http, "127.0.0.1", (ev_uint16_t)atoi(argv[1])) != 0) {
        fprintf(stderr, "cannot bind 127.0.0.1:%s\n", argv[1]);
        return 1;
    }
    struct event* sigterm = evsignal_new(base, SIGTERM, on_signal, base);
    event_add(sigterm, NULL);
    event_base_dispatch(base);
    event_free(sigterm);
    evhttp_free(http);
    event_base_free(base);
    return 0;
}
