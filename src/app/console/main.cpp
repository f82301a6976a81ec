// The gate program: the console and every screen it opens.
#include "app/console/first_start.h"
#include "app/console/frmmain.h"
#include "data/clock.h"
#include "session/data_module.h"
#include "session/settings.h"
#include "ui/widget_prompt.h"

#include <QApplication>
#include <QScreen>
#include <QStringList>

#include <filesystem>
#include <memory>

using namespace parkora;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(app::frmmain::kCaption));
    ui::WidgetPrompt prompt;

    // "--settings FILE" names another settings file than the workstation's default one.
    std::filesystem::path file = session::Settings::defaultFile();
    const QStringList args = QApplication::arguments();
    if (const auto i = args.indexOf(QStringLiteral("--settings")); i > 0 && i + 1 < args.size()) {
        file = args[i + 1].toStdString();
    }

    std::unique_ptr<session::Settings> settings;
    std::unique_ptr<session::DataModule> dm;
    try {
        settings = std::make_unique<session::Settings>(file);
        app::createDatabaseOnFirstStart(*settings);
        dm = std::make_unique<session::DataModule>(*settings);
    } catch (const std::exception& e) {
        // The server's text, then the program ends.
        prompt.error(e.what());
        return 1;
    }

    data::SystemClock clock;
    app::frmmain console(*dm, *settings, prompt, clock);
    prompt.setParent(&console);
    // The whole screen also where no window manager maximises windows.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        console.setGeometry(screen->availableGeometry());
    }
    console.showMaximized();
    return QApplication::exec();
}
