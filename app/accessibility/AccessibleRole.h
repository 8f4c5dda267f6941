#pragma once

#include <QAccessible>

class QMetaObject;

namespace orvex {

// Every widget of the class is exposed to assistive technology with `role` (a window as a dialog or a
// frame, where a plain QWidget would be a filler). Call before the first one is shown.
void exposeWithRole(const QMetaObject &widgetClass, QAccessible::Role role);

} // namespace orvex
