/*
 * Pairs a TIFF compression list with a 16-bit check box that follows it, and turns the tick into
 * an output depth.
 */
#include "app/tiff_depth_box.h"
#include "app/named_widgets.h"

#include "convert/output_depth.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>

#include <algorithm>

QWidget* TiffCompressionRow(QComboBox* compression, QCheckBox*& box)
{
    box = named(new QCheckBox(QStringLiteral("16 bit")), "ck_Tiff16Bit");
    box->setToolTip(QCoreApplication::translate("TiffDepthBox",
        "TIFF 파일을 채널당 16비트로 저장합니다 (RAW, 16비트 TIFF와 "
        "PNG의 계조를 그대로 보존).\nJPEG, OLDJPEG 및 팩스 압축에서는 "
        "사용할 수 없습니다."));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(compression, 1);
    layout->addWidget(box);
    auto follow = [box](int index) {
        // With nothing selected the index is -1, which counts as entry 0.
        box->setEnabled(pelmora::TiffCompressionHoldsSixteenBits(std::max(0, index)));
    };
    // With the box as context, the connection ends when the box is destroyed, so the captured
    // pointer never dangles.
    QObject::connect(compression, &QComboBox::currentIndexChanged, box, follow);
    // The signal reports only later changes, so the current selection is applied here.
    follow(compression->currentIndex());
    return row;
}

int TiffDepthOf(const QCheckBox& box)
{
    return box.isChecked() ? pelmora::kTiffDepthDeep : pelmora::kTiffDepthDefault;
}
