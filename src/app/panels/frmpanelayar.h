#pragma once

#include "gate/relay_sender.h"
#include "ui/record_screen.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace parkora::app {

// Texts of the panel settings screen.
inline constexpr const char* kPanelFieldsMissing =
    "Lütfen Panel No, Serino, Portno alanlarını boş geçmeyiniz!";
inline constexpr const char* kPanelConnected = "Connect Bağlantı Kuruldu";
inline constexpr const char* kPanelNotConnected = "Disconnect Bağlantı Kurulamadı";

// The panel settings screen "Panel Bağlantı Ayarları": one PBAGLANTI row per panel, and a test
// that sends the panel the relay command a tag read would send.
//
// The screen owns one TCP connection for its test; it stays open after a test until the next
// test or until the screen closes. A test blocks the screen for at most `relayTimeoutMs` for the
// connect and as long again for the write.
class frmpanelayar : public ui::RecordScreen {
    Q_OBJECT

public:
    // Opens the parking lots and the panels and goes to the last panel; with no panel at all it
    // starts a new one.
    frmpanelayar(data::Connection& connection, cards::Prompt& prompt, int relayTimeoutMs,
                 QWidget* parent = nullptr);
    ~frmpanelayar() override;

    // Sends test commands through `sender` instead of the screen's own TCP connection; `sender`
    // must outlive the screen.
    void setRelaySender(gate::RelaySender& sender) { relay_ = &sender; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void newRecord();
    void save();
    void testConnection();
    void editParkingLots();
    void readParkingLots();
    bool requiredFieldsFilled();

    gate::TcpRelaySender tcp_;
    gate::RelaySender* relay_ = &tcp_;
    QLineEdit* serial_ = nullptr;
    QComboBox* parkingLot_ = nullptr;
    QLineEdit* testResult_ = nullptr;
    bool shown_ = false;
};

} // namespace parkora::app
