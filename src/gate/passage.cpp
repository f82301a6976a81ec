/*
 * Decides what happens when a panel reports a tag, and holds the database work behind that
 * decision. A datagram is parsed, its tag leads to a card, the card is checked against the repeat
 * window, the relay command is sent, and the passage row is stored last. PassageStore keeps its
 * statements prepared between reads and commits each row at once, or holds a burst of rows for one
 * commit in endBatch. The stored callback runs only after the commit that covers its row.
 */
#include "gate/passage.h"

#include <algorithm>

namespace parkora::gate {

using data::Value;

namespace {

// Column lookups return references, so the value for an absent column has to outlive the call.
const Value kNull{};

// Whole numbers are printed as digits; NULL and the remaining types give an empty string.
std::string text(const Value& v) {
    if (auto s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (auto i = std::get_if<int64_t>(&v)) {
        return std::to_string(*i);
    }
    return {};
}

// KART columns copied into a passage row: ISLEM column, KART column.
const std::vector<std::pair<const char*, const char*>>& copiedColumns() {
    // Each name on the right must also be in the SELECT of PassageStore::card. One that is absent
    // there is not reported: Card::column returns NULL and the passage stores that.
    static const std::vector<std::pair<const char*, const char*>> cols = {
        {"KARTID", "SIRA"},           {"CARINO", "CARINO"},   {"DURUM", "DURUM"},
        {"ISLEM", "ISLEM"},           {"TURU", "TURU"},       {"KARTNO", "KARTNO"},
        {"TCKIMLIKNO", "TCKIMLIKNO"}, {"PLAKANO", "PLAKANO"}, {"TIPI", "UYELIKTIPI"},
        {"GRUBU", "GRUBU"},           {"FIRMADI", "FIRMADI"}, {"DEPARTMAN", "DEPARTMAN"},
        {"BLOKADI", "BLOKADI"},       {"DAIRENO", "DAIRENO"}, {"CEPTELEFONU", "CEPTELEFONU"},
        {"TELEFONU", "TELEFONU"},     {"ZNO", "ZUYENO"},      {"ZADSOYAD", "ZADSOYAD"},
    };
    return cols;
}

} // namespace

std::string Panel::relayField() const {
    // The qualifier is needed because the member function hides the free function of the same
    // name.
    return gate::relayField(isFlagSet(role1), isFlagSet(role2));
}

// The name must match exactly, including case. An unknown column and a NULL one look the same to
// the caller.
const Value& Card::column(const std::string& name) const {
    for (const auto& [n, v] : columns) {
        if (n == name) {
            return v;
        }
    }
    return kNull;
}

// Replacing an existing entry keeps each column in the list once, which the insert built from it
// depends on.
void PassageRow::set(const std::string& column, Value value) {
    for (auto& [n, v] : columns_) {
        if (n == column) {
            v = std::move(value);
            return;
        }
    }
    columns_.emplace_back(column, std::move(value));
}

const Value& PassageRow::get(const std::string& column) const {
    for (const auto& [n, v] : columns_) {
        if (n == column) {
            return v;
        }
    }
    return kNull;
}

// The SQL text is used only on the first call for a slot; later calls reuse the prepared
// statement. A slot must therefore stay with one query.
data::Statement& PassageStore::statement(std::unique_ptr<data::Statement>& slot, const char* sql) {
    if (!slot) {
        slot = std::make_unique<data::Statement>(db_, sql);
    }
    return *slot;
}

std::optional<int64_t> PassageStore::cardIdForTag(const std::string& tag) {
    auto& q = statement(tagQuery_, "SELECT FIRST 1 KARTID FROM KARTETIKET WHERE ETIKETAD = :PETIKET");
    q.set("PETIKET", tag);
    q.execute();
    std::optional<int64_t> id;
    if (q.fetch()) {
        const Value v = q.value(0);
        // A NULL, zero or negative KARTID counts as an unknown tag.
        if (!data::isNull(v) && data::integerOf(v) > 0) {
            id = data::integerOf(v);
        }
    }
    q.close();
    return id;
}

std::optional<Card> PassageStore::card(int64_t sira) {
    auto& q = statement(cardQuery_,
                        "SELECT SIRA, CARINO, DURUM, ISLEM, TURU, KARTNO, TCKIMLIKNO, ADI, SOYADI, "
                        "PLAKANO, UYELIKTIPI, GRUBU, FIRMADI, DEPARTMAN, BLOKADI, DAIRENO, "
                        "CEPTELEFONU, TELEFONU, ZUYENO, ZADSOYAD, ENGELLE FROM KART WHERE SIRA = :SIRA");
    q.set("SIRA", sira);
    q.execute();
    std::optional<Card> found;
    if (q.fetch()) {
        Card c;
        // Values are kept under their column names, so the order of this SELECT list does not
        // matter here.
        for (int i = 0; i < q.columnCount(); ++i) {
            c.columns.emplace_back(q.columnName(i), q.value(i));
        }
        c.sira = data::integerOf(c.column("SIRA"));
        c.blocked = isFlagSet(text(c.column("ENGELLE")));
        // A card without a positive number is treated as not found.
        if (c.sira > 0) {
            found = std::move(c);
        }
    }
    q.close();
    return found;
}

std::optional<Panel> PassageStore::panel(int64_t makineNo) {
    auto& q =
        statement(panelQuery_, "SELECT SIRA, MAKINENO, CIHAZADI, KAPIADI, IPADRES, PORTNO, SERINO, ROLE1, "
                               "ROLE2 FROM PBAGLANTI WHERE MAKINENO = :MAKINENO");
    q.set("MAKINENO", makineNo);
    q.execute();
    std::optional<Panel> last;
    // All rows are read and the last one wins when several share a MAKINENO.
    while (q.fetch()) {
        Panel p;
        // These positions follow the SELECT list above; the two must change together.
        p.sira = data::integerOf(q.value(0));
        p.makineNo = data::integerOf(q.value(1));
        p.cihazAdi = text(q.value(2));
        p.kapiAdi = text(q.value(3));
        p.ipAdres = text(q.value(4));
        p.portNo = text(q.value(5));
        p.seriNo = text(q.value(6));
        p.role1 = text(q.value(7));
        p.role2 = text(q.value(8));
        last = std::move(p);
    }
    return last;
}

bool PassageStore::mayLog(int64_t cardSira, const data::Date& date, const data::Time& time,
                          int windowSeconds) {
    // The latest time of the card's passages that day up to the read: the ORDER BY walks the
    // descending (KARTID, TARIH, SAAT) index from the right place and stops at the first row.
    auto& q =
        statement(lastTimeQuery_, "SELECT FIRST 1 SAAT FROM ISLEM WHERE KARTID = :KARTID AND TARIH = :TARIH "
                                  "AND SAAT <= :SAAT ORDER BY KARTID DESC, TARIH DESC, SAAT DESC");
    q.set("KARTID", cardSira)
        .set("TARIH", date)
        .set("SAAT", data::Time{time.hour, time.minute, time.second, 0});
    q.execute();
    // Stays 0 when the card has no earlier passage that day, which the final test lets through.
    int last = 0;
    if (q.fetch()) {
        const Value v = q.value(0);
        if (auto t = std::get_if<data::Time>(&v)) {
            last = t->secondsOfDay();
        }
    }
    q.close();
    // The gap must exceed the window. With 60 seconds and a passage at 10:00:00, a read at
    // 10:01:00 is refused (36060 - 36000 = 60) and one at 10:01:01 is accepted. A negative window
    // works as 0, which still refuses a second read within the same second.
    if (time.secondsOfDay() - last > std::max(windowSeconds, 0)) {
        return true;
    }
    // Lets the first passage of a day through soon after midnight: at 00:00:30 with a window of
    // 60, the gap of 30 alone would refuse it.
    return last == 0;
}

int64_t PassageStore::store(PassageRow& row) {
    // A failed insert leaves nothing behind (the server undoes the statement).
    const int64_t sira = db_.insertNumbered("ISLEM", "SIRA", row.columns());
    row.set("SIRA", sira);
    // In a batch the row is inserted but not committed, and its number waits for endBatch.
    if (batching_) {
        uncommitted_.push_back(sira);
    } else {
        commitOrRollBack();
    }
    return sira;
}

std::vector<int64_t> PassageStore::endBatch() {
    // Batching ends and the list is emptied before the commit, so a failed commit does not carry
    // old numbers into the next burst.
    batching_ = false;
    std::vector<int64_t> stored;
    stored.swap(uncommitted_);
    if (!stored.empty()) {
        // One commit covers the whole burst: if it fails, all of its rows are rolled back and the
        // caller gets the exception instead of the numbers.
        commitOrRollBack();
    }
    return stored;
}

void PassageStore::commitOrRollBack() {
    try {
        db_.commitRetaining();
    } catch (...) {
        // The rows must not be committed later by someone else's commit.
        try {
            db_.rollback();
        } catch (const data::DbError&) {
        }
        // A database error during the rollback is swallowed above, so the caller sees the commit's
        // own failure.
        throw;
    }
}

void PassageStore::fillFromCard(PassageRow& row, const Card& card) {
    for (const auto& [islem, kart] : copiedColumns()) {
        row.set(islem, card.column(kart));
    }
    row.set("ADSOYAD", text(card.column("ADI")) + " " + text(card.column("SOYADI")));
}

// Parsing failures give a default result, and standard exceptions from the decision become Failed
// with their text, so one bad read does not stop the reception of others.
ReadResult PassageDecision::handle(std::string_view datagram) {
    const auto msg = parseReadMessage(datagram);
    if (!msg) {
        return {};
    }
    try {
        return decide(*msg);
    } catch (const std::exception& e) {
        ReadResult r;
        r.outcome = ReadOutcome::Failed;
        r.error = e.what();
        return r;
    }
}

// The checks run in a fixed order, and each refusal returns before a command is sent or a row is
// stored. A blocked card is no refusal: its passage is logged as blocked, without a command.
ReadResult PassageDecision::decide(const ReadMessage& msg) {
    ReadResult result;
    const auto cardId = store_.cardIdForTag(msg.tag);
    if (!cardId) {
        result.outcome = ReadOutcome::UnknownTag;
        return result;
    }
    const auto card = store_.card(*cardId);
    if (!card) {
        result.outcome = ReadOutcome::UnknownCard;
        return result;
    }
    if (!store_.mayLog(card->sira, msg.date, msg.time, window_)) {
        result.outcome = ReadOutcome::Repeated;
        return result;
    }

    const bool entry = msg.direction == Direction::Entry;
    // Whole seconds only, to match the times that mayLog compares.
    const data::Time time{msg.time.hour, msg.time.minute, msg.time.second, 0};
    PassageRow row;
    PassageStore::fillFromCard(row, *card);
    row.set("DURUM2", texts::kOnlineSource);
    row.set("ETIKETNO", msg.tag);
    row.set("TARIH", msg.date);
    row.set("SAAT", time);
    row.set("ISLEMTIPI", entry ? texts::kEntry : texts::kExit);
    row.set("GIRISSAATI", entry ? Value(time) : Value());
    row.set("CIKISSAATI", entry ? Value() : Value(time));
    const char* verdict = card->blocked ? (entry ? texts::kEntryBlocked : texts::kExitBlocked)
                                        : (entry ? texts::kEntryApproved : texts::kExitApproved);
    row.set("ACIKLAMA", verdict);
    row.set("PANELSERINO", msg.panelSerial);
    row.set("PANELNO", std::to_string(msg.panelNumber));

    // An unknown panel number does not stop the passage; the row is then stored without the
    // panel's name, lot and address.
    if (const auto panel = store_.panel(msg.panelNumber)) {
        row.set("PANELADI", panel->cihazAdi);
        row.set("KAPIAD", panel->kapiAdi);
        row.set("PANELIP", panel->ipAdres);
        if (!card->blocked && !panel->ipAdres.empty()) {
            // Sent before the row is stored: a panel that cannot be reached leaves no row.
            relay_.send(panel->ipAdres, panel->portNo,
                        buildRelayCommand(panel->seriNo, panel->makineNo, panel->relayField()));
            result.commandSent = true;
        }
    }
    row.set("ACIKLAMA2", card->blocked ? texts::kNotTriggered : texts::kTriggered);
    row.set("GECISTIPI", card->blocked ? texts::kOnlineBlocked : texts::kOnlineTagged);

    result.sira = store_.store(row);
    result.outcome = ReadOutcome::Logged;
    // Within a batch the row is not committed yet, so the callback is left to endBatch.
    if (onStored_ && !store_.batching()) {
        onStored_(result.sira);
    }
    return result;
}

void PassageDecision::endBatch() {
    std::vector<int64_t> stored;
    try {
        stored = store_.endBatch();
    } catch (const std::exception&) {
        return; // nothing of the burst was committed; no message, as for any read
    }
    if (onStored_) {
        // The numbers come in the order the rows were stored.
        for (int64_t sira : stored) {
            onStored_(sira);
        }
    }
}

// Gives the window in seconds. A missing row or a NULL yields 0, and a fractional value is cut, so
// 2.9 becomes 2.
int readRepeatWindow(data::Connection& connection) {
    data::Statement q(connection, "SELECT FIRST 1 ZAMAN FROM KOOPERATIF ORDER BY BLGLKODU");
    q.execute();
    int seconds = 0;
    if (q.fetch()) {
        seconds = static_cast<int>(data::integerOf(q.value(0)));
    }
    q.close();
    return seconds;
}

} // namespace parkora::gate
