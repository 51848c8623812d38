/*
 * Builds the naming, collision and date controls for converted files and turns what they show into
 * batch options. One table ties each collision rule to its caption, its settings name and its enum
 * value; the list is filled from it in order, so a list index is also a table index.
 * ifExistsName() and showIfExists() work through the names, applyTo() through the enum value, and
 * no copy of the choices is kept beside the widgets.
 */
#include "app/output_file_choices.h"

#include "app/named_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

struct IfExistsItem {
    const char* text;
    const char* name;
    pelmora::BatchIfExists rule;
};

// The first row is the fallback for an unknown name or an empty selection, so moving rows changes
// that default. Names must stay lower case, because showIfExists() lowers its input before the
// lookup.
const IfExistsItem kIfExists[] = {
    {QT_TRANSLATE_NOOP("OutputFileChoices", "덮어쓰기"), "overwrite",
        pelmora::BatchIfExists::Overwrite},
    {QT_TRANSLATE_NOOP("OutputFileChoices", "건너뛰기"), "skip", pelmora::BatchIfExists::Skip},
    {QT_TRANSLATE_NOOP("OutputFileChoices", "새 번호 이름으로 저장"), "unique",
        pelmora::BatchIfExists::Unique},
    {QT_TRANSLATE_NOOP("OutputFileChoices", "원본이 더 새로우면 덮어쓰기"), "newer",
        pelmora::BatchIfExists::Newer},
};

} // namespace

OutputFileChoices::OutputFileChoices(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OutputFileChoices"));
    NameTemplate = named(new QLineEdit, "NameTemplate");
    NameTemplate->setPlaceholderText(QStringLiteral("{name}_Pm"));
    NameTemplate->setToolTip(
        tr("변환된 파일의 이름 형식입니다. 비워 두면 '원본이름_Pm'이 됩니다.\n"
           "{name} 원본 이름, {ext} 원본 확장자, {seq} 순번 ({seq:3} = 001),\n"
           "{date} 촬영 날짜, {time} 촬영 시각, {camera} 카메라, {lens} 렌즈, {iso} ISO"));
    IfExists = named(new QComboBox, "IfExists");
    for (const IfExistsItem& item : kIfExists)
        IfExists->addItem(tr(item.text), QString::fromLatin1(item.name));
    // The longest rule must not widen the narrow option column.
    IfExists->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    IfExists->setMinimumContentsLength(8);
    IfExists->setToolTip(tr("같은 이름의 파일이 이미 있을 때의 처리 방법을 선택합니다."));
    ck_KeepDates = named(new QCheckBox(tr("원본 파일의 날짜 유지")), "ck_KeepDates");
    ck_KeepDates->setToolTip(tr("변환된 파일의 수정 날짜를 원본 파일과 같게 합니다."));

    // The controls are created without a parent; adding them to this layout makes them children of
    // the widget, which then deletes them.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(2);
    layout->addWidget(named(new QLabel(tr("파일 이름")), "NameTemplateLabel"), 0, 0);
    layout->addWidget(NameTemplate, 0, 1);
    layout->addWidget(named(new QLabel(tr("같은 이름")), "IfExistsLabel"), 1, 0);
    layout->addWidget(IfExists, 1, 1);
    layout->addWidget(ck_KeepDates, 2, 0, 1, 2);
    layout->setColumnStretch(1, 1);
}

pelmora::BatchIfExists OutputFileChoices::ifExists() const
{
    // currentIndex() is -1 when nothing is selected; that reads as row 0.
    return kIfExists[std::max(0, IfExists->currentIndex())].rule;
}

QString OutputFileChoices::ifExistsName() const
{
    return IfExists->currentData().toString();
}

void OutputFileChoices::showIfExists(const QString& name)
{
    // The settings file is edited by hand too: "Skip" is skip, as the command line reads it.
    IfExists->setCurrentIndex(std::max(0, IfExists->findData(name.trimmed().toLower())));
}

void OutputFileChoices::copyFrom(const OutputFileChoices& other)
{
    NameTemplate->setText(other.NameTemplate->text());
    IfExists->setCurrentIndex(other.IfExists->currentIndex());
    ck_KeepDates->setChecked(other.ck_KeepDates->isChecked());
}

void OutputFileChoices::applyTo(pelmora::BatchOptions& options) const
{
    // The placeholder is not part of text(), so a field left blank or holding only spaces gives an
    // empty template.
    options.nameTemplate = NameTemplate->text().trimmed().toStdString();
    options.ifExists = ifExists();
    options.keepDates = ck_KeepDates->isChecked();
}
