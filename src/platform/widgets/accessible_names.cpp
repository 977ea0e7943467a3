/*
 * Walks all widgets below a root and gives the controls among them an accessible name, taken from
 * the first source that has text. The root itself is not named, only its descendants.
 */
#include "platform/widgets/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

bool IsControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QComboBox*>(widget);
}

QString OwnCaption(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->placeholderText();
    return QString();
}

} // namespace

void NameControlsForScreenReaders(QWidget* root, const QHash<const QWidget*, QString>& names) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!IsControl(widget))
            continue;
        // A widget missing from `names` yields an empty string, just as an empty entry does, so
        // both fall through to the tool tip.
        QString name = names.value(widget);
        if (name.isEmpty())
            name = widget->toolTip();
        if (name.isEmpty())
            name = OwnCaption(widget);
        // "&Submit" reads as "Submit".
        name.remove(QLatin1Char('&'));
        // Set even when empty, so a name from an earlier call does not linger.
        widget->setAccessibleName(name);
    }
}
