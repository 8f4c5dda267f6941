/*
 * Opens the list as QComboBox does, then sends the list a second focus event that names the
 * current row's cell as its focused child.
 */
#include "accessibility/AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>

namespace orvex {

void AccessibleComboBox::showPopup() {
    QComboBox::showPopup();
    QAbstractItemView *list = view();
    const QModelIndex current = list->currentIndex();
    // Nothing is sent when no assistive technology listens, when the list has no current item, or
    // when the list did not take the keyboard.
    if (!QAccessible::isActive() || !current.isValid() || !list->hasFocus())
        return;
    // The highlighted item takes the focus again, now after the list.
    QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(list);
    QAccessibleTableInterface *table = listInterface ? listInterface->tableInterface() : nullptr;
    // The cell comes from the list's table interface, so a list that exposes none gets no event.
    QAccessibleInterface *item = table ? table->cellAt(current.row(), current.column()) : nullptr;
    if (!item)
        return;
    QAccessibleEvent event(list, QAccessible::Focus);
    event.setChild(listInterface->indexOfChild(item));
    QAccessible::updateAccessibility(&event);
}

} // namespace orvex
