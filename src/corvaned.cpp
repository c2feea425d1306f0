// corvaned: the headless Corvane node.
#include <atomic>
#include <csignal>

#include <unistd.h>

static std::atomic<bool> fRequestShutdown{false};

static void HandleSIGTERM(int)
{
    fRequestShutdown = true;
}

int main(int argc, char* argv[])
{
    (void)argc;
    (void)argv;
    struct sigaction sa;
    sa.sa_handler = HandleSIGTERM;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    while (!fRequestShutdown)
        usleep(200 * 1000);
    return 0;
}
