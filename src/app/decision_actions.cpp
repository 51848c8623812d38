/*
 * Turns a table of commands into actions on a widget. Each row gives an action its object name,
 * caption, key and the change it stands for; triggering the action passes that change to the
 * caller's function, which alone decides what picture it applies to. A new command needs only a
 * new row.
 */
#include "app/decision_actions.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

namespace {

using Kind = pelmora::DecisionChange::Kind;
using pelmora::ColourLabel;

struct DecisionCommand {
    const char* name; // the action's object name
    const char* caption;
    const char* key; // "" for none
    pelmora::DecisionChange change;
};

const DecisionCommand kCommands[] = {
    {"Stars0", QT_TRANSLATE_NOOP("DecisionActions", "별 없음"), "0", {Kind::Stars, 0}},
    {"Stars1", QT_TRANSLATE_NOOP("DecisionActions", "★"), "1", {Kind::Stars, 1}},
    {"Stars2", QT_TRANSLATE_NOOP("DecisionActions", "★★"), "2", {Kind::Stars, 2}},
    {"Stars3", QT_TRANSLATE_NOOP("DecisionActions", "★★★"), "3", {Kind::Stars, 3}},
    {"Stars4", QT_TRANSLATE_NOOP("DecisionActions", "★★★★"), "4", {Kind::Stars, 4}},
    {"Stars5", QT_TRANSLATE_NOOP("DecisionActions", "★★★★★"), "5", {Kind::Stars, 5}},
    {"LabelRed", QT_TRANSLATE_NOOP("DecisionActions", "빨강 라벨"), "6",
        {Kind::Label, 0, ColourLabel::Red}},
    {"LabelYellow", QT_TRANSLATE_NOOP("DecisionActions", "노랑 라벨"), "7",
        {Kind::Label, 0, ColourLabel::Yellow}},
    {"LabelGreen", QT_TRANSLATE_NOOP("DecisionActions", "초록 라벨"), "8",
        {Kind::Label, 0, ColourLabel::Green}},
    {"LabelBlue", QT_TRANSLATE_NOOP("DecisionActions", "파랑 라벨"), "9",
        {Kind::Label, 0, ColourLabel::Blue}},
    {"LabelPurple", QT_TRANSLATE_NOOP("DecisionActions", "보라 라벨"), "",
        {Kind::Label, 0, ColourLabel::Purple}},
    {"Reject", QT_TRANSLATE_NOOP("DecisionActions", "거부"), "X", {Kind::Reject}},
    {"Unreject", QT_TRANSLATE_NOOP("DecisionActions", "거부 취소"), "U", {Kind::Unreject}},
};

} // namespace

QList<QAction*> addDecisionActions(QWidget* owner, DecisionApply apply)
{
    QList<QAction*> actions;
    for (const DecisionCommand& command : kCommands) {
        // Owned by the widget, which deletes it; the returned list only refers to it.
        auto* action
            = new QAction(QCoreApplication::translate("DecisionActions", command.caption), owner);
        action->setObjectName(QString::fromLatin1(command.name));
        if (*command.key)
            action->setShortcut(QKeySequence(QString::fromLatin1(command.key)));
        // The default context would take these bare keys in the whole window, and two views of one
        // window offering the same keys would make them ambiguous.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Both values are copied into the lambda, so they last after this function returns; with
        // `owner` as context the connection ends when the widget goes.
        QObject::connect(action, &QAction::triggered, owner,
            [apply, change = command.change] { apply(change); });
        owner->addAction(action);
        actions.append(action);
    }
    return actions;
}
