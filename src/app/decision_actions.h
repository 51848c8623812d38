#pragma once

#include "convert/picture_decision.h"

#include <QList>

#include <functional>

class QAction;
class QWidget;

// The keys photographers' hands know, one action each, for any view that sets decisions: 0-5
// stars, 6-9 red, yellow, green and blue labels, X reject, U take the reject back; and purple,
// which has no key. The actions act while `owner` (or a child) has the focus and go into its
// menus as they are.
using DecisionApply = std::function<void(const pelmora::DecisionChange&)>;
QList<QAction*> addDecisionActions(QWidget* owner, DecisionApply apply);
