#pragma once

#include <QWidget>

class QLayoutItem;

// Two views side by side, sharing the width equally, when both fit at their
// preferred widths; otherwise one above the other. The choice is made anew
// for every width the pair is given.
class FirstFitPair final : public QWidget {
    Q_OBJECT
public:
    FirstFitPair(QWidget* leading, QWidget* trailing, int rowSpacing, int columnSpacing, QWidget* parent = nullptr);

    // Whether the pair stands side by side at `width`.
    bool sideBySideAt(int width) const;
    bool isSideBySide() const { return sideBySideAt(width()); }
    // The rule itself: the row at its preferred size fits in `width`.
    static bool rowFits(int width, int leadingWidth, int trailingWidth, int rowSpacing);
};
