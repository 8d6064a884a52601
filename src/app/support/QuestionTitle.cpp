/*
 * Widens message boxes to their titles as they are shown. An application-wide event filter catches
 * each box's Show event, asks widthFor() what the title needs, and gives the box's grid layout an
 * empty spacer of that width. The filter never consumes the event, so the box then sizes itself
 * around the spacer.
 */
#include "support/QuestionTitle.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>

namespace {

// Room for a title bar's close, maximise and minimise buttons and its padding.
constexpr int titleBarButtons = 120;

class Fitter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the box sizes itself: it does so when it is shown.
        if (event->type() != QEvent::Show)
            return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        auto* grid = box ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
        if (!grid)
            return false;
        const QMargins margins = grid->contentsMargins();
        // The spacer lies inside the layout's margins, so they come off: a title 300 wide needs
        // 420, and with margins of 11 each side the spacer gets 398.
        const int wanted =
            QuestionTitle::widthFor(box->windowTitle(), QApplication::font()) - margins.left() - margins.right();
        // The box remembers its spacer, so showing it again resizes that one instead of adding
        // another row.
        auto* spacer = static_cast<QSpacerItem*>(box->property("ambrelTitleSpacer").value<void*>());
        if (!spacer) {
            spacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
            grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
            box->setProperty("ambrelTitleSpacer", QVariant::fromValue<void*>(spacer));
        }
        // With an empty title widthFor() gives 0 and `wanted` goes negative, hence the floor.
        spacer->changeSize(std::max(0, wanted), 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        grid->invalidate();
        return false;
    }
};

} // namespace

namespace QuestionTitle {

void install() {
    static Fitter* fitter = nullptr;
    if (fitter || !qApp)
        return;
    fitter = new Fitter(qApp);
    qApp->installEventFilter(fitter);
}

int widthFor(const QString& title, const QFont& font) {
    if (title.isEmpty())
        return 0;
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + titleBarButtons;
}

} // namespace QuestionTitle
