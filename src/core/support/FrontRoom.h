#pragma once

#include <QList>

#include <algorithm>
#include <utility>

namespace FrontRoom {

// A list that takes its newest items at the front (the captures, newest
// first) is given a block with room there. Without it the first insert at
// the front moves every item into a new block on the turn the user waits on;
// here that is paid once, where the list is made. Erasing from the front of a
// QList only moves where its items begin, which leaves the room.
template <typename T>
QList<T> withRoomAtFront(QList<T> items) {
    if (items.isEmpty())
        return items;
    const qsizetype room = std::max<qsizetype>(64, items.size() / 8);
    QList<T> roomy;
    roomy.reserve(room + items.size() + room);
    // Placeholders copied from an item: the item type need not have a default.
    roomy.fill(items.constFirst(), room);
    if (items.isDetached())
        std::move(items.begin(), items.end(), std::back_inserter(roomy));
    else
        roomy.append(std::as_const(items));
    roomy.remove(0, room);
    return roomy;
}

} // namespace FrontRoom
