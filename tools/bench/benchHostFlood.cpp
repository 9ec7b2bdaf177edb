// The host link under a flood: the main window over a generated atlas tree
// receives a steady stream of host lines on 127.0.0.1, a tenth of them
// garbage without "(", and the host's "ident(?)" queries among them are
// timed from the write of the query to the arrival of the answer. The host
// side runs on threads of its own with blocking sockets, so a stalled atlas
// shows in the figures instead of stalling the measurement.
//
// Usage: bench_host_flood [lines per second (2000)] [seconds (10)]
#include "appTestSupport.h"
#include "atlasTestTree.h"

#include "app/AppMainWidget.h"
#include "app/ozvAppDirs.h"
#include "app/ozvMapDisplay.h"

#include <QApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counting i from 0, lines with i % 10 == 0 are garbage and lines with i % 20 == 1 are ident
// queries; an ident line is always odd and a garbage line even, so they never collide.
constexpr int kIdentEvery = 20;   // one line in 20 asks "ident(?)"
constexpr int kGarbageEvery = 10; // one line in 10 has no "("
constexpr double kTargetMs = 100;

// The port is left at 0 from value-initialisation, so the system picks a free one, and getsockname
// reads it back; port is set only when -1 is not returned.
int listenOnLoopback(quint16& port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (descriptor < 0 || ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(descriptor, 4) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return descriptor;
}

// Returns -1 if either the socket or the connect call fails.
int connectToLoopback(quint16 port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (descriptor < 0 ||
        ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    return descriptor;
}

// The host: accepts the atlas's connection for replies and times the
// answers to its queries in the order they were asked.
class FloodingHost {
public:
    explicit FloodingHost(int listener) : m_listener(listener) {}

    // Accepts one connection, the atlas's reply link. The 100 ms receive timeout makes recv
    // return, with count <= 0, often enough for the loop to see stop.
    void readReplies(const std::atomic<bool>& stop) {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        timeval wait{0, 100 * 1000};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string buffer;
        char chunk[4096];
        while (!stop) {
            const ssize_t count = ::recv(connection, chunk, sizeof chunk, 0);
            if (count <= 0)
                continue;
            buffer.append(chunk, size_t(count));
            // Each complete line is compared whole and then dropped from the buffer; a partial
            // line waits there until its newline arrives.
            for (size_t end; (end = buffer.find('\n')) != std::string::npos;) {
                if (buffer.compare(0, end, m_identification) == 0)
                    answered(Clock::now());
                else if (buffer.compare(0, end, "launched(zedad_aze)") == 0)
                    m_greeted = true;
                buffer.erase(0, end + 1);
            }
        }
        ::close(connection);
    }

    void sendLines(quint16 atlasPort, int linesPerSecond, int seconds) {
        const int connection = connectToLoopback(atlasPort);
        const auto start = Clock::now();
        const long total = long(linesPerSecond) * seconds;
        for (long i = 0; i < total; ++i) {
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(i * 1000000L / linesPerSecond));
            std::string line;
            // Garbage alternates between an empty line (i % 20 == 0) and "4711x" (i % 20 == 10);
            // of the remaining lines, those with i % 3 == 0 ask "view(?)".
            if (i % kGarbageEvery == 0)
                line = i % 20 == 0 ? "" : "4711x";
            else if (i % kIdentEvery == 1)
                line = "ident(?)";
            else
                line = i % 3 == 0 ? "view(?)" : "id(?)";
            line += '\n';
            // The ask time is recorded under the lock shared with the reader thread, and before
            // the send, so each latency includes the write.
            if (line == "ident(?)\n") {
                const std::lock_guard lock(m_mutex);
                m_asked.push_back(Clock::now());
            }
            // MSG_NOSIGNAL turns a peer that has closed into an error return instead of SIGPIPE,
            // and that ends the flood early.
            if (::send(connection, line.data(), line.size(), MSG_NOSIGNAL) < 0)
                break;
        }
        // The two-second wait lets answers to the last queries arrive and be timed before the
        // connection closes.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ::close(connection);
    }

    bool greeted() const { return m_greeted; }
    std::vector<double> latenciesMs() const {
        const std::lock_guard lock(m_mutex);
        return m_latenciesMs;
    }
    size_t unanswered() const {
        const std::lock_guard lock(m_mutex);
        return m_asked.size();
    }

private:
    // Answers are matched first in, first out: each one pairs with the oldest outstanding ask. An
    // answer with no outstanding ask is ignored.
    void answered(Clock::time_point at) {
        const std::lock_guard lock(m_mutex);
        if (m_asked.empty())
            return;
        m_latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(at - m_asked.front()).count());
        m_asked.pop_front();
    }

    int m_listener;
    const std::string m_identification = AppMainWidget::identification().toStdString();
    // Atomic because the reader thread sets it while the GUI thread's timer polls it.
    std::atomic<bool> m_greeted{false};
    mutable std::mutex m_mutex;
    std::deque<Clock::time_point> m_asked;
    std::vector<double> m_latenciesMs;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // atoi gives 0 for text that is not a number; clamping to 1 keeps sendLines from dividing by
    // zero.
    const int linesPerSecond = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    AtlasTestTree tree;
    if (!tree.isValid())
        return 1;
    ozvAppDirs::setBase(tree.base());
    ScriptedMessageBoxes boxes;
    FixedDriveRoots drives;
    AppMainWidget window(boxes, drives);
    if (!window.loadAppDef())
        return 1;
    window.show();

    quint16 hostPort = 0;
    const int listener = listenOnLoopback(hostPort);
    if (listener < 0)
        return 1;
    FloodingHost host(listener);
    std::atomic<bool> stop{false};
    std::thread reader([&] { host.readReplies(stop); });
    // The reader thread is already waiting in accept before the atlas is told the host port and
    // starts its link.
    window.setHostPorts(0, hostPort);
    window.startIPC();
    std::thread sender;
    // The flood starts once the atlas has greeted the host.
    QTimer greeting;
    QObject::connect(&greeting, &QTimer::timeout, &window, [&] {
        if (!host.greeted())
            return;
        greeting.stop();
        // The flood runs off the GUI thread so the event loop stays free to answer. When the flood
        // ends, exit is queued onto the application's thread, and the lambda's references stay
        // valid until the join.
        sender = std::thread([&] {
            host.sendLines(window.hostLink().listeningPort(), linesPerSecond, seconds);
            QMetaObject::invokeMethod(&application, [] { QCoreApplication::exit(0); });
        });
    });
    // Polls every 10 ms for the greeting.
    greeting.start(10);
    QApplication::exec();
    // The sender is joined first; after stop is set, the reader sees it within one 100 ms receive
    // timeout.
    sender.join();
    stop = true;
    reader.join();
    ::close(listener);

    std::vector<double> latencies = host.latenciesMs();
    std::sort(latencies.begin(), latencies.end());
    // Picks the index share * (n - 1), truncated: with 181 latencies, the median is index 90, p99
    // is index 178 (from 178.2) and max is index 180.
    const auto at = [&](double share) {
        return latencies.empty() ? 0.0 : latencies[size_t(share * double(latencies.size() - 1))];
    };
    const long late =
        std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > kTargetMs; });
    std::printf("%d lines/s for %d s, 1 in %d garbage, 1 in %d ident(?)\n", linesPerSecond, seconds,
                kGarbageEvery, kIdentEvery);
    std::printf("ident(?) answered: %zu, unanswered: %zu, later than %.0f ms: %ld\n",
                latencies.size(), host.unanswered(), kTargetMs, late);
    std::printf("latency ms: median %.2f, p99 %.2f, max %.2f\n", at(0.5), at(0.99), at(1.0));
    // Exits 0 only when every query was answered and none took longer than 100 ms; otherwise 2,
    // while 1 marks a setup failure.
    return late == 0 && host.unanswered() == 0 ? 0 : 2;
}
