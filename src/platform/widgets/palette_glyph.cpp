/*
 * Paints a play triangle or a stop square afresh for each request instead of keeping a picture. An
 * icon engine holds just the glyph's kind; paint() looks up the colour in the application's
 * palette and fills the shape, and pixmap() gets its picture by running paint() on a transparent
 * canvas, so both give the same drawing.
 */
#include "platform/widgets/palette_glyph.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace {

class GlyphEngine : public QIconEngine {
public:
    explicit GlyphEngine(Glyph glyph) : glyph_(glyph) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette::ColorGroup group =
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        const QColor colour = QGuiApplication::palette().color(
            group, mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::ButtonText);
        // A square of the rect, with an eighth left round it.
        const qreal side = qMin(rect.width(), rect.height());
        // For a 32x16 rect at 0,0 the side is 16, so the box starts at 10,2 and is 12 by 12.
        const QRectF box(rect.x() + (rect.width() - side) / 2 + side / 8,
                         rect.y() + (rect.height() - side) / 2 + side / 8, side * 3 / 4,
                         side * 3 / 4);
        QPainterPath shape;
        if (glyph_ == Glyph::Play) {
            // In that box the left edge stands at x 11.5 and the tip at 22,8.
            shape.moveTo(box.topLeft() + QPointF(box.width() / 8, 0));
            shape.lineTo(box.right(), box.center().y());
            shape.lineTo(box.bottomLeft() + QPointF(box.width() / 8, 0));
            shape.closeSubpath();
        } else {
            shape.addRect(box.adjusted(box.width() / 16, box.height() / 16, -box.width() / 16,
                                       -box.height() / 16));
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(shape, colour);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap picture(size);
        // A new pixmap's content is undefined until it is filled.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return picture;
    }

    QIconEngine* clone() const override { return new GlyphEngine(glyph_); }

private:
    Glyph glyph_;
};

} // namespace

QIcon PaletteGlyphIcon(Glyph glyph) {
    return QIcon(new GlyphEngine(glyph));
}
