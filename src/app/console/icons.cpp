/*
 * Draws the console's icons in code, so that no image files are needed. Each icon function gives
 * drawn a routine that paints a coloured disc first and a white sign over it; barrier paints the
 * title picture at a height the caller chooses. The icons sit in function-local statics: painted
 * at the first call, which needs an existing QGuiApplication, and handed out as copies after that.
 */
#include "app/console/icons.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace parkora::app::icons {

namespace {

constexpr int kSize = 32;

QIcon drawn(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The painter has to let go of the pixmap before the icon takes it over.
    p.end();
    return QIcon(pixmap);
}

void disc(QPainter& p, const QColor& fill) {
    p.setPen(QPen(fill.darker(140), 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2, 2, kSize - 4, kSize - 4));
}

// An arrow pointing right, its shaft from x0 to the head's tip at x1.
void arrow(QPainter& p, qreal x0, qreal x1) {
    // arrow(p, 6, 22) gives a shaft from x 6 to 14 between y 13 and 19, then a head from y 8 to 24
    // with its tip at (22, 16).
    QPainterPath path;
    const qreal mid = kSize / 2.0;
    path.moveTo(x0, mid - 3);
    path.lineTo(x1 - 8, mid - 3);
    path.lineTo(x1 - 8, mid - 8);
    path.lineTo(x1, mid);
    path.lineTo(x1 - 8, mid + 8);
    path.lineTo(x1 - 8, mid + 3);
    path.lineTo(x0, mid + 3);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(path);
}

} // namespace

QIcon entry() {
    static const QIcon icon = drawn([](QPainter& p) {
        disc(p, QColor(0, 150, 60));
        arrow(p, 6, 22);
        p.fillRect(QRectF(23, 8, 3, 16), Qt::white); // the bar it goes into
    });
    return icon;
}

QIcon exit() {
    static const QIcon icon = drawn([](QPainter& p) {
        disc(p, QColor(0, 100, 200));
        p.fillRect(QRectF(6, 8, 3, 16), Qt::white); // the bar it leaves
        arrow(p, 11, 27);
    });
    return icon;
}

QIcon refused() {
    static const QIcon icon = drawn([](QPainter& p) {
        disc(p, QColor(210, 0, 0));
        p.fillRect(QRectF(7, 13, kSize - 14, 6), Qt::white);
    });
    return icon;
}

QIcon connected() {
    static const QIcon icon = drawn([](QPainter& p) {
        disc(p, QColor(0, 160, 0));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(14, 21), QPointF(23, 11)}));
    });
    return icon;
}

QIcon notConnected() {
    static const QIcon icon = drawn([](QPainter& p) {
        disc(p, QColor(150, 0, 0));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(22, 22));
        p.drawLine(QPointF(22, 10), QPointF(10, 22));
    });
    return icon;
}

QPixmap barrier(int height) {
    const int h = height > 8 ? height : 8;
    const int w = h * 2;
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a grid 16 units high and 32 wide: a height of 26 makes the unit
    // 1.625 pixels.
    const qreal u = h / 16.0;
    // The post with its lamp.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(2 * u, 4 * u, 4 * u, 12 * u));
    p.setBrush(QColor(255, 200, 0));
    p.drawEllipse(QRectF(2.5 * u, 0.5 * u, 3 * u, 3 * u));
    // The boom: red and white stripes.
    const QRectF boom(6 * u, 6 * u, w - 7 * u, 3 * u);
    p.setBrush(Qt::white);
    p.drawRect(boom);
    p.setBrush(QColor(220, 0, 0));
    // In units of u the boom runs from 6 to 31 and the stripes start at 7, 13, 19 and 25;
    // intersected keeps them inside the boom.
    for (qreal x = boom.left() + u; x < boom.right(); x += 6 * u) {
        p.drawRect(QRectF(x, boom.top(), 3 * u, boom.height()).intersected(boom));
    }
    // The road.
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(0, 15 * u, w, u));
    p.end();
    return pixmap;
}

} // namespace parkora::app::icons
