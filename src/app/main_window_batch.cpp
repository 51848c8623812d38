// The main window's batch command: opens the conversion dialog on the grid's selection with a
// copy of the main window's current options, or, once a run has been made in this session, with
// the choices of that run.
#include "app/main_window.h"

#include "app/batch_dialog.h"
#include "app/folder_field.h"
#include "app/folder_tree.h"
#include "app/output_file_choices.h"
#include "app/resize_choice.h"
#include "app/thumbnail_grid.h"
#include "app/user_asker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <memory>

void TFmain::JPG1Click()
{
    const int count = ImageMView1->GetMultiSelectedImagesCount();
    if (count < 1) {
        UserAsker::current().showMessage(this, tr("작업하실 이미지를 먼저 선택하세요!"));
        return;
    }
    auto pros = std::make_unique<Tpros>(ImageMView1, this);
    pros->setWindowTitle(tr("모든 선택 파일을 JPG 또는 TIFF 파일로 변환"));
    pros->spSkinGauge2->setMaximum(count);
    pros->jpegProgressive = true;
    pros->StatusPanel1->setText(tr(" 총 %1개의 이미지 선택.").arg(count));
    pros->StatusPanel2->setText(
        tr(" RAW 설정 파일이 있는 경우 설정하신 값으로 이미지를 변환합니다."));

    pros->Label4->setText(Label4->text());
    {
        // The label keeps the main window's wording, not the dialog's own.
        const QSignalBlocker quiet(pros->JpgQuality);
        pros->JpgQuality->setValue(JpgQuality->value());
    }
    pros->OHCodes->setChecked(OHCodes->isChecked());
    pros->JpegColour->setCurrentIndex(JpegColour->currentIndex());
    pros->TIFF_UNCOMPRESSED->setCurrentIndex(TIFF_UNCOMPRESSED->currentIndex());
    pros->ck_Tiff16Bit->setChecked(ck_Tiff16Bit->isChecked());
    pros->Resize->setRule(Resize->rule());
    const std::pair<QRadioButton*, QRadioButton*> folders[]
        = {{Folder01, pros->Folder01}, {Folder02, pros->Folder02}, {Folder03, pros->Folder03}};
    for (const auto& [mine, theirs] : folders) {
        if (mine->isChecked())
            theirs->setChecked(true);
    }
    pros->UserFolderDir->setText(UserFolderDir->text());
    pros->OutputFiles->copyFrom(*OutputFiles);
    for (size_t i = 0; i < EXIF_.size(); ++i)
        pros->EXIF_[i]->setText(EXIF_[i]->text());
    m_lastBatchRun.applyTo(*pros);
    connect(pros.get(), &Tpros::runStarted, this,
        [this, dialog = pros.get()] { m_lastBatchRun = DialogChoices::of(*dialog); });

    // The tree goes where the file manager went, and the grid shows it once the dialog closes;
    // otherwise the grid takes in the new outputs where it stands.
    connect(pros.get(), &Tpros::outputFolderOpened, DirTreeView, &FolderTree::SetPath);
    pros->exec();
    refreshGridInPlace();
}
