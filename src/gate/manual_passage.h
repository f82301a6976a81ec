#pragma once

#include "data/clock.h"
#include "gate/passage.h"
#include "gate/protocol.h"
#include "gate/relay_sender.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace parkora::gate {

// Shown to the operator beside the reason field: no column of the passage row holds it.
inline constexpr const char* kReasonNotStored = "Bu açıklama kaydedilmez";

// The panel the operator picked for a manual opening, as it was at the pick. A member passage
// logs these values even when the panel row has changed or gone since.
struct PanelChoice {
    std::string kapiAdi; // parking lot name; a panel counts as chosen when it is not empty
    int64_t makineNo = 0;
    std::string cihazAdi;
    std::string durumu;
    std::string seriNo;
    std::string ipAdres;
};

enum class ManualOutcome {
    Nothing,    // no panel chosen, or the gate has no panel row with an address
    Logged,     // a member passage was stored (see ManualResult::sira); the area is reset
    GateOpened, // the barrier was opened without a member; the choices stay
    Reset,      // member unknown or within the repeat window: the area was reset silently
};

struct ManualResult {
    ManualOutcome outcome = ManualOutcome::Nothing;
    int64_t sira = 0;         // of the stored row
    bool commandSent = false; // a relay command reached the panel
};

// The operation stopped: the panel could not be reached or the database failed. what() is the
// text of the error box, in Turkish, naming the panel and the reason; nothing was stored and
// the choices are as they were.
class ManualPassageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The manual passage area of the console without its widgets: the panel choice, the member
// choice, the direction and the reason, and the grant button's two ways of working.
class ManualPassage {
public:
    // `store`, `relay` and `clock` must outlive this object.
    ManualPassage(PassageStore& store, RelaySender& relay, const data::Clock& clock, int windowSeconds);

    // A double click on a panel row: the choice is emptied and takes the row's lot name,
    // number, name, operation, serial and address. ROLE1 "True" selects the entry, then ROLE2
    // "True" the exit; with neither the direction stays.
    void pickPanel(const Panel& row, const std::string& durumu);
    const PanelChoice& panel() const { return panel_; }
    bool panelChosen() const { return !panel_.kapiAdi.empty(); }

    // The member search returned `sira` (0 for none): the member choice is emptied, then takes
    // the card's name and number when a card with that SIRA exists. Returns whether it did.
    // Throws data::DbError.
    bool pickMember(int64_t sira);
    void clearMember();
    // The operator typed into the member field: the name changes, the number stays.
    void setMemberName(std::string name) { memberName_ = std::move(name); }
    const std::string& memberName() const { return memberName_; }
    int64_t memberNumber() const { return memberNumber_; }
    bool memberChosen() const { return !memberName_.empty(); }

    void setDirection(Direction d) { direction_ = d; }
    Direction direction() const { return direction_; }

    // Accepted and kept, never stored (kReasonNotStored).
    void setReason(std::string text) { reason_ = std::move(text); }
    const std::string& reason() const { return reason_; }

    // Empties the panel and member choices and selects the entry; the reason stays.
    void reset();

    void setRepeatWindow(int seconds) { window_ = seconds; }
    int repeatWindow() const { return window_; }
    // Called after a member passage was stored, with its SIRA (the console moves to it).
    void setOnStored(std::function<void(int64_t)> f) { onStored_ = std::move(f); }

    // "Kapıya Manuel Geçiş Yetkisi Ver": the member passage with a panel and a member chosen,
    // otherwise the gate-only opening. Throws ManualPassageError.
    ManualResult grant();

private:
    ManualResult memberPassage();
    ManualResult gateOnly();
    // Sends the relay command for the chosen direction to the panel row; throws
    // ManualPassageError naming the panel when it does not reach it.
    void open(const Panel& row, bool memberPassage);

    PassageStore& store_;
    RelaySender& relay_;
    const data::Clock& clock_;
    int window_;
    PanelChoice panel_;
    std::string memberName_;
    int64_t memberNumber_ = 0;
    Direction direction_ = Direction::Entry;
    std::string reason_;
    std::function<void(int64_t)> onStored_;
};

// The relay field of a manual opening: "10" for the entry, "01" for the exit, whatever the
// panel's relay settings.
std::string manualRelayField(Direction d);

} // namespace parkora::gate
