/*
 * Lets the user pick a resize rule and its value, and converts between the widgets and
 * TIEResizeRule. A table holds the modes in list order with their start value, range and unit, so
 * the list index selects the row. A change of mode runs modeChosen(), which resets the value field
 * to that row; setRule() therefore writes its own value after that reset.
 */
#include "app/resize_choice.h"

#include "app/named_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>

namespace {

using Mode = pelmora::TIEResizeRule::Mode;

// The largest side a JPEG or TIFF output can have.
constexpr double kMaxEdge = 65535;

// Each rule with the value it starts at and the range the resize step accepts for it.
struct ModeItem {
    const char* text;
    Mode mode;
    double start;
    double minimum;
    double maximum;
    int decimals;
    const char* unit;
};

// Row 0 is the fallback for an unknown mode or an empty selection. Its 0 to 0 range goes with the
// disabled value field.
const ModeItem kModes[] = {
    {"Original size", Mode::None, 0, 0, 0, 0, ""},
    {"Long edge", Mode::LongEdge, 2048, 1, kMaxEdge, 0, " px"},
    {"Short edge", Mode::ShortEdge, 1080, 1, kMaxEdge, 0, " px"},
    {"Width", Mode::Width, 1920, 1, kMaxEdge, 0, " px"},
    {"Height", Mode::Height, 1080, 1, kMaxEdge, 0, " px"},
    {"Megapixels", Mode::Megapixels, 12, 0.1, 10000, 1, " MP"},
    {"Percent", Mode::Percent, 50, 1, 10000, 0, " %"},
};

} // namespace

ResizeChoice::ResizeChoice(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ResizeChoice"));
    ResizeMode = named(new QComboBox, "ResizeMode");
    for (const ModeItem& item : kModes)
        ResizeMode->addItem(QString::fromLatin1(item.text));
    ResizeMode->setToolTip(tr("변환된 이미지의 크기를 정합니다. 비율은 그대로 유지됩니다."));
    ResizeValue = named(new QDoubleSpinBox, "ResizeValue");
    ResizeMode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ResizeMode->setMinimumContentsLength(6);
    ck_Enlarge = named(new QCheckBox(QStringLiteral("Enlarge")), "ck_Enlarge");
    ck_Enlarge->setToolTip(tr("지정한 크기보다 작은 이미지도 크게 늘립니다."));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(2);
    layout->addWidget(ResizeMode, 0, 0);
    layout->addWidget(ResizeValue, 0, 1);
    layout->addWidget(ck_Enlarge, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);

    // Connected after the items are added: the first addItem() already changes the current index,
    // at a time when modeChosen() would find no value field. The direct call does the first setup
    // instead.
    connect(ResizeMode, &QComboBox::currentIndexChanged, this, &ResizeChoice::modeChosen);
    modeChosen(0);
}

// A new rule starts at its usual value, in its own unit and range.
void ResizeChoice::modeChosen(int index)
{
    const ModeItem& item = kModes[std::max(0, index)];
    const bool active = item.mode != Mode::None;
    ResizeValue->setDecimals(item.decimals);
    // The range comes before the value: after "Original size", whose range is 0 to 0, a start of
    // 2048 would be clamped to 0.
    ResizeValue->setRange(item.minimum, item.maximum);
    ResizeValue->setSuffix(QString::fromLatin1(item.unit));
    // The picture's own size has no value to show.
    ResizeValue->setSpecialValueText(active ? QString() : QStringLiteral("-"));
    ResizeValue->setValue(item.start);
    ResizeValue->setEnabled(active);
    ck_Enlarge->setEnabled(active);
}

pelmora::TIEResizeRule ResizeChoice::rule() const
{
    pelmora::TIEResizeRule rule;
    rule.mode = kModes[std::max(0, ResizeMode->currentIndex())].mode;
    if (rule.active())
        rule.value = ResizeValue->value();
    rule.enlarge = ck_Enlarge->isChecked();
    return rule;
}

void ResizeChoice::setRule(const pelmora::TIEResizeRule& rule)
{
    int index = 0;
    for (int i = 0; i < static_cast<int>(std::size(kModes)); ++i) {
        if (kModes[i].mode == rule.mode)
            index = i;
    }
    ResizeMode->setCurrentIndex(index);
    // setCurrentIndex() signals only a real change, so the reset is called directly for the case
    // that the mode is already shown. The value follows and is held to the row's range: a long
    // edge of 70000 shows as 65535.
    modeChosen(index);
    if (index > 0)
        ResizeValue->setValue(rule.value);
    ck_Enlarge->setChecked(rule.enlarge);
}
