#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

// Where the rows of a list of varying heights lie, for a list laid out
// without asking every row. A row never measured counts at the minimum
// height, a lower bound; a row whose height is out of date (its task
// changed, or the width) keeps its old height until it is measured again,
// so the rows below it do not jump meanwhile. Tops are summed when next
// asked, from the first row whose height changed.
class RowPlaces {
public:
    int size() const { return int(m_heights.size()); }
    void setMinimum(int height) {
        if (height != m_minimum) {
            m_minimum = height;
            m_validUpTo = 0;
        }
    }

    // Every row not measured.
    void reset(int rows) {
        m_heights.assign(std::size_t(rows), 0);
        m_validUpTo = 0;
    }
    void insert(int first, int count) {
        m_heights.insert(m_heights.begin() + first, std::size_t(count), 0);
        m_validUpTo = std::min(m_validUpTo, first);
    }
    void remove(int first, int count) {
        m_heights.erase(m_heights.begin() + first, m_heights.begin() + first + count);
        m_validUpTo = std::min(m_validUpTo, first);
    }
    // Rows first..last go before row `to` (as numbered before the move),
    // their heights with them.
    void move(int first, int last, int to) {
        const auto at = [this](int row) { return m_heights.begin() + row; };
        if (to > last)
            std::rotate(at(first), at(last + 1), at(to));
        else if (to < first)
            std::rotate(at(to), at(first), at(last + 1));
        m_validUpTo = std::min(m_validUpTo, std::min(first, to));
    }
    // Out of date, laid out at the old height until measured again.
    void forget(int row) {
        int& height = m_heights[std::size_t(row)];
        height = -std::abs(height);
    }
    void forgetAll() {
        for (int& height : m_heights)
            height = -std::abs(height);
    }
    // True when the row was laid out at another height.
    bool set(int row, int height) {
        int& known = m_heights[std::size_t(row)];
        if (known == height)
            return false;
        const bool moved = this->height(row) != height;
        known = height;
        if (moved)
            m_validUpTo = std::min(m_validUpTo, row);
        return moved;
    }
    bool known(int row) const { return m_heights[std::size_t(row)] > 0; }
    int height(int row) const {
        const int known = m_heights[std::size_t(row)];
        return known != 0 ? std::abs(known) : m_minimum;
    }
    int top(int row) const {
        sum();
        return m_tops[std::size_t(row)];
    }
    int total() const {
        sum();
        return m_tops.back();
    }
    // The row that holds the point `y` from the list's top; -1 past either end.
    int rowAt(int y) const {
        if (y < 0 || y >= total())
            return -1;
        return int(std::upper_bound(m_tops.begin(), m_tops.end(), y) - m_tops.begin()) - 1;
    }

private:
    void sum() const {
        const int rows = size();
        if (m_validUpTo >= rows && m_tops.size() == std::size_t(rows) + 1)
            return;
        m_tops.resize(std::size_t(rows) + 1);
        m_tops[0] = 0;
        for (int row = std::min(m_validUpTo, rows); row < rows; ++row)
            m_tops[std::size_t(row) + 1] = m_tops[std::size_t(row)] + height(row);
        m_validUpTo = rows;
    }

    // Measured heights; negative when out of date, 0 for a row never measured.
    std::vector<int> m_heights;
    int m_minimum = 1;
    mutable std::vector<int> m_tops{0};
    mutable int m_validUpTo = 0;
};
