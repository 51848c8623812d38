#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

// A captioned section of the option panel. A section that can roll up has a roll button in its
// caption bar; rolled up, it hides its contents and shrinks to the caption bar.
class RollUpSection : public QWidget {
    Q_OBJECT
public:
    RollUpSection(const QString& caption, bool canRoll, QWidget* parent = nullptr);

    // Where the section's controls go.
    QWidget* body() const { return m_body; }
    QVBoxLayout* bodyLayout() const { return m_bodyLayout; }

    bool isRolled() const;
    void setRolled(bool rolled);

signals:
    void rolledChanged(bool rolled);

private:
    QToolButton* m_caption;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    bool m_canRoll;
};
