#pragma once

#include "data/database.h"
#include "gate/protocol.h"
#include "gate/relay_sender.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parkora::gate {

// The texts a passage row carries.
namespace texts {
inline constexpr const char* kEntry = "Giriş";
inline constexpr const char* kExit = "Çıkış";
inline constexpr const char* kEntryApproved = "Giriş Onaylandı Teşekkürler";
inline constexpr const char* kExitApproved = "Çıkış Onaylandı Teşekkürler";
inline constexpr const char* kEntryBlocked = "Engelli Giriş Onaylanmadı";
inline constexpr const char* kExitBlocked = "Engelli Çıkış Onaylanmadı";
inline constexpr const char* kTriggered = "Panelden Tetikleme Yapılarak Geçiş İzni Verildi";
inline constexpr const char* kNotTriggered = "Engelli Panelden Tetikleme Yapılamadı Geçiş İzni Yok";
inline constexpr const char* kOnlineTagged = "Online Etiketli Geçiş";
inline constexpr const char* kOnlineBlocked = "Online Engelli Geçiş";
inline constexpr const char* kManualUntagged = "Manuel Etiketsiz Geçiş";
inline constexpr const char* kManualBlocked = "Manuel Engelli Geçiş";
inline constexpr const char* kOnlineSource = "Online Geçiş";
inline constexpr const char* kManualSource = "Manuel Geçiş";
inline constexpr const char* kManualTag = "Manuel";
} // namespace texts

// A panel row as the gate needs it.
struct Panel {
    int64_t sira = 0;
    int64_t makineNo = 0;
    std::string cihazAdi;
    std::string kapiAdi;
    std::string ipAdres;
    std::string portNo;
    std::string seriNo;
    std::string role1;
    std::string role2;

    // The relay field a tag read or a connection test sends: one character per ticked relay.
    std::string relayField() const;
};

// A card row: the columns a passage row copies, and the block flag.
struct Card {
    int64_t sira = 0;
    std::vector<std::pair<std::string, data::Value>> columns; // KART column -> value
    bool blocked = false;
    const data::Value& column(const std::string& name) const;
};

// An ISLEM row being built, column by column in the order set.
class PassageRow {
public:
    void set(const std::string& column, data::Value value);
    const data::Value& get(const std::string& column) const;
    const std::vector<std::pair<std::string, data::Value>>& columns() const { return columns_; }

private:
    std::vector<std::pair<std::string, data::Value>> columns_;
};

// Lookups and the row store shared by tag reads and manual passages.
class PassageStore {
public:
    explicit PassageStore(data::Connection& connection) : db_(connection) {}

    // The first KARTETIKET link of the tag, exactly as given; its KARTID when above 0.
    std::optional<int64_t> cardIdForTag(const std::string& tag);
    std::optional<Card> card(int64_t sira);
    // The last PBAGLANTI row whose MAKINENO is the number.
    std::optional<Panel> panel(int64_t makineNo);

    // May a passage of the card at this date and time be logged, with a repeat window of
    // `windowSeconds`? A passage within the window of the card's last one that day is not.
    bool mayLog(int64_t cardSira, const data::Date& date, const data::Time& time, int windowSeconds);

    // Numbers the row, inserts it and commits while keeping the transaction. Nothing of the
    // row stays when this throws. Returns the row's SIRA. Within a batch the commit waits for
    // endBatch().
    int64_t store(PassageRow& row);

    // A burst of reads already waiting at the listener is stored with one commit: store()
    // inserts, endBatch() commits every row stored since beginBatch() and returns their
    // numbers. When that commit fails the rows are rolled back and the error thrown.
    void beginBatch() { batching_ = true; }
    std::vector<int64_t> endBatch();
    bool batching() const { return batching_; }

    // Holder and card columns of a passage row taken from the card.
    static void fillFromCard(PassageRow& row, const Card& card);

private:
    data::Statement& statement(std::unique_ptr<data::Statement>& slot, const char* sql);

    void commitOrRollBack();

    data::Connection& db_;
    std::unique_ptr<data::Statement> tagQuery_, cardQuery_, panelQuery_, lastTimeQuery_;
    bool batching_ = false;
    std::vector<int64_t> uncommitted_;
};

// What became of one read message.
enum class ReadOutcome {
    Ignored,     // not a well-formed read message
    UnknownTag,  // no link, or the link names no card
    UnknownCard, // the card row is missing
    Repeated,    // within the repeat window
    Failed,      // a panel or database failure; nothing committed
    Logged,      // a row was stored
};

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Ignored;
    int64_t sira = 0;         // of the stored row
    bool commandSent = false; // a relay command reached the panel
    std::string error;        // for Failed
};

// Decides tag reads: finds the card, applies the repeat window, opens the barrier, logs.
class PassageDecision {
public:
    PassageDecision(data::Connection& connection, RelaySender& relay, int repeatWindowSeconds)
        : store_(connection), relay_(relay), window_(repeatWindowSeconds) {}

    // The listener's handler: never throws and shows nothing.
    void onUDPRead(std::string_view datagram) { handle(datagram); }
    ReadResult handle(std::string_view datagram);
    // Around a burst of datagrams handled one after another: their rows are committed together
    // at endBatch(), and only then reported to setOnStored(). A row is still decided, sent and
    // inserted one datagram at a time.
    void beginBatch() { store_.beginBatch(); }
    void endBatch();

    void setRepeatWindow(int seconds) { window_ = seconds; }
    int repeatWindow() const { return window_; }
    // Called after a row has been stored, with its SIRA (the console moves to it).
    void setOnStored(std::function<void(int64_t)> f) { onStored_ = std::move(f); }
    PassageStore& store() { return store_; }

private:
    ReadResult decide(const ReadMessage& msg);

    PassageStore store_;
    RelaySender& relay_;
    int window_;
    std::function<void(int64_t)> onStored_;
};

// The repeat window in seconds from the first institution row; empty counts as 0.
int readRepeatWindow(data::Connection& connection);

} // namespace parkora::gate
