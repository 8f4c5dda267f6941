/*
 * Builds the text look shared by settings labels. secondaryColor takes the palette's active text
 * colour at 60% opacity. font copies a base font and changes only its pixel size and weight.
 * makeText combines both into a plain-text, word-wrapped AccessibleLabel. makeHelpText and
 * makeStatusText differ only in weight and accessible role.
 */
#include "settings/SettingsStyle.h"

#include "accessibility/AccessibleLabel.h"

#include <QLabel>
#include <QPalette>

namespace orvex::SettingsStyle {

QColor secondaryColor(const QPalette &palette) {
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    // Only the opacity changes and the hue is kept, so the secondary colour follows whatever text
    // colour the palette has.
    color.setAlphaF(0.6);
    return color;
}

QFont font(const QFont &base, int pixelSize, QFont::Weight weight) {
    QFont result = base;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

void useSecondaryColor(QWidget *widget) {
    QPalette palette = widget->palette();
    const QColor color = secondaryColor(palette);
    // setColor without a group sets every colour group, so the colour read from Active also
    // applies to inactive and disabled states.
    palette.setColor(QPalette::WindowText, color);
    // Text is set as well as WindowText, for widgets that draw their text with the Text role.
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

namespace {

AccessibleLabel *makeText(const QString &text, QWidget *parent, QFont::Weight weight,
                          QAccessible::Role role) {
    auto *label = new AccessibleLabel(role, text, parent);
    // Shown verbatim: a name or an error text must never be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Starts from the label's own font so the family stays; only the size becomes 12 px and the
    // weight changes.
    label->setFont(font(label->font(), 12, weight));
    useSecondaryColor(label);
    return label;
}

} // namespace

AccessibleLabel *makeHelpText(const QString &text, QWidget *parent, QAccessible::Role role) {
    return makeText(text, parent, QFont::Normal, role);
}

AccessibleLabel *makeStatusText(const QString &text, QWidget *parent) {
    return makeText(text, parent, QFont::Medium, QAccessible::Notification);
}

} // namespace orvex::SettingsStyle
