/*
 * Builds the console window, has the operator log in, then ties the record sets, the passage
 * decision and the UDP listener to the session's connection. A panel datagram goes from the
 * listener to the decision; a stored passage comes back as a re-read of the log, directly and
 * through a database event. The log's current row drives the detail labels and the photo. What
 * depends on the connection sits in live_, which is null before the login, so the refresh methods
 * check it first. At the end the listener and the event go before the rest.
 */
#include "app/console/frmmain.h"

#include "app/console/console_grids.h"
#include "app/console/icons.h"
#include "app/console/manual_area.h"
#include "app/console/photo.h"
#include "app/panels/frmkapitanim.h"
#include "app/panels/frmpanelayar.h"
#include "cards/record_set.h"
#include "cards/screens/frmkartarama.h"
#include "gate/listener.h"
#include "gate/manual_passage.h"
#include "gate/passage.h"
#include "session/screens/login_dialog.h"
#include "session/settings.h"
#include "ui/record_set_model.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace parkora::app {

namespace {

// A typical widest value of each log grid column, in the grid's column order: the columns share
// the width in proportion to these, so that the usual values fit where the width allows.
constexpr const char* kLogColumnSamples[] = {"99999",
                                             "AKTİF",
                                             "Manuel Geçiş",
                                             "Ziyaretçi Kayıt",
                                             "9999",
                                             "12345678901",
                                             "Mehmet Yılmaz",
                                             "Örnek Yazılım",
                                             "A Blok",
                                             "Daire",
                                             "Ayşe Kaya",
                                             "0012345",
                                             "Ana Giriş Paneli",
                                             "Ana Otopark",
                                             "Giriş",
                                             "20.12.2026",
                                             "12:00:00",
                                             "12:00:00",
                                             "Çıkış Onaylandı Teşekkürler"};
constexpr int kIconColumns[] = {14, 18}; // "İşlem Tipi" and "Açıklama" carry an icon

QLabel* detailLabel(const char* objectName, const QColor& colour, int pointSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(objectName));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont f = label->font();
    f.setPointSize(pointSize);
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    // Ignored makes the layout disregard the text's width, so a long name wraps inside its share
    // of the band instead of pushing the photo or the panel list aside.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

void readOnlyGrid(QTableView* grid) {
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSortingEnabled(false);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setHighlightSections(false);
    // The user cannot scroll sideways, so the columns have to fit the viewport; the stretched name
    // column of the panel list and shareLogColumns see to that.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

} // namespace

// Everything that works on the connection of the logged-in session. Built after the login,
// which may have put the shared database in place of the local one.
struct frmmain::Live {
    // manual takes the store that decision hands out, so decision has to be declared before it:
    // members are initialised in the order of their declaration, whatever the order written here.
    Live(data::Connection& db, cards::Prompt& prompt, gate::RelaySender& relay, const data::Clock& clock)
        : log(db, prompt, logDefinition()), panels(db, prompt, panelDefinition()), decision(db, relay, 0),
          manual(decision.store(), relay, clock, 0) {}

    cards::RecordSet log;    // IBISLEM
    cards::RecordSet panels; // IBPBAGLANTI
    std::unique_ptr<ui::RecordSetModel> logModel, panelModel;
    gate::PassageDecision decision;
    gate::ManualPassage manual;
    // Destroyed first: no read and no event arrives once the rest goes.
    std::unique_ptr<gate::UdpListener> listener;
    std::unique_ptr<data::EventRegistration> event;
};

// Builds the window without touching the connection, which the login may still replace: the two
// default steps use dm_ only when they run. The grids have no model and the detail labels no text
// until openSession fills them.
frmmain::frmmain(session::DataModule& dm, session::Settings& settings, cards::Prompt& prompt,
                 const data::Clock& clock, QWidget* parent)
    : QMainWindow(parent), dm_(dm), settings_(settings), prompt_(prompt), clock_(clock),
      relay_(settings.relayTimeoutMs()) {
    setWindowTitle(QString::fromUtf8(kCaption));
    login_ = [this](QWidget* p) { return session::runLogin(dm_, settings_, prompt_, p); };
    search_ = [this](QWidget* p) -> int64_t {
        // Starts at 0, the value for no choice, so an error in the search screen is reported and
        // then counts as nothing chosen.
        int64_t sira = 0;
        cards::reportErrors(prompt_, [&] {
            cards::frmkartarama screen(dm_.db(), prompt_, cards::frmkartarama::Mode::AllCards, p);
            screen.exec();
            sira = screen.result();
        });
        return sira;
    };

    // Title strip and menu bar, above everything else.
    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    auto* strip = new QFrame(top);
    strip->setObjectName(QStringLiteral("titleStrip"));
    strip->setAutoFillBackground(true);
    QPalette black = strip->palette();
    black.setColor(QPalette::Window, Qt::black);
    strip->setPalette(black);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(8, 4, 8, 4);
    stripLayout->setSpacing(10);
    auto* image = new QLabel(strip);
    image->setObjectName(QStringLiteral("titleImage"));
    image->setPixmap(icons::barrier(26));
    stripLayout->addWidget(image);
    auto* banner = new QLabel(QString::fromUtf8(kBanner), strip);
    banner->setObjectName(QStringLiteral("banner"));
    unvani_ = new QLabel(strip);
    unvani_->setObjectName(QStringLiteral("unvani"));
    for (auto [label, colour] :
         {std::pair{banner, QColor(0, 255, 255)}, std::pair{unvani_, QColor(255, 255, 0)}}) {
        QFont f = label->font();
        f.setPointSize(15);
        f.setBold(true);
        label->setFont(f);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
    stripLayout->addWidget(banner);
    stripLayout->addWidget(unvani_, 1);
    topLayout->addWidget(strip);
    auto* bar = new QMenuBar(top);
    bar->setObjectName(QStringLiteral("Ana Menü"));
    bar->setAccessibleName(QStringLiteral("Ana Menü"));
    buildMenu(bar);
    topLayout->addWidget(bar);
    setMenuWidget(top);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    // Top band: photo, details, manual passage area, panel list (1 : 2 : 1 : 1).
    auto* band = new QWidget(central);
    band->setObjectName(QStringLiteral("topBand"));
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(6);

    photo_ = new QLabel(band);
    photo_->setObjectName(QStringLiteral("photo"));
    photo_->setFrameShape(QFrame::StyledPanel);
    photo_->setScaledContents(true);
    // With Ignored in both directions the size of a loaded picture cannot resize the band;
    // setScaledContents stretches the picture to the space the layout gives, without keeping its
    // proportions.
    photo_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    photo_->setAutoFillBackground(true);
    QPalette white = photo_->palette();
    white.setColor(QPalette::Window, Qt::white);
    photo_->setPalette(white);

    auto* details = new QFrame(band);
    details->setObjectName(QStringLiteral("details"));
    details->setFrameShape(QFrame::StyledPanel);
    details->setAutoFillBackground(true);
    details->setPalette(white);
    details->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(6, 6, 6, 6);
    detailsLayout->setSpacing(2);
    adSoyad_ = detailLabel("adSoyad", QColor(18, 18, 18), 20, details);
    firma_ = detailLabel("firmaAdi", QColor(0, 0, 255), 15, details);
    blok_ = detailLabel("blokAdi", QColor(0, 140, 0), 14, details);
    daire_ = detailLabel("daireNo", QColor(0, 140, 0), 14, details);
    plaka_ = detailLabel("plakaNo", QColor(0, 140, 0), 14, details);
    tarih_ = detailLabel("tarih", QColor(0, 128, 192), 14, details);
    saat_ = detailLabel("saat", QColor(0, 128, 192), 14, details);
    verdict_ = detailLabel("aciklama", QColor(255, 0, 0), 28, details);
    verdict_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    detailsLayout->addWidget(adSoyad_);
    detailsLayout->addWidget(firma_);
    auto* row3 = new QHBoxLayout;
    for (QLabel* l : {blok_, daire_, plaka_}) {
        row3->addWidget(l, 1);
    }
    detailsLayout->addLayout(row3);
    auto* row4 = new QHBoxLayout;
    row4->addWidget(tarih_, 1);
    row4->addWidget(saat_, 1);
    detailsLayout->addLayout(row4);
    detailsLayout->addWidget(verdict_, 1);

    manual_ = new ManualArea(prompt_, band);
    manual_->setObjectName(QStringLiteral("manualArea"));
    manual_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The lambda looks up search_ at the moment of the search, so setMemberSearch still takes
    // effect after this line; an empty function counts as nothing chosen.
    manual_->setMemberSearch([this](QWidget* p) { return search_ ? search_(p) : int64_t{0}; });

    panels_ = new QTableView(band);
    panels_->setObjectName(QStringLiteral("panelList"));
    readOnlyGrid(panels_);
    panels_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The name takes what the operation, the address and the state leave.
    panels_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    panels_->horizontalHeader()->setStretchLastSection(false);
    panels_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    bandLayout->addWidget(photo_, 1);
    bandLayout->addWidget(details, 2);
    bandLayout->addWidget(manual_, 1);
    bandLayout->addWidget(panels_, 1);
    band->setMinimumHeight(manual_->sizeHint().height() + 20);
    layout->addWidget(band, 2);

    log_ = new QTableView(central);
    log_->setObjectName(QStringLiteral("logGrid"));
    readOnlyGrid(log_);
    log_->setSelectionMode(QAbstractItemView::SingleSelection);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed keeps the user from dragging the columns, whose widths shareLogColumns sets; the last
    // one takes the remaining pixels.
    log_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    log_->horizontalHeader()->setStretchLastSection(true);
    // The width to share out is the viewport's, so its resize events are watched and not those of
    // the window; see eventFilter.
    log_->viewport()->installEventFilter(this);
    layout->addWidget(log_, 3);
    setCentralWidget(central);
}

frmmain::~frmmain() {
    if (live_) {
        // No read message and no event may arrive while the rest is taken down.
        live_->listener.reset();
        live_->event.reset();
    }
    // The widgets are children of the window and outlive this body, so the views and the manual
    // area have to let go of the models and record sets before live_ is deleted; otherwise they
    // would point at freed objects.
    log_->setModel(nullptr);
    panels_->setModel(nullptr);
    manual_->attach(nullptr, nullptr, nullptr);
    live_.reset();
}

void frmmain::setMemberSearch(MemberSearch search) {
    search_ = std::move(search);
}

void frmmain::buildMenu(QMenuBar* bar) {
    using Make = std::function<std::unique_ptr<QWidget>()>;
    // An entry whose screen is not part of the program yet is shown disabled.
    auto entry = [this](QWidget* menu, const char* text, Make make, std::function<void()> after) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setEnabled(static_cast<bool>(make));
        connect(action, &QAction::triggered, this, [this, make, after] { openScreen(make, after); });
        return action;
    };
    // A report entry sets the report variant before it opens its screen.
    auto report = [this](QMenu* menu, const char* text, int variant) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(variant);
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, variant] { dm_.session.raporturu = variant; });
    };
    const Make panelScreen = [this] {
        return std::make_unique<frmpanelayar>(dm_.db(), prompt_, settings_.relayTimeoutMs(), this);
    };
    const Make parkingLotScreen = [this] { return std::make_unique<frmkapitanim>(dm_.db(), prompt_, this); };

    entry(bar, "Üye Kayıt Giriş İşlemi", nullptr, nullptr);
    entry(bar, "Ziyaretçi Kayıt Giriş İşlemi", nullptr, nullptr);
    entry(bar, "Etiket Tanım İşlemi", nullptr, nullptr);
    entry(bar, "Panel Bağlantı Tanım", panelScreen, [this] { refreshPanels(); });

    QMenu* reports = bar->addMenu(QString::fromUtf8("Raporlar {Dökümler}"));
    QMenu* members = reports->addMenu(QString::fromUtf8("Üye Kayıt Listeleri"));
    report(members, "Üye Detay Listesi", 1);
    report(members, "Üye Telefon Listesi", 2);
    report(members, "Üye Adres Listesi", 3);
    report(members, "Üye Plaka Listesi", 4);
    report(members, "Firma Adına Göre Üye Listesi", 5);
    report(members, "Blok Adına Göre Üye Listesi", 6);
    QMenu* visitors = reports->addMenu(QString::fromUtf8("Ziyaretçi Kayıt Listeleri"));
    report(visitors, "Ziyaretçi Detay Listesi", 1);
    report(visitors, "Ziyaret Edilen Üyelerin Listesi", 2);
    const struct {
        const char* menu;
        const char* period;
    } periods[] = {{"Günlük Geçiş Listeleri", "Günlük"},
                   {"Haftalık Geçiş Listeleri", "Haftalık"},
                   {"Aylık Geçiş Listeleri", "Aylık"}};
    // The caption joins period and suffix, as in "Günlük" + " Üye Geçiş Listesi". Variants count
    // from 1 again for the visitor lists, so the number alone does not tell a member report from a
    // visitor report.
    for (const auto& p : periods) {
        QMenu* menu = reports->addMenu(QString::fromUtf8(p.menu));
        const std::string period = p.period;
        for (const auto& [suffix, variant] : std::initializer_list<std::pair<const char*, int>>{
                 {" Üye Geçiş Listesi", 1},
                 {" Üye Geçiş Listesi (Firma Adına Göre)", 2},
                 {" Üye Geçiş Listesi (Blok Adına Göre)", 3},
                 {" Ziyaretçi Geçiş Listesi", 1},
                 {" Ziyaretçi Geçiş Listesi (Ziyaret Edilen Üye Bazında)", 2}}) {
            report(menu, (period + suffix).c_str(), variant);
        }
    }

    QMenu* general = bar->addMenu(QString::fromUtf8(" Genel Tanımlar   "));
    entry(general, "Kurum Firma Tanım", nullptr, [this] { reloadInstitution(); });
    entry(general, "Otopark Tanım", parkingLotScreen, nullptr);
    entry(general, "Tipi Tanım", nullptr, nullptr);
    entry(general, "Grup Tanım", nullptr, nullptr);
    entry(general, "Departman Tanım", nullptr, nullptr);
    entry(general, "Blok Tanım", nullptr, nullptr);
    // Unlike the bar's entry, this one leaves the panel table as it is.
    entry(general, "Panel Bağlantı Tanım", panelScreen, nullptr);
    entry(general, "Sql Ekranı", nullptr, [this] { refreshLog(); });

    QAction* quit = bar->addAction(QString::fromUtf8("   Kapat     "));
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void frmmain::openScreen(const std::function<std::unique_ptr<QWidget>()>& make,
                         const std::function<void()>& after) {
    if (!make) {
        return;
    }
    std::unique_ptr<QWidget> screen;
    if (!cards::reportErrors(prompt_, [&] { screen = make(); })) {
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(screen.get())) {
        dialog->exec();
    }
    // Destroyed before the after step, so a refresh that follows reads the tables with the screen
    // and its record sets gone.
    screen.reset();
    if (after) {
        after();
    }
}

void frmmain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window gets further show events when it is hidden and shown again; shown_ lets only the
    // first one queue the start-up.
    if (!shown_) {
        shown_ = true;
        // After the window is on screen, so that the login opens over it.
        QMetaObject::invokeMethod(
            this, [this] { startUp(); }, Qt::QueuedConnection);
    }
}

void frmmain::startUp() {
    // begun_ is set before the login opens, because its dialog runs an event loop in which the
    // call queued by showEvent can arrive after a direct call; that second call returns here.
    if (begun_) {
        return;
    }
    begun_ = true;
    bool accepted = false;
    try {
        accepted = login_ && login_(this);
    } catch (const std::exception& e) {
        prompt_.error(e.what());
    }
    // What the login left uncommitted goes; the data sets are opened anew below.
    try {
        dm_.db().rollback();
    } catch (const std::exception& e) {
        prompt_.error(e.what());
    }
    if (!accepted) {
        close();
        return;
    }
    cards::reportErrors(prompt_, [&] { openSession(); });
    // Set whether or not openSession succeeded: the flag says that start-up ran through after an
    // accepted login, not that the data sets are open.
    startedUp_ = true;
}

void frmmain::readOperatorRow() {
    operatorRow_.clear();
    data::Statement q(dm_.db(), "SELECT * FROM PERSONEL WHERE KULLANICI = :KULLANICI");
    q.set("KULLANICI", dm_.session.loginName);
    q.execute();
    if (q.fetch()) {
        for (int i = 0; i < q.columnCount(); ++i) {
            operatorRow_.emplace_back(q.columnName(i), q.value(i));
        }
    }
    q.close();
}

// Wires the session in dependent order: Live on the new connection, the callbacks, the record
// sets, the models over them, the views, and then the listener, so that a read from a panel finds
// the log and the grid ready. An exception leaves the later steps undone; live_ then exists with
// some members still null, which selectCurrentLogRow allows for.
void frmmain::openSession() {
    data::Connection& db = dm_.db();
    readOperatorRow();
    live_ = std::make_unique<Live>(db, prompt_, relay_, clock_);
    // A passage stored by this console shows at once, without waiting for the database event,
    // which leads to a re-read of its own.
    live_->decision.setOnStored([this](int64_t) { refreshLog(); });
    live_->manual.setOnStored([this](int64_t) { refreshLog(); });

    // Every workstation follows the passages of all of them: each new ISLEM row posts the event.
    live_->event.reset();
    live_->event = db.registerEvent(kPassageEvent, [this] {
        // On the client library's thread: the log is re-read on the console's own.
        if (!eventPending_.exchange(true)) {
            QMetaObject::invokeMethod(
                this, [this] { onPassageEvent(); }, Qt::QueuedConnection);
        }
    });

    live_->panels.open();
    live_->log.open();
    live_->panelModel = std::make_unique<ui::RecordSetModel>(live_->panels, panelColumns());
    live_->panelModel->setDecorator(panelCell);
    live_->logModel = std::make_unique<ui::RecordSetModel>(live_->log, logColumns());
    live_->logModel->setDecorator(logCell);
    panels_->setModel(live_->panelModel.get());
    // Section 0 exists only once the model is set, so its stretch mode cannot be given in the
    // constructor.
    panels_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    log_->setModel(live_->logModel.get());
    ui::followWindow(log_, live_->logModel.get());
    shareLogColumns();
    // setModel gives the view a new selection model, so this connection has to come after it.
    // movingLog_ filters out the moves made by selectCurrentLogRow and lets those of the user
    // through.
    connect(log_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!movingLog_ && current.isValid()) {
                    logRowActivated(current.row());
                }
            });
    manual_->attach(&live_->manual, &live_->panels, live_->panelModel.get());
    selectCurrentLogRow();
    showCurrentRow();

    startListener();
    reloadInstitution();
}

void frmmain::startListener() {
    live_->listener = std::make_unique<gate::UdpListener>([this](std::string_view datagram) {
        if (live_) {
            live_->decision.onUDPRead(datagram);
        }
    });
    std::string error;
    const auto started = gate::startListener(dm_.db(), *live_->listener,
                                             static_cast<quint16>(settings_.listenerPort()), &error);
    // Running keeps the listener, Failed drops it with a message, and any other result drops it
    // without one. After this method the pointer is set only while the listener runs, which
    // listenerPort relies on.
    if (started != gate::ListenerStart::Running) {
        live_->listener.reset();
    }
    if (started == gate::ListenerStart::Failed) {
        prompt_.error(gate::kListenerFailed);
    } else if (started == gate::ListenerStart::Running) {
        // The rows now say "Bağlandı".
        refreshPanels();
    }
}

quint16 frmmain::listenerPort() const {
    return live_ && live_->listener ? live_->listener->port() : 0;
}

void frmmain::refreshLog() {
    if (!live_) {
        return;
    }
    try {
        live_->log.refresh();
    } catch (const std::exception&) {
        // The log stays as it was; the next passage reads it again.
        return;
    }
    // After the re-read the record set may stand at another row. The grid selection is moved
    // without triggering logRowActivated, so the details have to be filled by a call of their own.
    selectCurrentLogRow();
    showCurrentRow();
}

void frmmain::refreshPanels() {
    if (!live_) {
        return;
    }
    cards::reportErrors(prompt_, [&] { live_->panels.refresh(); });
}

void frmmain::reloadInstitution() {
    if (!live_) {
        return;
    }
    cards::reportErrors(prompt_, [&] {
        // Both passage paths must use the same repeat window, so it is read once and given to
        // both. If this read fails, the old window and name stay; if only the institution row
        // fails, the new window already holds. A missing row blanks the name.
        const int window = gate::readRepeatWindow(dm_.db());
        live_->decision.setRepeatWindow(window);
        live_->manual.setRepeatWindow(window);
        const auto row = dm_.institutionSettings();
        unvani_->setText(row ? QString::fromStdString(row->unvani) : QString());
    });
}

void frmmain::onPassageEvent() {
    // Cleared before the read, not after: an event that comes in while the log is being read then
    // queues another call. Cleared afterwards, the row behind that event could stay unseen until
    // the next passage.
    eventPending_ = false;
    refreshLog();
}

void frmmain::logRowActivated(int row) {
    // Row numbers count within the loaded window of the record set, so the limit is rowsInWindow;
    // a row outside it is ignored.
    if (!live_ || row < 0 || row >= live_->log.rowsInWindow()) {
        return;
    }
    live_->log.moveTo(row);
    showCurrentRow();
}

void frmmain::selectCurrentLogRow() {
    // While the flag is up, currentRowChanged is ignored; otherwise moving the selection here
    // would call logRowActivated and move the record set again.
    movingLog_ = true;
    const int row = live_ ? live_->log.currentIndex() : -1;
    if (row >= 0 && live_->logModel) {
        const QModelIndex index = live_->logModel->index(row, 0);
        log_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        log_->scrollTo(index);
    } else if (log_->selectionModel()) {
        // Reached with an empty log, whose old selection is cleared, or after a start-up that
        // failed halfway, when the view has no model and so no selection model.
        log_->selectionModel()->clear();
    }
    movingLog_ = false;
}

void frmmain::showCurrentRow() {
    const bool empty = !live_ || live_->log.empty();
    auto show = [&](QLabel* label, const char* column) {
        label->setText(empty ? QString() : ui::displayText(live_->log.value(column)));
    };
    show(adSoyad_, "ADSOYAD");
    show(firma_, "FIRMADI");
    show(blok_, "BLOKADI");
    show(daire_, "DAIRENO");
    show(plaka_, "PLAKANO");
    show(tarih_, "TARIH");
    show(saat_, "SAAT");
    show(verdict_, "ACIKLAMA");
    if (!empty) {
        // showPhoto reads the current record without checking that there is one, so it may run
        // only on a log that has rows.
        showPhoto();
    }
}

void frmmain::showPhoto() {
    if (data::isNull(live_->log.value("SIRA"))) {
        return;
    }
    const PhotoChoice choice = choosePhoto(settings_.photoReadFolder(), live_->log.value("CARINO"));
    // Leave keeps the picture already shown and Clear empties the label. Show loads the chosen
    // file; QPixmap does not throw on a missing or damaged file but stays null, and the label is
    // then emptied so that the previous row's picture does not remain.
    switch (choice.step) {
    case PhotoChoice::Step::Leave:
        return;
    case PhotoChoice::Step::Clear:
        photo_->clear();
        return;
    case PhotoChoice::Step::Show: {
        const QPixmap picture(choice.file);
        if (picture.isNull()) {
            photo_->clear();
        } else {
            photo_->setPixmap(picture);
        }
        return;
    }
    }
}

// Gives each log column a share of the viewport width in proportion to its need, which is the
// wider of sample value and caption plus 8 pixels. With needs adding up to 2000 in a viewport of
// 1500, a column needing 80 gets 1500 * 80 / 2000 = 60 pixels; in a viewport of 3000 it gets 120.
// The columns thus shrink and grow together.
void frmmain::shareLogColumns() {
    QHeaderView* header = log_->horizontalHeader();
    const int columns = header->count();
    const int width = log_->viewport()->width();
    // Samples belong to columns by position, so a grid with another column count, such as one
    // without a model, is left alone, and so is a viewport without width.
    if (columns != static_cast<int>(std::size(kLogColumnSamples)) || width <= 0) {
        return;
    }
    const QFontMetrics cells(log_->font());
    const QFontMetrics captions(header->font());
    std::vector<int> need(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        int w = cells.horizontalAdvance(QString::fromUtf8(kLogColumnSamples[i]));
        if (std::find(std::begin(kIconColumns), std::end(kIconColumns), i) != std::end(kIconColumns)) {
            w += log_->iconSize().width() + 6;
        }
        const int caption =
            captions.horizontalAdvance(header->model()->headerData(i, Qt::Horizontal).toString());
        need[static_cast<std::size_t>(i)] = std::max(w, caption) + 8;
    }
    const int total = std::accumulate(need.begin(), need.end(), 0);
    // The last section stretches over what rounding leaves.
    for (int i = 0; i < columns - 1; ++i) {
        // The product is formed in 64 bits before the division, so it cannot overflow an int.
        // total is at least 8 per column and thus not zero. The division rounds down, so a share
        // of 60.7 becomes 60.
        header->resizeSection(
            i, static_cast<int>(static_cast<int64_t>(width) * need[static_cast<std::size_t>(i)] / total));
    }
}

bool frmmain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == log_->viewport() && event->type() == QEvent::Resize) {
        // The viewport already has its new size when this event arrives, so shareLogColumns reads
        // the new width. The event is passed on below, as the grid must lay itself out too.
        shareLogColumns();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmmain::closeEvent(QCloseEvent* event) {
    // live_ itself stays until the destructor, so a refresh already queued by the event still
    // finds its record sets after the close.
    if (live_) {
        live_->listener.reset(); // the port is free again
        live_->event.reset();
    }
    QMainWindow::closeEvent(event);
}

} // namespace parkora::app
