#pragma once

#include <QIcon>
#include <QPixmap>

namespace parkora::app {

// The console's pictures, drawn by the program itself so that it needs no picture files.
namespace icons {

QIcon entry();        // a passage in: green, arrow pointing right into a bar
QIcon exit();         // a passage out: blue, arrow pointing right out of a bar
QIcon refused();      // a refused passage: red no-entry sign
QIcon connected();    // a panel marked connected: green tick
QIcon notConnected(); // a panel not marked connected: red cross

// The small picture at the left of the title strip: a barrier with its boom down.
QPixmap barrier(int height);

} // namespace icons

} // namespace parkora::app
