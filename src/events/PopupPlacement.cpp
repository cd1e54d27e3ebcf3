/*
 * Lays frames out apart. Each candidate grid, from all frames in one row down to one column, takes
 * its column widths and row heights from its largest frames. The first grid that fits is centred
 * in the area; when none fits, the frames cascade diagonally, clamped to the area. Order and
 * PlaceOf rank the headings for the holder's sections.
 */
#include "PopupPlacement.h"

#include <algorithm>
#include <optional>

namespace PopupPlacement {
namespace {

// A grid of frames: the widths of its columns and the heights of its rows.
struct Grid
{
    std::vector<int> widths;
    std::vector<int> heights;
};

// Where the cell at `index` starts, from the grid's edge, or with `index` the size of all.
int offset(const std::vector<int>& sizes, size_t index, int gap)
{
    int at = 0;
    for (size_t i = 0; i < index; ++i)
        at += sizes[i] + gap;
    return at;
}

int span(const std::vector<int>& sizes, int gap)
{
    // offset's total carries one trailing gap, taken off here: widths 300 and 200 with gap 10 give
    // 520 from offset and a span of 510.
    return offset(sizes, sizes.size(), gap) - gap;
}

Grid gridOf(const std::vector<QSize>& frames, size_t columns)
{
    Grid grid;
    grid.widths.assign(columns, 0);
    // Rows round up: five frames in two columns make three rows, the last holding one frame.
    grid.heights.assign((frames.size() + columns - 1) / columns, 0);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame i takes column i % columns and row i / columns.
        grid.widths[i % columns] = std::max(grid.widths[i % columns], frames[i].width());
        grid.heights[i / columns] = std::max(grid.heights[i / columns], frames[i].height());
    }
    return grid;
}

std::optional<std::vector<QPoint>> inGrid(const std::vector<QSize>& frames, const QRect& available, int gap)
{
    // Columns count down, so the first fit puts as many frames side by side as the area allows;
    // when even one column is too tall, no grid is used.
    for (size_t columns = frames.size(); columns >= 1; --columns) {
        const Grid grid = gridOf(frames, columns);
        const int width = span(grid.widths, gap);
        const int height = span(grid.heights, gap);
        if (width > available.width() || height > available.height())
            continue;
        const QPoint corner(available.x() + (available.width() - width) / 2,
                            available.y() + (available.height() - height) / 2);
        std::vector<QPoint> corners;
        for (size_t i = 0; i < frames.size(); ++i)
            corners.push_back(corner + QPoint(offset(grid.widths, i % columns, gap),
                                              offset(grid.heights, i / columns, gap)));
        return corners;
    }
    return std::nullopt;
}

// A start kept within [first, first + room), or at `first` when the length does not fit.
int keptStart(int start, int length, int first, int room)
{
    // A length longer than the room puts the upper bound below `first`, and the max gives `first`;
    // with first 0, room 1000 and length 300, start 800 becomes 700.
    return std::max(first, std::min(start, first + room - length));
}

std::vector<QPoint> cascaded(const std::vector<QSize>& frames, const QRect& available, int gap)
{
    std::vector<QPoint> corners;
    for (size_t i = 0; i < frames.size(); ++i) {
        const int step = gap * int(i);
        corners.emplace_back(
            keptStart(available.x() + step, frames[i].width(), available.x(), available.width()),
            keptStart(available.y() + step, frames[i].height(), available.y(), available.height()));
    }
    return corners;
}

} // namespace

const QStringList& Order()
{
    static const QStringList order{QStringLiteral("TODAY!"), QStringLiteral("COMING UP"),
                                   QStringLiteral("ALARM!")};
    return order;
}

qsizetype PlaceOf(const QString& heading)
{
    // indexOf gives -1 for an unknown heading, which the max turns into 0.
    return std::max<qsizetype>(Order().indexOf(heading), 0);
}

std::vector<QPoint> Apart(const std::vector<QSize>& frames, const QRect& available, int gap)
{
    if (frames.empty())
        return {};
    if (std::optional<std::vector<QPoint>> corners = inGrid(frames, available, gap))
        return *corners;
    return cascaded(frames, available, gap);
}

} // namespace PopupPlacement
