#pragma once

#include "cards/prompt.h"
#include "gate/manual_passage.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;

namespace parkora::cards {
class RecordSet;
}

namespace parkora::ui {
class RecordSetModel;
}

namespace parkora::app {

// The manual passage area of the console: the panel field with its drop-down panel list, the
// direction, the member field with "Arama", the reason and the grant button. The choices live in
// a gate::ManualPassage; the widgets show them.
class ManualArea : public QWidget {
    Q_OBJECT

public:
    // Opens the record search screen modally; returns the SIRA chosen, or 0.
    using MemberSearch = std::function<int64_t(QWidget* parent)>;

    explicit ManualArea(cards::Prompt& prompt, QWidget* parent = nullptr);
    ~ManualArea() override;

    // Works on `logic` and offers the rows of `panels` (through `model`) in the drop-down list;
    // all three must outlive the area or be detached with attach(nullptr, nullptr, nullptr).
    void attach(gate::ManualPassage* logic, cards::RecordSet* panels, ui::RecordSetModel* model);
    void setMemberSearch(MemberSearch search) { search_ = std::move(search); }

    // Shows the logic's choices in the widgets.
    void showChoices();

    // The operator's steps, as the widgets run them.
    void openPanelList();
    void pickPanel(int row);
    void searchMember();
    void grant();

    QTableView* panelList() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    cards::Prompt& prompt_;
    gate::ManualPassage* logic_ = nullptr;
    cards::RecordSet* panels_ = nullptr;
    MemberSearch search_;

    QLineEdit* panel_;
    QToolButton* drop_;
    QFrame* popup_;
    QTableView* list_;
    QRadioButton* entry_;
    QRadioButton* exit_;
    QLineEdit* member_;
    QPushButton* searchButton_;
    QLineEdit* reason_;
    QPushButton* grant_;
    bool showing_ = false; // showChoices() is writing into the widgets
};

} // namespace parkora::app
