/*
 * Builds the list widget and refills it with rows, each a caption and a value.
 */
#include "app/exif_list.h"

#include "app/named_widgets.h"

#include <QHeaderView>
#include <QTreeWidget>

QTreeWidget* makeExifList()
{
    auto* list = named(new QTreeWidget, "ListView1");
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Properties"), QStringLiteral(" ")});
    list->setColumnWidth(0, 100);
    list->header()->setStretchLastSection(true);
    list->header()->setSectionsClickable(false);
    // Rows stay in the order showExifRows adds them.
    list->setSortingEnabled(false);
    // The rows have no children, so no space is kept for expand arrows.
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(true);
    list->setTextElideMode(Qt::ElideRight);
    // The list stays as wide as its column: long values are shortened, never scrolled to.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ignored lets the layout make the list narrower than its size hint.
    list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    return list;
}

void showExifRows(QTreeWidget& list, const std::vector<pelmora::ExifPanelRow>& rows)
{
    // clear() deletes the old items; the new ones are appended and owned by the list through their
    // constructor.
    list.clear();
    for (const pelmora::ExifPanelRow& row : rows) {
        const QString value = QString::fromStdString(row.value);
        auto* item = new QTreeWidgetItem(&list, {QString::fromStdString(row.caption), value});
        item->setToolTip(1, value);
    }
}
