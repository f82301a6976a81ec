#pragma once

#include "cards/prompt.h"
#include "data/clock.h"
#include "gate/relay_sender.h"
#include "session/data_module.h"

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QMenuBar;
class QTableView;

namespace parkora::session {
class Settings;
}

namespace parkora::app {

class ManualArea;

// The console: the program's main window. It runs the login and the start-up steps when it is
// first shown, hosts the panel listener whose reads the passage decision logs, shows the
// passage log live (the newest passage with photo and details on top, the log below, the
// panels at the right, the manual passage area beside them) and opens every other screen from
// its menu. Closing it releases the listener's port; the program ends with it.
class frmmain : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Tavlink OGS ve HGS Otopark Geçiş Programı";
    static constexpr const char* kBanner = "TAVLINK HGS VE OGS OTOPARK GEÇİŞ PROGRAMI - ";
    static constexpr const char* kPassageEvent = "KAYIT_DEGISTI";

    // The login when the console is first shown; true when the login state is Ok.
    using LoginStep = std::function<bool(QWidget* parent)>;
    // The record search screen of the manual area; returns the SIRA chosen, or 0.
    using MemberSearch = std::function<int64_t(QWidget* parent)>;

    // `dm`, `settings`, `prompt` and `clock` must outlive the console.
    frmmain(session::DataModule& dm, session::Settings& settings, cards::Prompt& prompt,
            const data::Clock& clock, QWidget* parent = nullptr);
    ~frmmain() override;

    // In place of the login screen and the record search screen (tests).
    void setLoginStep(LoginStep step) { login_ = std::move(step); }
    void setMemberSearch(MemberSearch search);

    // The start-up steps; run once, by the first show (or by a direct call before it).
    void startUp();
    bool startedUp() const { return startedUp_; }

    // Refresh points: the passage log (re-read, at its newest row), the panel table, the
    // institution row (repeat window and name).
    void refreshLog();
    void refreshPanels();
    void reloadInstitution();

    // The UDP port the listener is bound to; 0 without a listener.
    quint16 listenerPort() const;
    ManualArea* manualArea() const { return manual_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Live; // what works on the connection of the logged-in session

    void buildMenu(QMenuBar* bar);
    void openSession();
    void startListener();
    void showCurrentRow();
    void showPhoto();
    void logRowActivated(int row);
    void selectCurrentLogRow();
    void onPassageEvent();
    void shareLogColumns();
    void readOperatorRow();
    // Opens a modal screen made by `make`, destroys it when it closes, then runs `after`.
    void openScreen(const std::function<std::unique_ptr<QWidget>()>& make,
                    const std::function<void()>& after);

    session::DataModule& dm_;
    session::Settings& settings_;
    cards::Prompt& prompt_;
    const data::Clock& clock_;
    gate::TcpRelaySender relay_;
    LoginStep login_;
    MemberSearch search_;
    std::unique_ptr<Live> live_;
    std::vector<std::pair<std::string, data::Value>> operatorRow_;
    std::atomic<bool> eventPending_{false};
    bool shown_ = false;
    bool begun_ = false;
    bool startedUp_ = false;
    bool movingLog_ = false; // the console itself moves the grid's current row

    QLabel* unvani_ = nullptr;
    QLabel* photo_ = nullptr;
    QLabel* adSoyad_ = nullptr;
    QLabel* firma_ = nullptr;
    QLabel* blok_ = nullptr;
    QLabel* daire_ = nullptr;
    QLabel* plaka_ = nullptr;
    QLabel* tarih_ = nullptr;
    QLabel* saat_ = nullptr;
    QLabel* verdict_ = nullptr;
    ManualArea* manual_ = nullptr;
    QTableView* panels_ = nullptr;
    QTableView* log_ = nullptr;
};

} // namespace parkora::app
