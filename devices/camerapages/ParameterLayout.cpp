/*
 * Creates the titled groups, labelled rows and check box rows of the parameter pages, each widget
 * owned by its Qt parent.
 */
#include "ParameterLayout.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>

namespace dud::devices {

QGroupBox* parameterGroup(QWidget* parent, const char* name, const char* text) {
    auto* box = new QGroupBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    // Constructing the layout with the box installs it there, so the pointer need not be kept.
    new QFormLayout(box);
    return box;
}

QLabel* addParameterRow(QGroupBox* box, const char* name, const char* labelText, QWidget* field) {
    auto* label = new QLabel(QString::fromLatin1(labelText), box);
    label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    label->setTextFormat(Qt::PlainText);
    field->setObjectName(QString::fromLatin1(name));
    // The cast is unchecked, so box must come from parameterGroup, which gives it a form layout.
    static_cast<QFormLayout*>(box->layout())->addRow(label, field);
    return label;
}

QCheckBox* parameterCheck(QGroupBox* box, const char* name, const char* text) {
    auto* check = new QCheckBox(QString::fromLatin1(text), box);
    check->setObjectName(QString::fromLatin1(name));
    static_cast<QFormLayout*>(box->layout())->addRow(check);
    return check;
}

} // namespace dud::devices
