#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <utility>


// A column of rows keyed by identity, for lists that grow with the data: a
// row widget exists only while its place is on screen (or near it) inside
// the scroll area that holds the column. Every row gets its exact height,
// measured with one spare row that is never shown, so the column is as tall
// and its rows stand where a column of real widgets would put them. A long
// column measures the rows on screen first and the others a slice at a time
// on later turns, the shown rows staying where they are meanwhile.
// Setting keys touches only the rows whose key is new, changed or moved.
class LazyRowColumn final : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(const QString& key)>;
    using Updater = std::function<void(QWidget* row, const QString& key, int index)>;

    LazyRowColumn(Factory factory, Updater updater, QWidget* parent = nullptr);

    // `changed` names the keys whose content differs from the last call;
    // rows of those keys and of keys that moved are updated and measured
    // again, every other built row is left as it is. Duplicates keep their
    // first place only.
    void setKeys(const QStringList& keys, const QSet<QString>& changed);
    // Every key counts as changed.
    void setKeys(const QStringList& keys);
    QStringList keys() const { return m_keys; }

    // Only rows that are built (on screen or near it), else null.
    QWidget* rowFor(const QString& key) const { return m_rows.value(key); }
    // Builds the row at its place if it is not built yet; null for an unknown key.
    QWidget* ensureRow(const QString& key);
    QList<QWidget*> builtRows() const { return m_rows.values(); }
    // The row's rectangle in the column's coordinates (measuring it if need be); null for an unknown key.
    QRect rowRect(const QString& key);
    // Every row has its exact height at the column's width.
    bool isMeasured() const;
    // Up to this many rows are all measured at once.
    static constexpr int measuredAtOnce = 40;
    // The others are measured a slice at a time, this far apart: as long as
    // a slice, so that a thousand rows are measured within half a second of
    // the first paint, not one and a half, and input still waits for one
    // slice at most.
    static constexpr int fillIntervalMilliseconds = 4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Heights and tops of every row at one width.
    struct Measure {
        int width = -1;
        QList<int> heights; // -1 where not measured yet
        int unmeasured = 0;
        int estimate = -1;  // stands in for the heights not measured yet
        QList<int> tops;    // running sums, one more than rows
        bool topsValid = false;
        int height(int at) const { return heights.at(at) >= 0 ? heights.at(at) : estimate; }
    };
    // The rows at `width`: measured where unknown in a short column, else
    // with an estimate for the rows not measured yet. A layout asks at more
    // than one width (with and without a scroll bar), so a few are kept.
    Measure& measure(int width) const;
    // Measures row `at` at `width` if it is not yet; true if it was not.
    bool measureRow(Measure& m, int at) const;
    const Measure* current() const;
    QWidget* prototype() const;
    void watchScrollArea();
    void schedulePlacement();
    void place();
    QWidget* build(int index);
    // The rows [first, last] that meet what the scroll area shows, and as much again around it.
    std::pair<int, int> band(const Measure& m) const;
    // Where the view starts, in the column's coordinates.
    int viewTop() const;
    // The row at the top of the view and how far into it the view starts,
    // so that rows measured above it, or a new width, do not move it.
    void recordAnchor();
    void followAnchor();
    void payOwedScroll(bool evenIfShort);
    void scheduleFill();
    void fillSlice();

    Factory m_factory;
    Updater m_updater;
    QStringList m_keys;
    QHash<QString, int> m_index;
    QHash<QString, QWidget*> m_rows;
    mutable QWidget* m_prototype = nullptr;
    // Most recently used first.
    mutable QList<Measure> m_measures;
    // The viewport of the scroll area that holds the column.
    QPointer<QWidget> m_viewport;
    bool m_placementQueued = false;
    bool m_fillQueued = false;
    // Scrolling owed to rows measured above the shown ones, paid once the column has its new height.
    int m_owedScroll = 0;
    bool m_payingScroll = false;
    std::pair<int, int> m_anchor{-1, 0};
};
