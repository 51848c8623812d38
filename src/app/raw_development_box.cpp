/*
 * Maps a set of optional RAW development choices to widgets and back. The constructor builds the
 * controls in their unset state; choice() reads them into a fresh structure and fills just the
 * fields that were moved off "as before", and setChoice() does the reverse for every control. The
 * enum lists go through chosen() and select(), which use the item data, while noise and FBDD work
 * by list index. No choice is stored beside the widgets.
 */
#include "app/raw_development_box.h"

#include "app/named_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSpinBox>

#include <cmath>

namespace {

constexpr int kDefaultKelvin = 5500;

// Item 0 of each list is "as before": no data, an unset choice.
QComboBox* choiceList(const char* name, const QStringList& labels, const QList<int>& values)
{
    // Label i carries values[i - 1], so labels must hold exactly one entry more than values. In
    // the highlights list, "Clip" at index 1 carries H::Clip while "As before (clip)" at index 0
    // carries nothing.
    auto* box = named(new QComboBox, name);
    // The lists live in narrow option columns: they shrink rather than widen the column.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(6);
    box->addItem(labels.front());
    for (qsizetype i = 1; i < labels.size(); ++i)
        box->addItem(labels[i], values[i - 1]);
    return box;
}

template <typename E> std::optional<E> chosen(const QComboBox* box)
{
    const QVariant data = box->currentData();
    // Without this test toInt() would turn the missing data into 0, and an unset choice would pass
    // for the enum value 0.
    if (!data.isValid())
        return std::nullopt;
    return static_cast<E>(data.toInt());
}

template <typename E> void select(QComboBox* box, const std::optional<E>& value)
{
    // findData() gives -1 for a value the list does not hold; it then shows as item 0, the same as
    // an unset one.
    const int index = value ? box->findData(static_cast<int>(*value)) : 0;
    box->setCurrentIndex(std::max(0, index));
}

} // namespace

RawDevelopmentBox::RawDevelopmentBox(QWidget* parent)
    : QGroupBox(QStringLiteral("RAW development"), parent)
{
    setObjectName(QStringLiteral("RawDevelopment"));
    // Its rows must keep their height in a column that gives room to the EXIF list.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QStringList methods {QStringLiteral("As before (bilinear)")};
    QList<int> methodValues;
    for (pelmora::RawDemosaic method : pelmora::RawDemosaicMethods()) {
        methods << QString::fromLatin1(pelmora::RawDemosaicName(method)).toUpper();
        methodValues << static_cast<int>(method);
    }
    m_demosaic = choiceList("RawDemosaic", methods, methodValues);
    using H = pelmora::RawHighlights;
    m_highlights = choiceList("RawHighlights",
        {QStringLiteral("As before (clip)"), QStringLiteral("Clip"), QStringLiteral("Unclip"),
            QStringLiteral("Blend"), QStringLiteral("Rebuild")},
        {int(H::Clip), int(H::Unclip), int(H::Blend), int(H::Rebuild)});
    // choice() and setChoice() use the list index with kRawDenoiseLevels, so these items must stay
    // in the order of its entries 1 to 3.
    m_noise = choiceList("RawNoise",
        {QStringLiteral("None"), QStringLiteral("Light"), QStringLiteral("Medium"),
            QStringLiteral("Strong")},
        {1, 2, 3});
    m_fbdd = choiceList("RawFbdd",
        {QStringLiteral("Off"), QStringLiteral("Light"), QStringLiteral("Full")}, {1, 2});
    m_exposure = named(new QDoubleSpinBox, "RawExposure");
    m_exposure->setRange(-pelmora::kRawExposureLimit, pelmora::kRawExposureLimit);
    m_exposure->setSingleStep(0.1);
    m_exposure->setDecimals(1);
    m_exposure->setSuffix(QStringLiteral(" EV"));
    m_light = named(new QCheckBox(QStringLiteral("Light (K / tint)")), "RawLight");
    m_kelvin = named(new QSpinBox, "RawKelvin");
    // The range comes before the value: a new spin box stops at 99 and would cut 5500 down to
    // that.
    m_kelvin->setRange(int(pelmora::kRawKelvinMin), int(pelmora::kRawKelvinMax));
    m_kelvin->setSingleStep(100);
    m_kelvin->setValue(kDefaultKelvin);
    m_kelvin->setSuffix(QStringLiteral(" K"));
    m_tint = named(new QDoubleSpinBox, "RawTint");
    m_tint->setRange(pelmora::kRawTintMin, pelmora::kRawTintMax);
    m_tint->setSingleStep(0.01);
    m_tint->setValue(1.0);
    m_tint->setToolTip(QStringLiteral("Green gain against the light (1 = neutral)"));
    // toggled fires only on a change, so the state that goes with the still unticked box is set by
    // hand.
    m_kelvin->setEnabled(false);
    m_tint->setEnabled(false);
    connect(m_light, &QCheckBox::toggled, m_kelvin, &QWidget::setEnabled);
    connect(m_light, &QCheckBox::toggled, m_tint, &QWidget::setEnabled);
    using T = pelmora::RawTone;
    m_tone = choiceList("RawTone",
        {QStringLiteral("As before (classic)"), QStringLiteral("Classic"),
            QStringLiteral("Accurate (sRGB)")},
        {int(T::Classic), int(T::Accurate)});

    auto* light = new QHBoxLayout;
    light->setContentsMargins(0, 0, 0, 0);
    light->addWidget(m_kelvin, 1);
    light->addWidget(m_tint, 1);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(4, 4, 4, 4);
    form->setVerticalSpacing(2);
    form->addRow(QStringLiteral("Demosaic"), m_demosaic);
    form->addRow(QStringLiteral("Highlights"), m_highlights);
    form->addRow(QStringLiteral("Noise"), m_noise);
    form->addRow(QStringLiteral("FBDD"), m_fbdd);
    form->addRow(QStringLiteral("Exposure"), m_exposure);
    // The light's check box over its two numbers, so the row fits a narrow column.
    form->addRow(m_light);
    form->addRow(light);
    form->addRow(QStringLiteral("Tone"), m_tone);
}

pelmora::RawDevelopment RawDevelopmentBox::choice() const
{
    pelmora::RawDevelopment d;
    d.demosaic = chosen<pelmora::RawDemosaic>(m_demosaic);
    d.highlights = chosen<pelmora::RawHighlights>(m_highlights);
    if (m_noise->currentIndex() > 0)
        d.denoise = pelmora::kRawDenoiseLevels[m_noise->currentIndex()];
    if (m_fbdd->currentIndex() > 0)
        d.fbdd = m_fbdd->currentIndex();
    // The spin box rounds to one decimal, so stepping back to zero compares equal to 0 and leaves
    // the exposure unset.
    if (m_exposure->value() != 0)
        d.exposure = m_exposure->value();
    if (m_light->isChecked())
        d.temperature = pelmora::RawWhiteTemperature {double(m_kelvin->value()), m_tint->value()};
    d.tone = chosen<pelmora::RawTone>(m_tone);
    return d;
}

void RawDevelopmentBox::setChoice(const pelmora::RawDevelopment& d)
{
    select(m_demosaic, d.demosaic);
    select(m_highlights, d.highlights);
    // A threshold between the levels shows as the nearest one.
    int level = 0;
    // A positive threshold starts at level 1, so it cannot show as "None". The strict comparison
    // keeps the lower level on a tie. Reading the box back gives the threshold of the level shown.
    if (d.denoise && *d.denoise > 0) {
        level = 1;
        for (int i = 1; i < 4; ++i)
            if (std::abs(pelmora::kRawDenoiseLevels[i] - *d.denoise)
                < std::abs(pelmora::kRawDenoiseLevels[level] - *d.denoise))
                level = i;
    }
    m_noise->setCurrentIndex(level);
    m_fbdd->setCurrentIndex(d.fbdd.value_or(0));
    m_exposure->setValue(d.exposure.value_or(0.0));
    // Ticking also enables the two fields through the connections. Without a light they go back to
    // their defaults, so no numbers of an earlier choice stay behind.
    m_light->setChecked(d.temperature.has_value());
    m_kelvin->setValue(d.temperature ? int(std::lround(d.temperature->kelvin)) : kDefaultKelvin);
    m_tint->setValue(d.temperature ? d.temperature->tint : 1.0);
    select(m_tone, d.tone);
}
