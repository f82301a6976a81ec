#pragma once

#include "cards/prompt.h"
#include "cards/record_set.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QLineEdit;
class QRadioButton;
class QTableView;

namespace parkora::data {
class Connection;
}

namespace parkora::ui {
class RecordSetModel;
}

namespace parkora::cards {

// The card kinds as KART.ISLEM holds them.
inline constexpr const char* kMemberKind = "Üye Kayıt";
inline constexpr const char* kVisitorKind = "Ziyaretçi Kayıt";

// A pick screen over the cards: the operator types part of an identity number, first name or
// surname, and double-clicks the card wanted. The caller shows the screen modally and reads
// result() when it has closed.
//
// The record search screen (frmkartarama) offers all cards, narrowed by its "Durum" choice; the
// member and visitor search screens (frmkartarama2, frmkartarama3) offer one kind only.
class frmkartarama : public QDialog {
    Q_OBJECT

public:
    enum class Mode { AllCards, Members, Visitors };

    frmkartarama(data::Connection& connection, Prompt& prompt, Mode mode = Mode::AllCards,
                 QWidget* parent = nullptr);
    ~frmkartarama() override;

    Mode mode() const { return mode_; }
    // The SIRA of the card double-clicked; 0 when the screen closed without a choice. (Hides
    // QDialog::result(), the dialog's own result code, which the callers have no use for.)
    int64_t result() const { return result_; }

    RecordSet& cards() { return *set_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The kind condition of the screen or of the chosen "Durum"; the search text too when
    // `withText`.
    void reload(bool withText);
    // ISLEM of the cards offered; null for all of them.
    const char* kind() const;
    void choose(int row);

    Mode mode_;
    Prompt& prompt_;
    std::unique_ptr<RecordSet> set_;
    std::unique_ptr<ui::RecordSetModel> model_;
    QLineEdit* search_ = nullptr;
    QRadioButton* all_ = nullptr;
    QRadioButton* members_ = nullptr;
    QRadioButton* visitors_ = nullptr;
    QTableView* grid_ = nullptr;
    int64_t result_ = 0;
    bool shown_ = false;
};

// The member search screen.
class frmkartarama2 : public frmkartarama {
public:
    frmkartarama2(data::Connection& connection, Prompt& prompt, QWidget* parent = nullptr)
        : frmkartarama(connection, prompt, Mode::Members, parent) {}
};

// The visitor search screen.
class frmkartarama3 : public frmkartarama {
public:
    frmkartarama3(data::Connection& connection, Prompt& prompt, QWidget* parent = nullptr)
        : frmkartarama(connection, prompt, Mode::Visitors, parent) {}
};

} // namespace parkora::cards
