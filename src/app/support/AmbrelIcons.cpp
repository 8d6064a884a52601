/*
 * Turns a symbol name into a tinted picture, drawn from an SVG in the application's resources. The
 * name is looked up in a fixed table to find the file, the file is rasterised at the exact pixel
 * size, and its colour is replaced by the tint. Direct pixmap requests and the icon engine both go
 * through one cached step, so they share results through the application-wide QPixmapCache. Icons
 * hold just a name and colours, and pick the colour for the mode when they are painted.
 */
#include "support/AmbrelIcons.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

// Stays outside the namespaces below because Q_INIT_RESOURCE cannot be used inside one: it
// declares an external function that would then be looked up in the wrong scope.
static void initIconResources() {
    // The resources live in a static library: make sure they are registered.
    static const bool once = [] {
        Q_INIT_RESOURCE(ambrel);
        return true;
    }();
    Q_UNUSED(once);
}

namespace {

// Maps symbol names to SVG base names. Several symbols may share a file: "bolt" and "bolt.fill"
// both give "zap", so a filled variant can look the same as the plain one.
const QHash<QString, QString>& table() {
    static const QHash<QString, QString> map{
        {QStringLiteral("house"), QStringLiteral("house")},
        {QStringLiteral("tray"), QStringLiteral("inbox")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("scope"), QStringLiteral("target")},
        {QStringLiteral("sun.max"), QStringLiteral("sun")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
        {QStringLiteral("checklist"), QStringLiteral("list-checks")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.square"), QStringLiteral("square-check")},
        {QStringLiteral("xmark.circle"), QStringLiteral("circle-x")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("trash"), QStringLiteral("trash-2")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        {QStringLiteral("chart.bar"), QStringLiteral("chart-column")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("maximize-2")},
        {QStringLiteral("rectangle.compress.vertical"), QStringLiteral("minimize-2")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("contrast")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("externaldrive"), QStringLiteral("hard-drive")},
        {QStringLiteral("internaldrive"), QStringLiteral("hard-drive")},
        {QStringLiteral("icloud"), QStringLiteral("cloud")},
        {QStringLiteral("play.rectangle"), QStringLiteral("square-play")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("triangle-alert")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("circle-alert")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-cw")},
        {QStringLiteral("repeat"), QStringLiteral("repeat")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("bell"), QStringLiteral("bell")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("paperplane"), QStringLiteral("send")},
        {QStringLiteral("shield.lefthalf.filled"), QStringLiteral("shield-half")},
        {QStringLiteral("bolt"), QStringLiteral("zap")},
        {QStringLiteral("bolt.fill"), QStringLiteral("zap")},
        {QStringLiteral("timer"), QStringLiteral("timer")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("arrow.right.circle"), QStringLiteral("circle-arrow-right")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("gauge.with.dots.needle.33percent"), QStringLiteral("gauge")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("circle-question-mark")},
        {QStringLiteral("flag.fill"), QStringLiteral("flag")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x")},
        {QStringLiteral("arrow.uturn.backward.circle"), QStringLiteral("undo-2")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("briefcase.fill"), QStringLiteral("briefcase")},
        {QStringLiteral("camera.fill"), QStringLiteral("camera")},
        {QStringLiteral("leaf.fill"), QStringLiteral("leaf")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package")},
        {QStringLiteral("heart.fill"), QStringLiteral("heart")},
        {QStringLiteral("bookmark.fill"), QStringLiteral("bookmark")},
        {QStringLiteral("archivebox.fill"), QStringLiteral("archive")},
        {QStringLiteral("calendar.circle.fill"), QStringLiteral("calendar-check")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("circle-alert")},
        {QStringLiteral("nosign"), QStringLiteral("ban")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("circle-pause")},
        {QStringLiteral("exclamationmark"), QStringLiteral("exclamation-mark")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("pencil.circle"), QStringLiteral("pencil")},
        {QStringLiteral("flag"), QStringLiteral("flag")},
        {QStringLiteral("note.text"), QStringLiteral("notebook-text")},
        {QStringLiteral("lightbulb"), QStringLiteral("lightbulb")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("badge-check")},
        {QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90"), QStringLiteral("refresh-cw")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("circle-plus")},
        {QStringLiteral("return"), QStringLiteral("corner-down-left")},
        {QStringLiteral("wand.and.sparkles"), QStringLiteral("wand-sparkles")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("circle-ellipsis")},
    };
    return map;
}

// Draws the symbol in two passes: the SVG first, for its shape, then the tint over it. The SVG's
// own colours do not survive, only its alpha.
QImage render(const QString& symbolName, const QColor& tint, const QSize& pixels) {
    initIconResources();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and leftover alpha would show up as tinted noise
    // after the second pass.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(AmbrelIcons::resourcePath(symbolName));
    QPainter painter(&image);
    // The drawing is stretched to the whole image, so a size that is not square distorts a square
    // symbol.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // Keep the shape's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the tint by the alpha already there: a tint of alpha 0.4 over an edge
    // pixel covered by half ends at 0.2, and empty pixels stay empty.
    painter.fillRect(image.rect(), tint);
    return image;
}

// Buttons and rows ask for their symbols on every paint; drawing the SVG is
// the costly part, so each symbol is drawn once per tint and size.
QPixmap tinted(const QString& symbolName, const QColor& tint, const QSize& pixels) {
    // The key holds everything that changes the pixels, alpha included, so a dimmed tint gets its
    // own entry. "house" in opaque white at 32 by 32 gives
    // "ambrel-symbol:house:ffffffffffffffff:32x32".
    const QString key = QStringLiteral("ambrel-symbol:%1:%2:%3x%4")
                            .arg(symbolName, QString::number(tint.rgba64(), 16), QString::number(pixels.width()),
                                 QString::number(pixels.height()));
    QPixmap result;
    // The cache is bounded and may drop entries at any time, so a miss just draws the symbol
    // again.
    if (!QPixmapCache::find(key, &result)) {
        result = QPixmap::fromImage(render(symbolName, tint, pixels));
        QPixmapCache::insert(key, result);
    }
    return result;
}

// Keeps no pixmaps of its own, which makes copies cheap and lets one icon serve different sizes
// and screens.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QString symbol, QColor tint, QColor selectedTint = {})
        : m_symbol(std::move(symbol)), m_tint(tint), m_selectedTint(selectedTint) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The rectangle is in logical units, so it is scaled to the device's pixels to stay sharp:
        // 24 by 24 at a ratio of 1.5 is drawn as 36 by 36, then placed back in the 24 by 24
        // rectangle.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap image = tinted(m_symbol, tintFor(mode), (QSizeF(rect.size()) * dpr).toSize());
        painter->drawPixmap(QRectF(rect), image, QRectF(image.rect()));
    }
    // The size is used as pixels, with no ratio applied.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return tinted(m_symbol, tintFor(mode), size);
    }
    // QIcon calls this when a shared icon has to detach; the caller owns the new engine.
    QIconEngine* clone() const override { return new TintedIconEngine(m_symbol, m_tint, m_selectedTint); }

private:
    // The selected tint applies only in Selected mode and only if one was given. Disabled keeps
    // the normal tint at 0.4 of its alpha, so 0.5 becomes 0.2.
    QColor tintFor(QIcon::Mode mode) const {
        QColor color = mode == QIcon::Selected && m_selectedTint.isValid() ? m_selectedTint : m_tint;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        return color;
    }
    QString m_symbol;
    QColor m_tint;
    // Invalid when the icon was made without one; selected rows then use m_tint.
    QColor m_selectedTint;
};

} // namespace

namespace AmbrelIcons {

// Tells a real "circle" from the fallback, since resourcePath gives the same file for both.
bool isKnown(const QString& symbolName) { return table().contains(symbolName); }

// "tray" gives ":/resources/icons/inbox.svg"; a name missing from the table gives "circle.svg".
QString resourcePath(const QString& symbolName) {
    return QStringLiteral(":/resources/icons/%1.svg").arg(table().value(symbolName, QStringLiteral("circle")));
}

QPixmap pixmap(const QString& symbolName, const QColor& tint, int size, qreal devicePixelRatio) {
    // Rounded to whole pixels: 15 at a ratio of 1.5 is 22.5 and becomes 23.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap result = tinted(symbolName, tint, QSize(pixels, pixels));
    // Set on this copy, which detaches from the cached pixmap, so the shared entry keeps its ratio
    // for other callers.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// QIcon takes ownership of the engine.
QIcon icon(const QString& symbolName, const QColor& tint) { return QIcon(new TintedIconEngine(symbolName, tint)); }

QIcon icon(const QString& symbolName, const QColor& tint, const QColor& selectedTint) {
    return QIcon(new TintedIconEngine(symbolName, tint, selectedTint));
}

} // namespace AmbrelIcons
