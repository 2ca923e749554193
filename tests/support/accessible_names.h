#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

namespace kelbo::test {

// What a screen reader can act on: buttons, fields, tabs, lists, menu rows.
inline bool IsControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::PageTab:
        case QAccessible::MenuItem:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::ProgressBar:
        case QAccessible::List:
        case QAccessible::Tree:
        case QAccessible::Table:
        case QAccessible::Link:
            return true;
        default:
            return false;
    }
}

inline bool HasChinese(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) return true;
    }
    return false;
}

// The shown controls under `node` whose name has no Chinese in it, as "role
// objectName: name" lines. A web page's own content is the page's business.
inline void CollectUnnamed(QAccessibleInterface* node, QStringList& unnamed) {
    if (node == nullptr || !node->isValid() || node->state().invisible) return;
    if (node->object() && node->object()->inherits("QWebEngineView")) return;
    const QString name = node->text(QAccessible::Name);
    // A tab is named by its page's title, whatever its language; on Linux Qt
    // names a combo box by its value, and its field carries the name.
    const bool named = node->role() == QAccessible::PageTab    ? !name.trimmed().isEmpty()
                       : node->role() == QAccessible::ComboBox ? true
                                                               : HasChinese(name);
    if (IsControl(node->role()) && !named) {
        const QString id = node->object() ? node->object()->objectName() : QString();
        unnamed << QStringLiteral("%1 %2: \"%3\"")
                       .arg(QString::number(node->role(), 16),
                            id.isEmpty() ? QStringLiteral("?") : id, name);
    }
    for (int i = 0; i < node->childCount(); ++i) CollectUnnamed(node->child(i), unnamed);
}

inline std::string UnnamedControls(QWidget* root) {
    QStringList unnamed;
    CollectUnnamed(QAccessible::queryAccessibleInterface(root), unnamed);
    return unnamed.join(QLatin1Char('\n')).toStdString();
}

}  // namespace kelbo::test
