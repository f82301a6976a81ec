// Two workstations on one database through a Firebird server. The test script starts the
// server and names it in PARKORA_TEST_SERVER ("host/port") with PARKORA_TEST_SERVER_PASSWORD.
#include "data/database.h"
#include "data/schema.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace parkora;

namespace {

struct Server {
    std::string address, password;
};

// Yields nothing if either variable is unset or the address is empty, and the test then skips. An
// empty password is accepted.
std::optional<Server> testServer() {
    const char* a = std::getenv("PARKORA_TEST_SERVER");
    const char* p = std::getenv("PARKORA_TEST_SERVER_PASSWORD");
    if (!a || !*a || !p) {
        return std::nullopt;
    }
    return Server{a, p};
}

// argv holds pointers into args, so args must outlive the call. args[0] is the program's path,
// taken as given because posix_spawn does not search PATH. The list has to end in a null pointer.
pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

// A child ended by a signal gives -1, so it cannot pass for exit code 0.
int waitExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TwoWorkstations, NeverStoreTwoPassagesWithOneNumber) {
    const auto server = testServer();
    if (!server) {
        GTEST_SKIP() << "no Firebird server given (PARKORA_TEST_SERVER)";
    }
    test::TempDir dir;
    const std::string file = (dir.path() / "SHARED.GDB").string();
    const std::string database = server->address + ":" + file;
    data::createDatabase(database, "SYSDBA", server->password);
    // Must precede the spawns: each child gets the environment as it stands at that moment.
    setenv("PARKORA_DB_PASSWORD", server->password.c_str(), 1);

    const std::string go = (dir.path() / "go").string();
    constexpr int kEach = 400;
    const pid_t a = spawn({PASSAGE_STORE_WORKER, database, "A", std::to_string(kEach), go});
    const pid_t b = spawn({PASSAGE_STORE_WORKER, database, "B", std::to_string(kEach), go});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The temporary stream closes the file at the end of this statement, before the waits begin.
    std::ofstream(go).put('1');
    EXPECT_EQ(waitExit(a), 0);
    EXPECT_EQ(waitExit(b), 0);

    data::ConnectionParams p;
    p.database = database;
    p.password = server->password;
    data::Connection db(p);
    auto count = [&](const char* sql) { return std::get<int64_t>(db.queryValue(sql)); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM ISLEM"), 2 * kEach);
    // With 400 rows from each worker, 800 rows and 800 distinct values mean that no SIRA occurs
    // twice.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT SIRA) FROM ISLEM"), 2 * kEach);
    EXPECT_EQ(count("SELECT MAX(SIRA) FROM ISLEM"), 2 * kEach); // no gaps: each took MAX + 1
    EXPECT_EQ(count("SELECT COUNT(*) FROM ISLEM WHERE ADSOYAD STARTING WITH 'A '"), kEach);
}

} // namespace
