#include "browser/widgets/browser_icons.h"

#include <QIconEngine>
#include <utility>

namespace browser_icons {
namespace {

// Every picture of the page is looked up here (data/icons/ui), the theme's
// name first where the desktop has a picture of its own for it.
QIcon Picture(const char* file, const char* themed = nullptr) {
    const QIcon own(QStringLiteral(":/ui/%1.svg").arg(QLatin1String(file)));
    return themed ? QIcon::fromTheme(QLatin1String(themed), own) : own;
}

// One picture normally and another while selected, each drawn at the size
// and pixel ratio asked for rather than frozen at 16 pixels.
class SelectedIconEngine : public QIconEngine {
public:
    SelectedIconEngine(QIcon normal, QIcon selected)
        : normal_(std::move(normal)), selected_(std::move(selected)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Of(mode).paint(painter, rect, Qt::AlignCenter, Shown(mode), state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Of(mode).pixmap(size, 1.0, Shown(mode), state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Of(mode).actualSize(size, Shown(mode), state);
    }
    bool isNull() override { return normal_.isNull(); }
    QIconEngine* clone() const override { return new SelectedIconEngine(normal_, selected_); }

private:
    const QIcon& Of(QIcon::Mode mode) const {
        return mode == QIcon::Selected ? selected_ : normal_;
    }
    // The selected picture is shown as it is, not tinted for the selection.
    static QIcon::Mode Shown(QIcon::Mode mode) {
        return mode == QIcon::Selected ? QIcon::Normal : mode;
    }

    QIcon normal_;
    QIcon selected_;
};

} // namespace

QList<QIcon> CategoryImages() {
    return {Picture("current-choice"), Picture("product-type", "folder"),
            Picture("product-name", "text-x-generic"), Picture("all-products")};
}

QIcon TreeNodeIcon(const QList<QIcon>& categoryImages, int image) {
    return QIcon(new SelectedIconEngine(categoryImages.value(image), categoryImages.value(0)));
}

QList<QIcon> ItemImages() {
    return {Picture("no-results", "dialog-information"), Picture("not-downloadable"),
            Picture("downloadable")};
}

QList<QIcon> ToolImages() {
    return {Picture("advanced-view"), Picture("search", "edit-find"),
            Picture("clear", "edit-clear"), Picture("standard-view")};
}

} // namespace browser_icons
