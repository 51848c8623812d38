/*
 * Builds the JPEG colour drop-down and converts between its current item and the BatchJpegColour
 * value, using the settings name kept as item data rather than the visible text.
 */
#include "app/jpeg_colour_choice.h"

#include "app/named_widgets.h"

#include <QComboBox>
#include <QCoreApplication>

QComboBox* newJpegColourChoice()
{
    using pelmora::BatchJpegColour;
    auto* choice = named(new QComboBox, "JpegColour");
    // RGB must stay first: selectJpegColour falls back to index 0, and jpegColourOf falls back to
    // Rgb when the item's data does not parse.
    const std::pair<const char*, BatchJpegColour> items[] = {{"RGB", BatchJpegColour::Rgb},
        {"YCbCr 4:4:4", BatchJpegColour::YCbCr444}, {"YCbCr 4:2:0", BatchJpegColour::YCbCr420}};
    for (const auto& [text, colour] : items)
        choice->addItem(
            QString::fromLatin1(text), QString::fromLatin1(pelmora::BatchJpegColourName(colour)));
    choice->setToolTip(QCoreApplication::translate("JpegColourChoice",
        "JPG 파일의 색상 저장 방식을 선택합니다.\r\n"
        "RGB가 기본값이며, YCbCr 4:2:0은 대부분의 JPG 파일과 같은 방식입니다."));
    return choice;
}

pelmora::BatchJpegColour jpegColourOf(const QComboBox* choice)
{
    return pelmora::ParseBatchJpegColour(choice->currentData().toString().toStdString())
        .value_or(pelmora::BatchJpegColour::Rgb);
}

void selectJpegColour(QComboBox* choice, pelmora::BatchJpegColour colour)
{
    const int index = choice->findData(QString::fromLatin1(pelmora::BatchJpegColourName(colour)));
    choice->setCurrentIndex(index >= 0 ? index : 0);
}
