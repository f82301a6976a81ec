/*
 * Turns a photo folder and a CARINO into one of three instructions: leave the photo, clear it or
 * show a file.
 */
#include "app/console/photo.h"

#include "session/settings.h"

#include <QDir>
#include <QFileInfo>

namespace parkora::app {

PhotoChoice choosePhoto(const std::string& folder, const data::Value& carino) {
    const QString dir = QString::fromStdString(folder);
    // The folder is checked first, so a missing one leaves the photo even when CARINO is null.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        return {};
    }
    const auto name = session::photoFileNameOf(carino);
    if (!name) {
        return {PhotoChoice::Step::Clear, {}};
    }
    const QString file = QDir(dir).filePath(QString::fromStdString(*name));
    if (!QFileInfo(file).isFile()) {
        return {PhotoChoice::Step::Clear, {}};
    }
    return {PhotoChoice::Step::Show, file};
}

} // namespace parkora::app
