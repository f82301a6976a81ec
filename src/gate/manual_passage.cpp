/*
 * Carries out the operator's manual openings, either as a logged passage of a member or as a bare
 * opening of the barrier. The pick methods fill the panel and member choices, and grant() picks
 * the path from them. Both paths look the panel row up again and send through open(), which turns
 * relay failures into the operator's error text. A member passage stores its row only after the
 * command went out, then resets the choices; a bare opening stores nothing and keeps them.
 */
#include "gate/manual_passage.h"

#include <QHostAddress>
#include <QString>

#include <optional>

namespace parkora::gate {

namespace {

// The panel as the error box names it.
std::string panelLine(const std::string& name, int64_t makineNo, const std::string& ip,
                      const std::string& port) {
    std::string line = "Panel: \"" + name + "\", Panel No: " + std::to_string(makineNo);
    if (!ip.empty()) {
        line += ", Adres: " + ip + (port.empty() ? "" : ":" + port);
    }
    return line;
}

// Why a relay command did not reach its panel, in the operator's words.
std::string relayReason(const RelayError& e) {
    // The reason is found by searching the English text of the exception, so these phrases must
    // match the wording used where RelayError is thrown. An unmatched text falls through to the
    // general reason at the end.
    const std::string detail = e.what();
    if (e.connected()) {
        return "panele bağlanıldı, ancak komut panele yazılamadı";
    }
    if (detail.find("no answer within") != std::string::npos) {
        return "panel zamanında yanıt vermedi";
    }
    if (detail.find("Connection refused") != std::string::npos) {
        return "panel bağlantıyı reddetti";
    }
    return "panele bağlantı kurulamadı";
}

} // namespace

std::string manualRelayField(Direction d) {
    return relayField(d == Direction::Entry, d == Direction::Exit);
}

ManualPassage::ManualPassage(PassageStore& store, RelaySender& relay, const data::Clock& clock,
                             int windowSeconds)
    : store_(store), relay_(relay), clock_(clock), window_(windowSeconds) {}

void ManualPassage::pickPanel(const Panel& row, const std::string& durumu) {
    panel_ = PanelChoice{};
    panel_.kapiAdi = row.kapiAdi;
    panel_.makineNo = row.makineNo;
    panel_.cihazAdi = row.cihazAdi;
    panel_.durumu = durumu;
    panel_.seriNo = row.seriNo;
    panel_.ipAdres = row.ipAdres;
    // The two tests are separate, so a panel with both flags set ends up as an exit.
    if (isFlagSet(row.role1)) {
        direction_ = Direction::Entry;
    }
    if (isFlagSet(row.role2)) {
        direction_ = Direction::Exit;
    }
}

bool ManualPassage::pickMember(int64_t sira) {
    // Emptied before the lookup, so that a failed or throwing search does not leave the previous
    // member chosen.
    clearMember();
    if (sira <= 0) {
        return false;
    }
    const auto card = store_.card(sira);
    if (!card) {
        return false;
    }
    // A column that is NULL or not text reads as an empty string.
    auto text = [&](const char* column) {
        const auto* s = std::get_if<std::string>(&card->column(column));
        return s ? *s : std::string();
    };
    // The joining space keeps the name non-empty, so memberChosen() holds even for a card with
    // neither name filled.
    const std::string name = text("ADI") + " " + text("SOYADI");
    memberName_ = name;
    memberNumber_ = card->sira;
    return true;
}

void ManualPassage::clearMember() {
    memberName_.clear();
    memberNumber_ = 0;
}

void ManualPassage::reset() {
    panel_ = PanelChoice{};
    clearMember();
    direction_ = Direction::Entry;
}

ManualResult ManualPassage::grant() {
    // memberChosen() looks at the name, not the number. A name typed without a search therefore
    // takes the member path with number 0 and ends there as Reset.
    if (panelChosen() && memberChosen()) {
        return memberPassage();
    }
    return gateOnly();
}

void ManualPassage::open(const Panel& row, bool memberPassage) {
    const std::string head = memberPassage ? "Manuel geçiş verilemedi: " : "Kapı açılamadı: ";
    const std::string tail = memberPassage ? "\nGeçiş kaydedilmedi." : "";
    // A row without a device name is reported under the name seen at the pick.
    const std::string name = row.cihazAdi.empty() ? panel_.cihazAdi : row.cihazAdi;
    const std::string where = panelLine(name, row.makineNo, row.ipAdres, row.portNo);
    // This always throws, so the code after each check runs only when the check passed.
    auto fail = [&](const std::string& reason, const std::string& detail) {
        std::string text = head + "\"" + name + "\" paneline ulaşılamadı.\n" + where + "\nSebep: " + reason;
        if (!detail.empty()) {
            text += "\nHata: " + detail;
        }
        throw ManualPassageError(text + tail);
    };
    try {
        // Called only for its exception: a bad port gets its own message here, before a connection
        // is tried.
        parsePort(row.portNo);
    } catch (const RelayError& e) {
        fail("panelin port numarası geçersiz (\"" + row.portNo + "\")", {});
    }
    if (QHostAddress(QString::fromStdString(row.ipAdres).trimmed()).isNull()) {
        fail("panelin IP adresi geçersiz (\"" + row.ipAdres + "\")", {});
    }
    try {
        // The relay field follows the chosen direction, unlike an online read, which uses the
        // panel's ROLE1 and ROLE2.
        relay_.send(row.ipAdres, row.portNo,
                    buildRelayCommand(row.seriNo, row.makineNo, manualRelayField(direction_)));
    } catch (const RelayError& e) {
        fail(relayReason(e), e.what());
    }
}

ManualResult ManualPassage::memberPassage() {
    ManualResult result;
    // Tells the database error handler below whether the barrier had already opened when the
    // failure came.
    bool sent = false;
    try {
        std::optional<Card> card;
        if (memberNumber_ > 0) {
            card = store_.card(memberNumber_);
        }
        // The card is read afresh, so one deleted since the pick resets the area instead of being
        // logged.
        if (!card) {
            reset();
            result.outcome = ManualOutcome::Reset;
            return result;
        }
        const data::Date date = clock_.today();
        const data::Time now = clock_.now();
        // The fraction is dropped so that the repeat check and the stored row work in whole
        // seconds.
        const data::Time time{now.hour, now.minute, now.second, 0};
        if (!store_.mayLog(card->sira, date, time, window_)) {
            reset();
            result.outcome = ManualOutcome::Reset;
            return result;
        }

        const bool entry = direction_ == Direction::Entry;
        PassageRow row;
        PassageStore::fillFromCard(row, *card);
        row.set("DURUM2", texts::kManualSource);
        row.set("ETIKETNO", texts::kManualTag);
        row.set("TARIH", date);
        row.set("SAAT", time);
        row.set("ISLEMTIPI", entry ? texts::kEntry : texts::kExit);
        // The time goes into the column of the chosen direction and the other one is set to NULL.
        row.set("GIRISSAATI", entry ? data::Value(time) : data::Value());
        row.set("CIKISSAATI", entry ? data::Value() : data::Value(time));
        row.set("ACIKLAMA", card->blocked ? (entry ? texts::kEntryBlocked : texts::kExitBlocked)
                                          : (entry ? texts::kEntryApproved : texts::kExitApproved));
        // The panel as it was picked, even when its row has changed or gone since.
        row.set("PANELSERINO", panel_.seriNo);
        row.set("PANELNO", std::to_string(panel_.makineNo));
        row.set("PANELIP", panel_.ipAdres);
        row.set("PANELADI", panel_.cihazAdi);
        row.set("KAPIAD", panel_.kapiAdi);

        // The command goes to the panel row as it is now, and only while one exists.
        const auto target = store_.panel(panel_.makineNo);
        // A blocked card, a missing panel row or an empty address skips the command, but the
        // passage is still stored.
        if (target && !card->blocked && !target->ipAdres.empty()) {
            // Sending comes before storing: an unreachable panel throws here and leaves no row.
            open(*target, true);
            sent = true;
        }
        row.set("ACIKLAMA2", card->blocked ? texts::kNotTriggered : texts::kTriggered);
        row.set("GECISTIPI", card->blocked ? texts::kManualBlocked : texts::kManualUntagged);
        result.sira = store_.store(row);
    } catch (const ManualPassageError&) {
        // Passes the relay message on unchanged. This handler must come first, because
        // ManualPassageError is itself a std::exception and would otherwise be reported as a
        // database error.
        throw;
    } catch (const std::exception& e) {
        // The reset further down is not reached, so the operator's choices survive for another
        // try.
        throw ManualPassageError(
            "Manuel geçiş kaydedilemedi: veritabanı hatası.\n" +
            panelLine(panel_.cihazAdi, panel_.makineNo, panel_.ipAdres, {}) + "\nHata: " + e.what() +
            (sent ? "\nKapı açıldı, ancak geçiş kaydedilmedi." : "\nKapı açılmadı, geçiş kaydedilmedi."));
    }
    result.outcome = ManualOutcome::Logged;
    result.commandSent = sent;
    // The area is cleared before the callback, so onStored_ already sees it empty; the number it
    // needs is kept in result.
    reset();
    if (onStored_) {
        onStored_(result.sira);
    }
    return result;
}

ManualResult ManualPassage::gateOnly() {
    ManualResult result;
    if (!panelChosen()) {
        return result;
    }
    std::optional<Panel> target;
    try {
        target = store_.panel(panel_.makineNo);
    } catch (const std::exception& e) {
        throw ManualPassageError("Kapı açılamadı: veritabanı hatası.\n" +
                                 panelLine(panel_.cihazAdi, panel_.makineNo, panel_.ipAdres, {}) +
                                 "\nHata: " + e.what());
    }
    // Without a row or an address there is nowhere to send, and the outcome stays Nothing.
    if (!target || target->ipAdres.empty()) {
        return result;
    }
    open(*target, false);
    result.outcome = ManualOutcome::GateOpened;
    result.commandSent = true;
    return result;
}

} // namespace parkora::gate
