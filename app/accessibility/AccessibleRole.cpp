/*
 * Keeps a table from class name to role and answers Qt's interface lookups for widgets of those
 * classes with a plain QAccessibleWidget that carries the stored role.
 */
#include "accessibility/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QMetaObject>
#include <QWidget>

namespace orvex {

namespace {

QHash<QString, QAccessible::Role> &rolesByClass() {
    static QHash<QString, QAccessible::Role> roles;
    return roles;
}

QAccessibleInterface *roleFactory(const QString &className, QObject *object) {
    const auto role = rolesByClass().constFind(className);
    // Unregistered classes and non-widgets get null, so Qt asks its other factories.
    if (role == rolesByClass().cend() || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), *role);
}

} // namespace

void exposeWithRole(const QMetaObject &widgetClass, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(&roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Registering a class again replaces its role.
    rolesByClass().insert(QString::fromLatin1(widgetClass.className()), role);
}

} // namespace orvex
