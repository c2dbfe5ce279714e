#pragma once
// How the parameter pages lay out their controls: titled groups with a form, labelled fields and
// check boxes, each with the object name of its role (a label's is the role followed by "Label").
// Camera texts are shown as plain text. GUI thread only.

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QString>

namespace dud::devices::internal {

inline QGroupBox* group(QWidget* parent, const char* name, const char* text) {
    auto* box = new QGroupBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    new QFormLayout(box);
    return box;
}

// A labelled field in the group's form.
template <class Field>
Field* field(QGroupBox* box, const char* name, const char* labelText, QLabel** label) {
    auto* l = new QLabel(QString::fromLatin1(labelText), box);
    l->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    l->setTextFormat(Qt::PlainText);
    auto* f = new Field(box);
    f->setObjectName(QString::fromLatin1(name));
    static_cast<QFormLayout*>(box->layout())->addRow(l, f);
    *label = l;
    return f;
}

inline QCheckBox* check(QGroupBox* box, const char* name, const char* text) {
    auto* c = new QCheckBox(QString::fromLatin1(text), box);
    c->setObjectName(QString::fromLatin1(name));
    static_cast<QFormLayout*>(box->layout())->addRow(c);
    return c;
}

} // namespace dud::devices::internal
