/*
 * Exercises panel traffic in both directions over the loopback address. TcpRelaySender writes
 * commands to simulated panels, which pass each line to a Received that the test thread waits on.
 * UdpListener takes datagrams sent by the test and calls its handlers while the Qt event loop
 * runs, so the listener tests send first, then call spin, then compare what was collected. Port 0
 * lets the system choose a free port, which is read back with port().
 */
#include "gate/listener.h"
#include "gate/relay_sender.h"
#include "panel_sim.h"
#include "support/test_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace parkora;

namespace {

// Lines a simulated panel received, waited for from the test thread.
class Received {
public:
    void add(const std::string& line) {
        std::lock_guard lock(m_);
        lines_.push_back(line);
        cv_.notify_all();
    }
    // Returns a copy taken under the lock. After 30 seconds it returns whatever has arrived,
    // possibly fewer than n lines, so a caller must check the size before indexing.
    std::vector<std::string> waitFor(std::size_t n) {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return lines_.size() >= n; });
        return lines_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

TEST(RelaySender, WritesTheCommandAndClosesTheLastConnectionOnTheNextSend) {
    Received got;
    // Declared after got, so it is destroyed first, while the Received its callback refers to
    // still exists.
    tools::RelayPanel panel(0, [&](const std::string& l) { got.add(l); });
    gate::TcpRelaySender sender(2000);
    // The blanks must not stop the send: the port text is accepted as if trimmed.
    const std::string port = " " + std::to_string(panel.port()) + " ";
    sender.send("127.0.0.1", port,
                "%DTAB1200700000000"
                "11"
                "000000**CR\r\n");
    sender.send("127.0.0.1", port,
                "%DT123400100000000"
                "10"
                "000000**CR\r\n");
    const auto lines = got.waitFor(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "%DTAB1200700000000"
                        "11"
                        "000000**CR");
    EXPECT_EQ(lines[1], "%DT123400100000000"
                        "10"
                        "000000**CR");
}

TEST(RelaySender, UnreachablePanelsFailWithinTheBound) {
    gate::TcpRelaySender sender(300);
    tools::StalledPanel stalled;
    int closedPort = 0;
    {
        // Listening once and going out of scope yields a real port number with nobody behind it.
        tools::RelayPanel gone(0, [](const std::string&) {});
        closedPort = gone.port();
    }
    const struct {
        std::string host, port;
    } cases[] = {
        {"127.0.0.1", std::to_string(closedPort)},     // refused
        {"127.0.0.1", std::to_string(stalled.port())}, // never answers
        {"127.0.0.1", ""},
        {"127.0.0.1", "56OO"},
        {"127.0.0.1", "70000"},
        {"", "5600"},
        {"panel.example", "5600"}, // names are not looked up
        {"300.1.1.1", "5600"},
    };
    // Malformed values must give the same RelayError as a refusing or silent peer: letters in
    // 56OO, 70000 above the port limit of 65535, 300 above the 255 of an IPv4 part.
    for (const auto& c : cases) {
        EXPECT_THROW(sender.send(c.host, c.port, "%DT\r\n"), gate::RelayError) << c.host << ":" << c.port;
    }
}

class ListenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication refers to argc and argv for its whole life, so they are static rather
        // than locals of this call.
        static int argc = 1;
        static char name[] = "gate_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            new QCoreApplication(argc, argv);
        }
    }
    // Runs the event loop until `done` or 30 s.
    template <typename F> void spin(F done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000) {
            // Takes at most 20 ms per turn and returns early when nothing is pending, so done is
            // asked again soon. Running out of time reports nothing; the assertions after spin
            // must notice it.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
};

TEST_F(ListenerTest, DeliversDatagramsInOrderAndDropsOversizedOnes) {
    std::vector<std::string> got;
    gate::UdpListener listener([&](std::string_view d) { got.emplace_back(d); });
    ASSERT_TRUE(listener.start(0));
    const int port = listener.port();
    ASSERT_TRUE(tools::sendDatagram("127.0.0.1", port, "first"));
    ASSERT_TRUE(tools::sendDatagram("127.0.0.1", port, std::string(8193, 'x')));
    ASSERT_TRUE(tools::sendDatagram("127.0.0.1", port, std::string(8192, 'y')));
    ASSERT_TRUE(tools::sendDatagram("127.0.0.1", port, std::string("a\0b", 3)));
    ASSERT_TRUE(tools::sendDatagram("127.0.0.1", port, "last"));
    spin([&] { return got.size() >= 4; });
    // Five were sent and four arrive: 8193 bytes is one over the limit, 8192 just fits, and the
    // embedded zero byte does not cut its datagram short.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "first");
    EXPECT_EQ(got[1], std::string(8192, 'y'));
    EXPECT_EQ(got[2], std::string("a\0b", 3));
    EXPECT_EQ(got[3], "last");
}

TEST_F(ListenerTest, StartsOnlyWithPanelsAndReportsATakenPort) {
    test::TestDb tdb;
    gate::UdpListener first([](std::string_view) {});
    EXPECT_EQ(gate::startListener(tdb.db(), first, 0), gate::ListenerStart::NoPanels);
    EXPECT_FALSE(first.running());

    test::addPanel(tdb.db(), 1, "10.0.0.5", 5600, "1234");
    test::addPanel(tdb.db(), 2, "10.0.0.6", 5600, "1235");
    ASSERT_EQ(gate::startListener(tdb.db(), first, 0), gate::ListenerStart::Running);
    // A second connection sees committed changes only, so finding both texts shows that they were
    // committed by the time startListener returned.
    auto other = tdb.open();
    EXPECT_EQ(
        std::get<int64_t>(other->queryValue("SELECT COUNT(*) FROM PBAGLANTI WHERE ACIKLAMA = 'Bağlandı'")),
        2);

    gate::UdpListener second([](std::string_view) {});
    std::string error;
    EXPECT_EQ(gate::startListener(tdb.db(), second, first.port(), &error), gate::ListenerStart::Failed);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(second.running());
}

} // namespace

namespace {

TEST_F(ListenerTest, DatagramsWaitingTogetherAreHandledAsOneBatch) {
    std::vector<std::string> events;
    gate::UdpListener listener([&](std::string_view d) { events.emplace_back(d); });
    listener.setBatchHandlers([&] { events.emplace_back("<"); }, [&] { events.emplace_back(">"); });
    ASSERT_TRUE(listener.start(0));
    for (const char* d : {"a", "b", "c"}) {
        ASSERT_TRUE(tools::sendDatagram("127.0.0.1", listener.port(), d));
    }
    QThread::msleep(50); // all three wait in the socket before the loop runs
    spin([&] { return events.size() >= 5; });
    // One pair of markers encloses all three. Two batches would put a second < among the letters.
    EXPECT_EQ(events, (std::vector<std::string>{"<", "a", "b", "c", ">"}));
}

} // namespace
