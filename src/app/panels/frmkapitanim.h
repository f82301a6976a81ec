#pragma once

#include "ui/record_screen.h"

class QLineEdit;

namespace parkora::app {

// The parking lot screen "Otopark Tanım": the KAPITANIM rows whose names the panels refer to.
class frmkapitanim : public ui::RecordScreen {
    Q_OBJECT

public:
    // Opens the lots and goes to the last one; with no lot at all it starts a new one.
    frmkapitanim(data::Connection& connection, cards::Prompt& prompt, QWidget* parent = nullptr);
    ~frmkapitanim() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void newRecord();
    void save();

    QLineEdit* name_ = nullptr;
    bool shown_ = false;
};

} // namespace parkora::app
