/*
 * Tests the way from a typed name and password to a working session: the credential check, the
 * rule that picks this computer's or the main computer's database, and the choice of institution.
 * Workstation supplies a database, a settings file and a DataModule, and LoginService works on the
 * last two. Test rows are written and committed through tdb.db(), because the data module reads
 * over a connection of its own. An accepted login leaves the state Pending; it becomes Ok after
 * chooseInstitution and then closeInstitutionChoice. One service accepts one login call, so tests
 * build a new one for each attempt.
 */
#include "data/schema.h"
#include "session/data_module.h"
#include "session/login.h"
#include "session/password.h"
#include "session/settings.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace parkora;
using namespace parkora::session;
using data::Value;

namespace {

const std::string kMaster = "yonetici";
const std::string kMasterPassword = "Ana Parola 1";
// What the login screen puts into "Parola" when it pre-fills it: anything but the password.
const std::string kFiller = "********";

// Hashes the master password on first use and hands the same string to every later Workstation, so
// the many credential cases do not each compute a hash.
const std::string& masterHash() {
    static const std::string hash = hashPassword(kMasterPassword);
    return hash;
}

// Goes through std::string so that the Value holds text and not something a bare character pointer
// might convert to.
Value text(const char* s) {
    return std::string(s);
}
// A default-constructed Value is written as SQL NULL. The cases keep it apart from text(""): a
// NULL password never matches, an empty one matches an empty entry.
const Value kNull{};

// One PERSONEL row. The last three fields are Values and not strings so that a case can store NULL
// in them.
struct Operator {
    std::string kullanici;
    Value parola, ad, soyad;
};

// Inserts the row under the next SIRA number and commits it, which makes it visible to other
// connections, above all that of the data module.
void addOperator(data::Connection& db, const Operator& op) {
    db.insertRow("PERSONEL", {{"SIRA", db.nextNumber("PERSONEL")},
                              {"KULLANICI", op.kullanici},
                              {"PAROLA", op.parola},
                              {"AD", op.ad},
                              {"SOYAD", op.soyad}});
    db.commitRetaining();
}

const Operator kAli{"ali", text("Parola1"), text("Ali"), text("Kaya")};

// How much of a master account the settings file holds: name and password hash, the name with an
// empty hash, or an empty name.
enum class Master { NameAndHash, NameOnly, None };

// One workstation: its database, its settings file and its data module.
struct Workstation {
    test::TestDb tdb;
    test::TempDir dir;
    // The order of these members matters. The settings file lies in dir, so dir must exist first,
    // and dm is declared last so that it closes its connection before tdb is destroyed.
    Settings settings{dir.path() / "parkora.ini"};
    std::unique_ptr<DataModule> dm;

    explicit Workstation(Master master = Master::NameAndHash, const std::vector<Operator>& operators = {}) {
        if (master != Master::None) {
            settings.setMaster(kMaster, master == Master::NameAndHash ? masterHash() : "");
        } else {
            settings.setMasterName("");
        }
        settings.setDatabasePath(tdb.path());
        test::addInstitution(tdb.db(), 30);
        for (const auto& op : operators) {
            addOperator(tdb.db(), op);
        }
        // Created after the settings and rows are in place. It works on a connection separate from
        // tdb.db(), so later changes made there must be committed before the module can see them.
        dm = std::make_unique<DataModule>(tdb.open());
    }
};

TEST(Login, CredentialCases) {
    struct Case {
        const char* what;
        Master master;
        std::vector<Operator> operators;
        std::string name, password;
        // Passed on as the third argument of login: true claims that the user left the pre-filled
        // fields as they were. The password text is then the filler and not the real password.
        bool unchanged;
        LoginOutcome outcome;
        std::string loginName;
    };
    const auto ok = LoginOutcome::Accepted;
    const auto no = LoginOutcome::Refused;
    // A master login is recorded as the name twice, "yonetici yonetici". That tells it apart from
    // an operator who happens to have the master's name and is recorded once.
    const std::string master2 = kMaster + " " + kMaster;
    // Exactly as long as the KULLANICI column is wide. One case appends a "b" to get 61
    // characters, which must not be shortened to this stored name and accepted.
    const std::string long60(60, 'a');
    // Each entry gives the master setup, the operator rows, the typed input, the unchanged flag,
    // and the expected outcome and login name. With kAli stored, the pre-filled claim is refused
    // although the same claim passes on an empty table. With two "ali" rows, the first one whose
    // password also matches decides: if its AD and SOYAD are NULL the login is refused, even
    // though the second row would do.
    const std::vector<Case> cases = {
        // No operator yet: the master comes in through the pre-filled fields.
        {"empty table, pre-filled fields unchanged",
         Master::NameAndHash,
         {},
         kMaster,
         kFiller,
         true,
         ok,
         master2},
        {"empty table, master password typed",
         Master::NameAndHash,
         {},
         kMaster,
         kMasterPassword,
         false,
         ok,
         master2},
        {"empty table, wrong password typed", Master::NameAndHash, {}, kMaster, "yanlis", false, no, ""},
        {"empty table, other name with the filler", Master::NameAndHash, {}, "baska", kFiller, true, no, ""},
        // Once there is an operator the pre-filled claim no longer holds; the password does.
        {"operator exists, pre-filled claim", Master::NameAndHash, {kAli}, kMaster, kFiller, true, no, ""},
        {"operator exists, master password",
         Master::NameAndHash,
         {kAli},
         kMaster,
         kMasterPassword,
         false,
         ok,
         master2},
        // The master name with another password is looked up like any other name.
        {"master name, own operator row",
         Master::NameAndHash,
         {{kMaster, text("kendi"), text("Ahmet"), text("Yılmaz")}},
         kMaster,
         "kendi",
         false,
         ok,
         kMaster},
        {"master name, no matching row",
         Master::NameAndHash,
         {{kMaster, text("kendi"), text("Ahmet"), text("Yılmaz")}},
         kMaster,
         "yanlis",
         false,
         no,
         ""},
        // No master hash: only the pre-filled way, only while there is no operator.
        {"no hash, empty table, pre-filled", Master::NameOnly, {}, kMaster, kFiller, true, ok, master2},
        {"no hash, empty table, typed password",
         Master::NameOnly,
         {},
         kMaster,
         kMasterPassword,
         false,
         no,
         ""},
        {"no hash, empty typed password", Master::NameOnly, {}, kMaster, "", false, no, ""},
        {"no hash, operator exists, pre-filled", Master::NameOnly, {kAli}, kMaster, kFiller, true, no, ""},
        {"no master at all, empty name", Master::None, {}, "", "", true, no, ""},
        // Operators.
        {"plain password", Master::NameAndHash, {kAli}, "ali", "Parola1", false, ok, "ali"},
        {"plain password in other case", Master::NameAndHash, {kAli}, "ali", "parola1", false, no, ""},
        {"plain password with a blank more", Master::NameAndHash, {kAli}, "ali", "Parola1 ", false, no, ""},
        {"unknown name", Master::NameAndHash, {kAli}, "veli", "Parola1", false, no, ""},
        {"filler flag means nothing for an operator",
         Master::NameAndHash,
         {kAli},
         "ali",
         "Parola1",
         true,
         ok,
         "ali"},
        {"AD and SOYAD empty",
         Master::NameAndHash,
         {{"ali", text("x"), text(""), text("")}},
         "ali",
         "x",
         false,
         no,
         ""},
        {"AD and SOYAD null",
         Master::NameAndHash,
         {{"ali", text("x"), kNull, kNull}},
         "ali",
         "x",
         false,
         no,
         ""},
        {"AD and SOYAD blanks",
         Master::NameAndHash,
         {{"ali", text("x"), text("  "), text(" ")}},
         "ali",
         "x",
         false,
         no,
         ""},
        {"only AD",
         Master::NameAndHash,
         {{"ali", text("x"), text("Ali"), kNull}},
         "ali",
         "x",
         false,
         ok,
         "ali"},
        {"only SOYAD",
         Master::NameAndHash,
         {{"ali", text("x"), text(""), text("Kaya")}},
         "ali",
         "x",
         false,
         ok,
         "ali"},
        {"first matching row wins even without a name",
         Master::NameAndHash,
         {{"ali", text("x"), kNull, kNull}, {"ali", text("x"), text("Ali"), text("Kaya")}},
         "ali",
         "x",
         false,
         no,
         ""},
        {"a row with another password does not end the search",
         Master::NameAndHash,
         {{"ali", text("y"), text("Veli"), text("Can")}, {"ali", text("x"), text("Ali"), text("Kaya")}},
         "ali",
         "x",
         false,
         ok,
         "ali"},
        {"NULL password is never matched",
         Master::NameAndHash,
         {{"ali", kNull, text("Ali"), text("Kaya")}},
         "ali",
         "",
         false,
         no,
         ""},
        {"empty password matches an empty one",
         Master::NameAndHash,
         {{"ali", text(""), text("Ali"), text("K")}},
         "ali",
         "",
         false,
         ok,
         "ali"},
        // Typed text is a value, never part of the statement.
        {"quote in a stored name",
         Master::NameAndHash,
         {{"o'brien", text("x"), text("Pat"), text("O'Brien")}},
         "o'brien",
         "x",
         false,
         ok,
         "o'brien"},
        {"quote, no such row", Master::NameAndHash, {kAli}, "ali'", "Parola1", false, no, ""},
        {"SQL text as name and password",
         Master::NameAndHash,
         {kAli},
         "' OR '1'='1",
         "' OR '1'='1",
         false,
         no,
         ""},
        {"SQL comment after a real name", Master::NameAndHash, {kAli}, "ali' --", "Parola1", false, no, ""},
        {"statement after a quote",
         Master::NameAndHash,
         {kAli},
         "x'; DELETE FROM PERSONEL; --",
         "x",
         false,
         no,
         ""},
        // The column holds 60 characters; a longer name is not cut down to a stored one.
        {"name as wide as the column",
         Master::NameAndHash,
         {{long60, text("x"), text("Uzun"), text("Ad")}},
         long60,
         "x",
         false,
         ok,
         long60},
        {"name wider than the column",
         Master::NameAndHash,
         {{long60, text("x"), text("Uzun"), text("Ad")}},
         long60 + "b",
         "x",
         false,
         no,
         ""},
        {"name the column cannot hold", Master::NameAndHash, {kAli}, "ali🚗", "Parola1", false, no, ""},
        // The database compares the name; the session keeps the stored one.
        {"typed name with a trailing blank",
         Master::NameAndHash,
         {kAli},
         "ali ",
         "Parola1",
         false,
         ok,
         "ali"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own database and service, because rows left from one case would
        // change the next and a service cannot log in twice.
        Workstation ws(c.master, c.operators);
        LoginService login(*ws.dm, ws.settings);
        const LoginResult r = login.login(c.name, c.password, c.unchanged);
        EXPECT_EQ(r.outcome, c.outcome);
        // True is expected exactly for an accepted login under the doubled name. The case with the
        // master's name in an operator row is accepted with this flag false.
        EXPECT_EQ(r.master, c.outcome == ok && c.loginName == master2);
        EXPECT_EQ(ws.dm->session.loginName, c.loginName);
        // Accepted does not mean finished: the state stays Pending until an institution has been
        // chosen. A refusal ends in Failed at once.
        EXPECT_EQ(login.state(), c.outcome == ok ? LoginState::Pending : LoginState::Failed);
        // The operator table must be as it was, which matters most for the case that types a
        // DELETE statement as the name.
        EXPECT_EQ(test::countRows(ws.tdb.db(), "PERSONEL"), static_cast<int64_t>(c.operators.size()));
    }
}

TEST(Login, HashedPasswordInTheOperatorTable) {
    Workstation ws;
    // A hash string is 97 characters; a new database's PAROLA holds it whole.
    const std::string hash = hashPassword("Gizli");
    addOperator(ws.tdb.db(), {"ali", hash, text("Ali"), text("Kaya")});
    // Reads the stored text back first. A shortened hash would otherwise show up below only as a
    // refused login, with no hint of the cause. The query relies on this being the only row.
    ASSERT_EQ(std::get<std::string>(ws.tdb.db().queryValue("SELECT PAROLA FROM PERSONEL")), hash);

    for (const auto& [typed, outcome] : std::vector<std::pair<std::string, LoginOutcome>>{
             {"Gizli", LoginOutcome::Accepted},
             {"gizli", LoginOutcome::Refused},
             {hash, LoginOutcome::Refused}, // the stored text is not the password
         }) {
        SCOPED_TRACE(typed);
        // A new data module and service for each attempt, since a second login call on the same
        // service throws.
        DataModule dm(ws.tdb.open());
        LoginService login(dm, ws.settings);
        EXPECT_EQ(login.login("ali", typed, false).outcome, outcome);
    }
}

TEST(Login, PrefillOnlyWhileThereIsNoOperator) {
    {
        Workstation ws;
        LoginService login(*ws.dm, ws.settings);
        const Prefill p = login.prefill();
        EXPECT_TRUE(p.filled);
        EXPECT_EQ(p.masterName, kMaster);
        addOperator(ws.tdb.db(), kAli);
        // The same service now answers differently, so prefill looks at the operator table on each
        // call and does not keep its first answer.
        EXPECT_FALSE(login.prefill().filled);
    }
    {
        Workstation ws(Master::NameOnly);
        // A master name alone is enough for the pre-fill, with no hash needed. This agrees with
        // the NameOnly case above that is accepted on an empty table.
        EXPECT_TRUE(LoginService(*ws.dm, ws.settings).prefill().filled);
    }
    {
        Workstation ws(Master::None);
        const Prefill p = LoginService(*ws.dm, ws.settings).prefill();
        EXPECT_FALSE(p.filled);
        EXPECT_EQ(p.masterName, "");
    }
}

TEST(Login, EndsTheSharedTransactionAndRunsOnce) {
    Workstation ws;
    // Inserted over the data module's own connection and left uncommitted, so the row exists only
    // in the transaction that login is about to end.
    ws.dm->db().insertRow("BLOKTANIM", {{"SIRA", int64_t{1}}, {"AD", std::string("A Blok")}});
    LoginService login(*ws.dm, ws.settings);
    ASSERT_EQ(login.login(kMaster, kMasterPassword, false).outcome, LoginOutcome::Accepted);
    // The row is gone, so login rolls the open transaction back and does not commit it. Callers
    // must commit pending work before they log in.
    EXPECT_EQ(test::countRows(ws.dm->db(), "BLOKTANIM"), 0);
    // Even right after success and with the correct password, a second call is a programming error
    // and throws instead of returning an outcome.
    EXPECT_THROW(login.login(kMaster, kMasterPassword, false), std::logic_error);
}

TEST(Login, CloseWithoutLoginFails) {
    Workstation ws;
    LoginService login(*ws.dm, ws.settings);
    EXPECT_EQ(login.state(), LoginState::Pending);
    // Closing before any login attempt counts as a failed login: the state leaves Pending and the
    // session gets no login name.
    login.close();
    EXPECT_EQ(login.state(), LoginState::Failed);
    EXPECT_EQ(ws.dm->session.loginName, "");
}

TEST(ModeRule, SharedDatabasePathOnTheNamedComputer) {
    // Each case holds the named computer, the configured path and the expected result, which is
    // the host, a colon and the path. A port given with the host is kept, but a "localhost" or
    // "localhost/3050" prefix of the configured path is dropped first. An alias without slashes
    // passes through as it is.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"anamakina", "/home/otopark/Parkora/PARKORA.GDB", "anamakina:/home/otopark/Parkora/PARKORA.GDB"},
        {"192.168.1.10/3051", "/srv/PARKORA.GDB", "192.168.1.10/3051:/srv/PARKORA.GDB"},
        // This computer reaches its own file through its local server; the path part counts.
        {"anamakina", "localhost:/srv/PARKORA.GDB", "anamakina:/srv/PARKORA.GDB"},
        {"anamakina", "localhost/3050:/srv/PARKORA.GDB", "anamakina:/srv/PARKORA.GDB"},
        {"anamakina", "parkora", "anamakina:parkora"}, // an alias on the server
    };
    for (const auto& [host, configured, expected] : cases) {
        EXPECT_EQ(sharedDatabasePath(host, configured), expected);
    }
}

TEST(ModeRule, EmptyRegisterStaysOnThisComputer) {
    // NULL, empty and blank text all mean that no main computer is named, so a REGISTER of spaces
    // must not be taken for a host.
    for (const Value& reg : {kNull, text(""), text("   ")}) {
        Workstation ws;
        ws.tdb.db().execute("UPDATE KOOPERATIF SET REGISTER = :R", {{"R", reg}});
        ws.tdb.db().commitRetaining();
        // The address is kept to check afterwards that the module still works with the same
        // connection object and has not been given another.
        data::Connection* before = &ws.dm->db();
        const ModeResult r = applyModeRule(*ws.dm, ws.settings);
        EXPECT_TRUE(r.reached);
        EXPECT_EQ(ws.dm->session.mode, ConnectionMode::Server);
        EXPECT_EQ(&ws.dm->db(), before);
    }
    // No institution row at all: the same.
    Workstation ws;
    ws.tdb.db().execute("DELETE FROM KOOPERATIF");
    ws.tdb.db().commitRetaining();
    EXPECT_TRUE(applyModeRule(*ws.dm, ws.settings).reached);
    EXPECT_EQ(ws.dm->session.mode, ConnectionMode::Server);
    EXPECT_STREQ(modeName(ws.dm->session.mode), "Server");
}

TEST(ModeRule, UnreachableComputerShowsTheMessageAndFailsTheLogin) {
    Workstation ws(Master::NameAndHash, {kAli});
    // Port 1 on the loopback refuses at once.
    ws.tdb.db().execute("UPDATE KOOPERATIF SET REGISTER = :R", {{"R", text("127.0.0.1/1")}});
    ws.tdb.db().commitRetaining();
    LoginService login(*ws.dm, ws.settings);
    const LoginResult r = login.login("ali", "Parola1", false);
    EXPECT_EQ(r.outcome, LoginOutcome::Unreachable);
    EXPECT_EQ(r.message, "Verilen IP Adresiniz Ulaşılamıyor Network Bağlantınızı ve Client Makinanın IP "
                         "Numaranızı Kontrol Ediniz!!!");
    // The fixed message is for the user, while detail carries additional text about the failure.
    // The test requires only that there is some.
    EXPECT_FALSE(r.detail.empty());
    EXPECT_EQ(login.state(), LoginState::Failed);
    EXPECT_EQ(ws.dm->session.loginName, "");
    // The session keeps its starting mode and gets no login name, so a failed attempt to connect
    // leaves nothing half switched.
    EXPECT_EQ(ws.dm->session.mode, ConnectionMode::Server);
    // This computer's database stays open, so its client settings can still be changed.
    EXPECT_EQ(ws.dm->db().params().database, ws.tdb.path());
    EXPECT_EQ(test::countRows(ws.dm->db(), "KOOPERATIF"), 1);
}

// A Firebird server started by the test script (PARKORA_TEST_SERVER "host/port", with
// PARKORA_TEST_SERVER_PASSWORD) plays the main computer.
TEST(ModeRule, NamedComputerReachedWorksInClientMode) {
    const char* server = std::getenv("PARKORA_TEST_SERVER");
    const char* password = std::getenv("PARKORA_TEST_SERVER_PASSWORD");
    // An empty server name counts as not given, and the test is then skipped, not failed. An empty
    // password is accepted as long as the variable exists.
    if (!server || !*server || !password) {
        GTEST_SKIP() << "no Firebird server given (PARKORA_TEST_SERVER)";
    }
    test::TempDir sharedDir;
    // The path is created here but opened by the server, so the server must be able to reach and
    // write this same folder.
    const std::string sharedFile = (sharedDir.path() / "PARKORA.GDB").string();
    // Only the server's database gets an operator. The workstations below have none, which lets
    // the test tell which of the two tables a check has read.
    data::createDatabase(std::string(server) + ":" + sharedFile, "SYSDBA", password);
    {
        data::ConnectionParams p;
        p.database = std::string(server) + ":" + sharedFile;
        p.password = password;
        data::Connection shared(p);
        shared.insertRow("KOOPERATIF", {{"BLGLKODU", 1.0},
                                        {"UNVANI", std::string("Ana Site")},
                                        {"RESIMYOLU", std::string("/srv/ortak/foto")}});
        addOperator(shared, kAli);
        // Committed and then closed at the end of the block, so the rows are visible to the
        // connections the workstations open later.
        shared.commit();
    }

    // This workstation: its own database names the main computer and has no operator.
    auto workstation = [&] {
        auto ws = std::make_unique<Workstation>();
        ws->tdb.db().execute("UPDATE KOOPERATIF SET REGISTER = :R, RESIMYOLU = :F",
                             {{"R", std::string(server)}, {"F", std::string("/yerel/foto")}});
        ws->tdb.db().commitRetaining();
        // On the main computer the shared database has the configured path.
        ws->settings.setDatabasePath(sharedFile);
        ws->settings.setDatabasePassword(password);
        return ws;
    };

    auto ws = workstation();
    LoginService login(*ws->dm, ws->settings);
    ASSERT_TRUE(login.prefill().filled); // judged on this computer's empty table
    // The name exists only in the shared table, so success shows that login switches the
    // connection before it looks up the operator.
    const LoginResult r = login.login("ali", "Parola1", false);
    ASSERT_EQ(r.outcome, LoginOutcome::Accepted) << r.detail;
    EXPECT_EQ(ws->dm->session.mode, ConnectionMode::Client);
    EXPECT_STREQ(modeName(ws->dm->session.mode), "Client");
    EXPECT_EQ(ws->dm->db().params().database, std::string(server) + ":" + sharedFile);
    // The local row says "/yerel/foto". Getting the other folder shows that institution data now
    // comes from the shared database too.
    EXPECT_EQ(ws->dm->photoWriteFolder(ws->settings), "/srv/ortak/foto");
    ASSERT_EQ(login.institutions().size(), 1u);
    EXPECT_EQ(login.institutions()[0].unvani, "Ana Site");

    // The pre-filled master claim is judged on the shared table, which has an operator.
    auto other = workstation();
    LoginService second(*other->dm, other->settings);
    // Judged on the workstation's own empty table this claim would be accepted. The refusal shows
    // that it is checked after the switch.
    EXPECT_EQ(second.login(kMaster, kFiller, true).outcome, LoginOutcome::Refused);
}

TEST(InstitutionChoice, ListsEveryRowAndInsistsOnAChoice) {
    Workstation ws;
    // Removes the row that Workstation added, so the list holds just the three rows below. They
    // are inserted as 3, 1, 2.5 to show that the result is sorted by BLGLKODU.
    ws.tdb.db().execute("DELETE FROM KOOPERATIF");
    ws.tdb.db().insertRow("KOOPERATIF", {{"BLGLKODU", 3.0}, {"UNVANI", text("Üçüncü")}, {"ODA", text("/c")}});
    ws.tdb.db().insertRow("KOOPERATIF",
                          {{"BLGLKODU", 1.0}, {"UNVANI", text("Birinci")}, {"ODA", text("/a")}});
    ws.tdb.db().insertRow("KOOPERATIF", {{"BLGLKODU", 2.5}, {"UNVANI", kNull}, {"ODA", kNull}});
    ws.tdb.db().commitRetaining();

    LoginService login(*ws.dm, ws.settings);
    // Choosing is allowed only after an accepted login. Called earlier it throws, and the login
    // call that follows still works.
    EXPECT_THROW(login.chooseInstitution({"1", "Birinci", "/a"}), std::logic_error);
    ASSERT_EQ(login.login(kMaster, kMasterPassword, false).outcome, LoginOutcome::Accepted);

    const auto rows = login.institutions();
    ASSERT_EQ(rows.size(), 3u);
    // BLGLKODU is stored as a floating-point number but returned as text without needless
    // decimals: 1.0 becomes "1" and 2.5 stays "2.5". A NULL UNVANI comes back as an empty string.
    EXPECT_EQ(rows[0].blglkodu, "1");
    EXPECT_EQ(rows[0].unvani, "Birinci");
    EXPECT_EQ(rows[0].oda, "/a");
    EXPECT_EQ(rows[1].blglkodu, "2.5");
    EXPECT_EQ(rows[1].unvani, "");
    EXPECT_EQ(rows[2].blglkodu, "3");
    EXPECT_EQ(rows[2].unvani, "Üçüncü");

    // Closing without a choice hands back the message to show and changes no state, so the user
    // can be sent back any number of times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(login.closeInstitutionChoice(),
                  std::optional<std::string>("Lütfen Spor Klubu Seçimi Yapınız"));
        EXPECT_EQ(login.state(), LoginState::Pending);
    }

    // Choosing ends the shared transaction: work not committed is gone.
    ws.dm->db().insertRow("BLOKTANIM", {{"SIRA", int64_t{1}}, {"AD", std::string("A Blok")}});
    // The chosen row has neither UNVANI nor ODA, so BLGLKODU alone is enough to choose it, and it
    // becomes the session's institution.
    login.chooseInstitution(rows[1]);
    EXPECT_EQ(ws.dm->session.institution, "2.5");
    EXPECT_EQ(test::countRows(ws.dm->db(), "BLOKTANIM"), 0);
    // No message now means the choice may close. This call, not chooseInstitution alone, is the
    // point after which the test expects Ok.
    EXPECT_EQ(login.closeInstitutionChoice(), std::nullopt);
    EXPECT_EQ(login.state(), LoginState::Ok);
    EXPECT_EQ(ws.dm->session.loginName, kMaster + " " + kMaster);
}

TEST(DataModule, PhotoFolderForWritingComesFromTheFirstInstitutionRow) {
    Workstation ws;
    ws.settings.setDataRoot("/srv/Parkora");
    // No folder is set in the institution row yet, so the path is built from the data root and the
    // fixed folder name.
    EXPECT_EQ(ws.dm->photoWriteFolder(ws.settings), "/srv/Parkora/FOTOGRAFLAR");
    // A BLGLKODU of 0.5 puts this row ahead of the one Workstation added, although it is inserted
    // later. First therefore means lowest number, not oldest row.
    ws.tdb.db().insertRow("KOOPERATIF", {{"BLGLKODU", 0.5}, {"RESIMYOLU", text("/mnt/foto")}});
    ws.tdb.db().commitRetaining();
    // The answer differs from the one a few lines above on the same data module, so the row is
    // read anew and a changed folder needs no restart.
    EXPECT_EQ(ws.dm->photoWriteFolder(ws.settings), "/mnt/foto");
    const auto first = ws.dm->institutionSettings();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->blglkodu, "0.5");
    // Reading is always from the fixed folder.
    EXPECT_EQ(ws.settings.photoReadFolder(), "/srv/Parkora/FOTOGRAFLAR/");
}

} // namespace
