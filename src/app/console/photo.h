#pragma once

#include "data/value.h"

#include <QString>

#include <string>

namespace parkora::app {

// What the photo area does when the current passage row changes.
struct PhotoChoice {
    enum class Step {
        Leave, // the photo folder does not exist: the photo stays as it is
        Clear, // no CARINO, or no file of that name
        Show,  // `file` exists
    };
    Step step = Step::Leave;
    QString file;
};

// The photo of a passage row: the file named by CARINO without blanks and ".jpg" in `folder`
// (the photo folder for reading, with its trailing slash).
PhotoChoice choosePhoto(const std::string& folder, const data::Value& carino);

} // namespace parkora::app
