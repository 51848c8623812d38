#pragma once

#include "convert/decision_filter.h"

#include <QWidget>

#include <array>

class CullingController;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace pelmora {
struct AppSettings;
}

// The bar above the grid: least stars, labels, hide rejects, file kind and text in the name,
// how many pictures are shown of how many ("312 of 2 041"), the order, RAW+JPEG pairs as one,
// and "select all shown". Every change goes to the controller at once and is announced by
// changed(), so that the window keeps it in the settings file.
class CullFilterBar : public QWidget {
    Q_OBJECT
public:
    CullFilterBar(CullingController* controller, QWidget* parent = nullptr);

    // Controls and controller from the settings; values out of range are brought into it.
    void load(const pelmora::AppSettings& settings);
    void store(pelmora::AppSettings& settings) const;
    // "2 041": thousands set apart by a space, as the count shows them.
    static QString groupedNumber(int value);

signals:
    void changed();
    void selectShownRequested();

private:
    void buildFilterRow();
    void buildViewRow();
    pelmora::DecisionFilter filterOfControls() const;
    void filterEdited();
    void showCounts(int shown, int total);
    void showProblem(const QString& message);

    CullingController* m_controller;
    QComboBox* m_stars = nullptr;
    std::array<QToolButton*, 5> m_labels {};
    QCheckBox* m_hideRejected = nullptr;
    QComboBox* m_kind = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_sort = nullptr;
    QCheckBox* m_pairs = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_selectShown = nullptr;
    QLabel* m_problem = nullptr;
    bool m_loading = false;
};
