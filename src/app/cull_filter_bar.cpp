/*
 * Builds two rows of controls and a line for problems, and turns what the controls show into a
 * filter, a sort order and a pairing switch for the controller. An edit by the user reads the
 * filter controls afresh, hands the result to the controller and emits changed(). The controller
 * answers through its own signals, which fill the count and the problem line. load() and store()
 * carry the same state from and to the settings; m_loading keeps the many signals of a load from
 * being taken for edits.
 */
#include "app/cull_filter_bar.h"

#include "app/culling_controller.h"
#include "app/decision_overlay.h"
#include "convert/app_settings_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using pelmora::ColourLabel;

// The position in this list ties three things together: kLabelTips and m_labels use the same
// index, so a label added or moved here must be added or moved there too.
constexpr std::array<ColourLabel, 5> kLabels {ColourLabel::Red, ColourLabel::Yellow,
    ColourLabel::Green, ColourLabel::Blue, ColourLabel::Purple};
// Only marked for translation here; tr() looks the text up when the button is built.
const char* const kLabelTips[] = {QT_TRANSLATE_NOOP("CullFilterBar", "빨강"),
    QT_TRANSLATE_NOOP("CullFilterBar", "노랑"), QT_TRANSLATE_NOOP("CullFilterBar", "초록"),
    QT_TRANSLATE_NOOP("CullFilterBar", "파랑"), QT_TRANSLATE_NOOP("CullFilterBar", "보라")};
// The settings file's names of the orders, in the order of the list.
const char* const kSortKeys[] = {"name", "time", "rating", "size"};

QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

CullFilterBar::CullFilterBar(CullingController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("CullFilterBar"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    // The grid's pane, not the bar, decides how narrow the middle of the window may get: on a
    // narrow pane the controls give up their room rather than push the panes apart.
    rows->setSizeConstraint(QLayout::SetNoConstraint);
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    setSizePolicy(policy);
    // Both functions append their row to the layout set on this widget above, so the order of the
    // calls is the order on screen, with the problem line last.
    buildFilterRow();
    buildViewRow();
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("CullProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: #ff7070;"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    rows->addWidget(m_problem);
    connect(controller, &CullingController::countsChanged, this, &CullFilterBar::showCounts);
    connect(controller, &CullingController::problem, this, &CullFilterBar::showProblem);
}

void CullFilterBar::buildFilterRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_stars = new QComboBox(this);
    m_stars->setObjectName(QStringLiteral("CullStars"));
    // The index of an entry is the number of stars it asks for: 0 lets any rating through, 3 is
    // the entry with three stars. filterOfControls() takes the index as minStars, so nothing may
    // be put in between.
    m_stars->addItem(tr("모든 별점"));
    for (int stars = 1; stars <= pelmora::PictureDecision::kMaxStars; ++stars)
        m_stars->addItem(QString(stars, QChar(0x2605)) + tr(" 이상"));
    row->addWidget(m_stars);
    for (size_t i = 0; i < kLabels.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("CullLabel%1")
                                  .arg(QString::fromLatin1(colourLabelName(kLabels[i]).data())));
        button->setCheckable(true);
        button->setIcon(swatch(colourOfLabel(kLabels[i])));
        button->setToolTip(tr(kLabelTips[i]));
        button->setAutoRaise(true);
        m_labels[i] = button;
        row->addWidget(button);
        connect(button, &QToolButton::toggled, this, &CullFilterBar::filterEdited);
    }
    m_hideRejected = new QCheckBox(tr("거부 숨기기"), this);
    m_hideRejected->setObjectName(QStringLiteral("CullHideRejected"));
    row->addWidget(m_hideRejected);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("CullKind"));
    m_kind->addItem(tr("모든 파일"), 7);
    m_kind->addItem(QStringLiteral("RAW"), int(pelmora::PictureKind::Raw));
    m_kind->addItem(QStringLiteral("JPEG"), int(pelmora::PictureKind::Jpeg));
    m_kind->addItem(tr("기타"), int(pelmora::PictureKind::Other));
    row->addWidget(m_kind);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("CullName"));
    m_name->setPlaceholderText(tr("파일 이름"));
    m_name->setClearButtonEnabled(true);
    row->addWidget(m_name, 1);
    // The cast holds because the constructor installs a QVBoxLayout on the widget before it calls
    // this.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    // Connected after the lists are filled: the first addItem() moves a combo box from index -1 to
    // 0, which would call filterEdited() while m_name and other controls are still null.
    connect(m_stars, &QComboBox::currentIndexChanged, this, &CullFilterBar::filterEdited);
    connect(m_hideRejected, &QCheckBox::toggled, this, &CullFilterBar::filterEdited);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CullFilterBar::filterEdited);
    connect(m_name, &QLineEdit::textChanged, this, &CullFilterBar::filterEdited);
}

void CullFilterBar::buildViewRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("CullCount"));
    row->addWidget(m_count);
    row->addStretch(1);
    m_pairs = new QCheckBox(tr("RAW+JPG 묶어 보기"), this);
    m_pairs->setObjectName(QStringLiteral("CullPairs"));
    // Matches the controller's own starting value, and is set before the connection below so that
    // building the bar announces no change.
    m_pairs->setChecked(true);
    row->addWidget(m_pairs);
    m_sort = new QComboBox(this);
    m_sort->setObjectName(QStringLiteral("CullSort"));
    m_sort->addItem(tr("이름순"), int(CullSort::Name));
    m_sort->addItem(tr("촬영 시간순"), int(CullSort::CaptureTime));
    m_sort->addItem(tr("별점순"), int(CullSort::Rating));
    m_sort->addItem(tr("크기순"), int(CullSort::Size));
    row->addWidget(m_sort);
    m_selectShown = new QPushButton(tr("보이는 사진 모두 선택"), this);
    m_selectShown->setObjectName(QStringLiteral("CullSelectShown"));
    m_selectShown->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_selectShown);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    // The controller is told even during a load; only changed() is held back, since settings just
    // read need not be stored again.
    connect(m_pairs, &QCheckBox::toggled, this, [this](bool on) {
        m_controller->setGroupPairs(on);
        if (!m_loading)
            emit changed();
    });
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this] {
        m_controller->setSort(static_cast<CullSort>(m_sort->currentData().toInt()));
        if (!m_loading)
            emit changed();
    });
    connect(m_selectShown, &QPushButton::clicked, this, &CullFilterBar::selectShownRequested);
}

// With no label button pressed the list of labels stays empty; otherwise it follows the order of
// kLabels, whatever order the buttons were pressed in.
pelmora::DecisionFilter CullFilterBar::filterOfControls() const
{
    pelmora::DecisionFilter filter;
    filter.minStars = m_stars->currentIndex();
    for (size_t i = 0; i < kLabels.size(); ++i)
        if (m_labels[i]->isChecked())
            filter.labels.push_back(kLabels[i]);
    filter.hideRejected = m_hideRejected->isChecked();
    filter.kinds = m_kind->currentData().toInt();
    filter.nameText = m_name->text().toStdString();
    return filter;
}

void CullFilterBar::filterEdited()
{
    // Without this, load() would run the filter over the grid once for each control it changes,
    // with the rest still showing old values.
    if (m_loading)
        return;
    m_controller->setFilter(filterOfControls());
    emit changed();
}

void CullFilterBar::load(const pelmora::AppSettings& s)
{
    m_loading = true;
    m_stars->setCurrentIndex(std::clamp(s.cullMinStars, 0, pelmora::PictureDecision::kMaxStars));
    const QString labels = QString::fromStdString(s.cullLabels).toLower();
    // Names are compared whole and in lower case after the split at the commas, so the case used
    // in the settings does not matter and an unknown name checks nothing.
    for (size_t i = 0; i < kLabels.size(); ++i)
        m_labels[i]->setChecked(
            labels.split(QLatin1Char(','))
                .contains(QString::fromLatin1(colourLabelName(kLabels[i]).data()).toLower()));
    m_hideRejected->setChecked(s.cullHideRejected);
    // findData() gives -1 for a value no entry carries; the first entry, all files, then stands
    // in.
    const int kind = m_kind->findData(s.cullKinds);
    m_kind->setCurrentIndex(kind < 0 ? 0 : kind);
    m_name->setText(QString::fromStdString(s.cullNameText));
    // The position in kSortKeys is also the row in the sort list; an unknown key falls back to the
    // first, by name.
    const auto* sortKey = std::find(std::begin(kSortKeys), std::end(kSortKeys), s.cullSort);
    m_sort->setCurrentIndex(sortKey == std::end(kSortKeys) ? 0 : int(sortKey - kSortKeys));
    m_pairs->setChecked(s.cullPairs);
    m_controller->setSidecarNaming(s.cullStemSidecar ? pelmora::SidecarNaming::StemOnly
                                                     : pelmora::SidecarNaming::WithExtension);
    // Handed over once now that the filter controls are set, as filterEdited() was silent. The
    // pairing is passed on as well because the check box sends no signal when its state did not
    // change.
    m_controller->setFilter(filterOfControls());
    m_controller->setGroupPairs(s.cullPairs);
    m_loading = false;
}

void CullFilterBar::store(pelmora::AppSettings& s) const
{
    const pelmora::DecisionFilter filter = filterOfControls();
    s.cullMinStars = filter.minStars;
    QStringList labels;
    for (ColourLabel label : filter.labels)
        labels.append(QString::fromLatin1(colourLabelName(label).data()).toLower());
    s.cullLabels = labels.join(QLatin1Char(',')).toStdString();
    s.cullHideRejected = filter.hideRejected;
    s.cullKinds = filter.kinds;
    s.cullNameText = filter.nameText;
    // The clamp keeps the index inside kSortKeys, even for the -1 of a combo box with nothing
    // chosen.
    s.cullSort = kSortKeys[std::clamp(m_sort->currentIndex(), 0, 3)];
    s.cullPairs = m_pairs->isChecked();
    s.cullStemSidecar = m_controller->sidecarNaming() == pelmora::SidecarNaming::StemOnly;
}

QString CullFilterBar::groupedNumber(int value)
{
    // Works from the right, so the places still to come are not shifted by a space already put in:
    // 1234567 gets one at 4, then at 1, giving "1 234 567". For 312 the start is 0 and nothing is
    // inserted.
    QString digits = QString::number(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

void CullFilterBar::showCounts(int shown, int total)
{
    m_count->setText(tr("%1 / %2장").arg(groupedNumber(shown), groupedNumber(total)));
}

void CullFilterBar::showProblem(const QString& message)
{
    m_problem->setText(message);
    m_problem->setVisible(!message.isEmpty());
}
